// shadowvorn-relay: keeps teams, members, properties and the master client, and forwards calls and
// position updates between the members of each team. Listens on loopback unless told otherwise.
//
//   shadowvorn-relay [--address 127.0.0.1] [--port 47500] [--peer-timeout-ms 5000] ...
//
// Prints "listening on ADDRESS:PORT" once ready (port 0 picks a free port, so read it from there),
// writes one line per dropped packet (throttled per peer) to standard error, and stops cleanly on
// SIGTERM or SIGINT: every member is told the connection ends rather than left to time out.
#include <CLI/CLI.hpp>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <iostream>

#include "net/core/Enet.h"

namespace {

volatile std::sig_atomic_t gStop = 0;

void OnSignal(int) {
  gStop = 1;
}

}  // namespace

int main(int argc, char** argv) {
  sv::net::EnetServerOptions o;
  double statsEvery = 0;
  bool quiet = false;
  int port = o.port;

  CLI::App cli{"shadowvorn-relay: the Shadowvorn networking service"};
  cli.add_option("--address", o.address, "IPv4 address to listen on")->capture_default_str();
  cli.add_option("--port", port, "UDP port (0: any free port)")
      ->check(CLI::Range(0, 65535))
      ->capture_default_str();
  cli.add_option("--max-peers", o.maxPeers, "connections held at once (at most 4095)")
      ->check(CLI::Range(1, 4095))
      ->capture_default_str();
  cli.add_option("--peer-timeout-ms", o.peerTimeoutMs, "silence after which a peer counts as gone")
      ->check(CLI::Range(200, 120000))
      ->capture_default_str();
  cli.add_option("--half-open-per-address", o.guard.halfOpenPerAddress,
                 "unfinished handshakes held at once for one source address")
      ->check(CLI::Range(1, 4095))
      ->capture_default_str();
  cli.add_option("--half-open", o.guard.halfOpenTotal, "unfinished handshakes held at once in all")
      ->check(CLI::Range(1, 4095))
      ->capture_default_str();
  cli.add_option("--rate", o.relay.messagesPerSecond, "messages per second allowed to each member")
      ->check(CLI::PositiveNumber)
      ->capture_default_str();
  cli.add_option("--burst", o.relay.messageBurst, "messages a member may send at once")
      ->check(CLI::PositiveNumber)
      ->capture_default_str();
  cli.add_option("--stats-every", statsEvery,
                 "seconds between statistics lines on standard error (0: never)");
  cli.add_flag("--quiet", quiet, "do not log dropped packets");
  CLI11_PARSE(cli, argc, argv);
  o.port = static_cast<uint16_t>(port);
  if (!quiet) o.log = [](std::string_view line) { std::cerr << line << '\n'; };

  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);

  sv::net::EnetRelayServer server;
  std::string error;
  if (!server.Start(o, &error)) {
    std::cerr << "shadowvorn-relay: " << error << '\n';
    return 1;
  }
  std::cout << "listening on " << o.address << ":" << server.port() << std::endl;

  auto lastStats = std::chrono::steady_clock::now();
  while (!gStop) {
    server.Service(20);
    if (statsEvery > 0 &&
        std::chrono::steady_clock::now() - lastStats > std::chrono::duration<double>(statsEvery)) {
      lastStats = std::chrono::steady_clock::now();
      auto& s = server.relay().stats();
      auto& g = server.guardStats();
      std::cerr << "relay: " << server.connectedPeers() << " peers, " << server.relay().TeamCount()
                << " teams, " << s.received << " received, " << s.deliveries << " delivered, "
                << s.TotalDropped() << " dropped; " << g.halfOpen << " half-open, " << g.refusedConnects
                << " requests refused, " << g.expiredHalfOpen << " expired, " << g.waitingBytes
                << " bytes waiting (peak " << g.peakWaitingBytes << ")\n";
    }
  }
  server.Stop();
  std::cout << "stopped" << std::endl;
  return 0;
}
