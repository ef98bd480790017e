// shadowvorn-relay: keeps teams, members, properties and the master client, and forwards calls and
// position updates between the members of each team. Listens on loopback unless told otherwise.
//
//   shadowvorn-relay [--address 127.0.0.1] [--port 47500] [--shards K] [--directory redis://HOST:PORT] ...
//
// Clients connect to the front port. With shards (the default: one per core the process may use), the
// teams live on shard threads, each on its own port (the front's + 1 + i), and the front sends each
// client to its team's shard. With --directory several relays share one team directory in Redis, so a
// team on one relay is joined by code, or at random, through any of them.
//
// Prints "listening on ADDRESS:PORT" once ready (port 0 picks a free port, so read it from there), then
// "shard I on ADDRESS:PORT" per shard; writes one line per dropped packet (throttled per peer) to
// standard error, and stops cleanly on SIGTERM or SIGINT: every member is told the connection ends rather
// than left to time out, and its teams leave the shared directory.
#include <CLI/CLI.hpp>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <mutex>

#include "net/core/RelayService.h"

namespace {

volatile std::sig_atomic_t gStop = 0;

void OnSignal(int) {
  gStop = 1;
}

}  // namespace

int main(int argc, char** argv) {
  sv::net::RelayServiceOptions ro;
  sv::net::EnetServerOptions& o = ro.server;
  double statsEvery = 0;
  bool quiet = false;
  int port = o.port;
  int firstShardPort = 0;
  ro.shards = sv::net::DefaultShardCount();

  CLI::App cli{"shadowvorn-relay: the Shadowvorn networking service"};
  cli.add_option("--address", o.address, "IPv4 address to listen on")->capture_default_str();
  cli.add_option("--port", port, "UDP port of the front (0: any free port)")
      ->check(CLI::Range(0, 65535))
      ->capture_default_str();
  cli.add_option("--shards", ro.shards,
                 "shard threads holding the teams, each on its own port (0: the front holds them)")
      ->check(CLI::Range(0, sv::net::kMaxShards))
      ->capture_default_str();
  cli.add_option("--shard-port", firstShardPort, "port of the first shard, the others follow (0: port + 1)")
      ->check(CLI::Range(0, 65535));
  cli.add_option("--public-host", ro.publicHost,
                 "the address clients are sent to for a shard (default: --address)");
  cli.add_option("--directory", ro.directory.url,
                 "shared team directory: redis://HOST:PORT or unix:///PATH (default: this relay's own)");
  cli.add_option("--directory-ttl", ro.directory.ttlSeconds,
                 "seconds a stopped relay's teams stay in the shared directory")
      ->check(CLI::Range(1.0, 3600.0))
      ->capture_default_str();
  cli.add_option("--relay-id", ro.directory.relayId,
                 "this relay's name in the shared directory (default: public host and port)");
  cli.add_option("--max-peers", o.maxPeers,
                 "connections held at once, and members over all shards (at most 4095)")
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
  cli.add_option("--redirect-grace-ms", o.redirectGraceMs,
                 "how long a client sent to another shard or relay may stay without a team")
      ->check(CLI::Range(100, 600000))
      ->capture_default_str();
  cli.add_option("--rate", o.relay.messagesPerSecond, "messages per second allowed to each member")
      ->check(CLI::PositiveNumber)
      ->capture_default_str();
  cli.add_option("--burst", o.relay.messageBurst, "messages a member may send at once")
      ->check(CLI::PositiveNumber)
      ->capture_default_str();
  cli.add_option(
         "--abuse-limit", o.relay.abuseLimit,
         "dropped malformed, oversized or over-rate packets that cost a peer its connection (0: never)")
      ->check(CLI::NonNegativeNumber)
      ->capture_default_str();
  cli.add_option("--abuse-window-s", o.relay.abuseWindowSeconds, "seconds over which those drops are counted")
      ->check(CLI::PositiveNumber)
      ->capture_default_str();
  cli.add_option("--rejoin-window-s", o.relay.rejoinWindowSeconds,
                 "seconds a member whose link dropped keeps its slot for a rejoin (0: it leaves at once)")
      ->check(CLI::NonNegativeNumber)
      ->capture_default_str();
  cli.add_option("--hold-off-s", o.relay.holdOffSeconds,
                 "seconds for which an abuser's address and port may not connect again (its host's other "
                 "new connections are rationed meanwhile)")
      ->check(CLI::NonNegativeNumber)
      ->capture_default_str();
  cli.add_option("--stats-every", statsEvery,
                 "seconds between statistics lines on standard error (0: never)");
  cli.add_flag("--quiet", quiet, "do not log dropped packets");
  CLI11_PARSE(cli, argc, argv);
  o.port = static_cast<uint16_t>(port);
  ro.firstShardPort = static_cast<uint16_t>(firstShardPort);
  static std::mutex logMutex;  // shard threads log too
  auto log = [](std::string_view line) {
    std::lock_guard lock(logMutex);
    std::cerr << line << '\n';
  };
  if (!quiet) o.log = log;
  ro.directory.log = log;  // directory outages are said even when drops are not

  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
  // A Redis that goes away mid-command must cost a failed command, not the process.
  std::signal(SIGPIPE, SIG_IGN);

  sv::net::RelayService server;
  std::string error;
  if (!server.Start(ro, &error)) {
    std::cerr << "shadowvorn-relay: " << error << '\n';
    return 1;
  }
  std::cout << "listening on " << o.address << ":" << server.port() << std::endl;
  auto shardPorts = server.shardPorts();
  for (size_t i = 0; i < shardPorts.size(); ++i)
    std::cout << "shard " << i << " on " << o.address << ":" << shardPorts[i] << std::endl;

  auto lastStats = std::chrono::steady_clock::now();
  while (!gStop) {
    server.Service(100);  // traffic wakes it at once; an idle relay wakes ten times a second
    if (statsEvery > 0 &&
        std::chrono::steady_clock::now() - lastStats > std::chrono::duration<double>(statsEvery)) {
      lastStats = std::chrono::steady_clock::now();
      log("relay: " + server.Stats());
    }
  }
  server.Stop();
  std::cout << "stopped" << std::endl;
  return 0;
}
