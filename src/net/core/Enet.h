// ENet over UDP: the client transport and the relay server loop. Channel 0 carries reliable packets in
// order, channel 1 the unreliable, sequenced position updates. Dead peers are found by ENet's own
// time-out (an unacknowledged packet or ping past the limit).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "net/core/Relay.h"
#include "net/core/Transport.h"

typedef struct _ENetHost ENetHost;
typedef struct _ENetPeer ENetPeer;

namespace sv::net {

// Initialises the ENet library once per process; false when it cannot.
bool EnsureEnet();

struct EnetClientOptions {
  std::string host = "127.0.0.1";
  uint16_t port = kDefaultPort;
  // How long an established link may go unanswered before it counts as lost.
  uint32_t peerTimeoutMs = 5000;
};

class EnetClientTransport : public ClientTransport {
 public:
  // Starts connecting at once. Null, with the reason in `error`, when no socket or address is possible.
  static std::unique_ptr<EnetClientTransport> Create(const EnetClientOptions& options, std::string* error);
  ~EnetClientTransport() override;

  void Send(std::span<const uint8_t> packet, bool reliable) override;
  void Poll(double now, TransportSink& sink) override;
  void Flush() override;
  void Close() override;

 private:
  EnetClientTransport() = default;
  ENetHost* host_ = nullptr;
  ENetPeer* peer_ = nullptr;
  uint32_t peerTimeoutMs_ = 5000;
  bool connected_ = false;
  bool closed_ = false;
};

struct EnetServerOptions {
  std::string address = "127.0.0.1";  // the service listens on loopback unless told otherwise
  uint16_t port = kDefaultPort;       // 0: any free port (read it back with port())
  size_t maxPeers = 4095;             // ENet's own ceiling
  uint32_t peerTimeoutMs = 5000;      // silence after which a peer is dropped as dead
  // Kernel socket buffers. ENet's 256 KiB default overflows under a few hundred busy teams, and every
  // datagram the kernel drops costs a resend after a round-trip time-out (capped by net.core.rmem_max).
  int socketBufferBytes = 4 << 20;
  RelaySettings relay;
  std::function<void(std::string_view)> log;  // relay and server lines; null: discarded
};

// The relay server: one ENet host driving one Relay on the calling thread.
class EnetRelayServer : private RelayLink {
 public:
  EnetRelayServer();
  ~EnetRelayServer() override;
  EnetRelayServer(const EnetRelayServer&) = delete;
  EnetRelayServer& operator=(const EnetRelayServer&) = delete;

  bool Start(const EnetServerOptions& options, std::string* error);
  // Waits up to `timeoutMs` for traffic, handles everything that arrived, and flushes the replies.
  void Service(uint32_t timeoutMs);
  // Says goodbye to every peer (they see a disconnect at once rather than a time-out) and closes.
  void Stop();
  bool running() const { return host_ != nullptr; }
  uint16_t port() const;
  Relay& relay() { return *relay_; }
  size_t connectedPeers() const { return byId_.size(); }

 private:
  void Send(std::span<const PeerId> peers, std::span<const uint8_t> packet, bool reliable) override;
  void Disconnect(PeerId peer) override;
  void Log(std::string_view line) override;
  double Now() const;

  EnetServerOptions options_;
  ENetHost* host_ = nullptr;
  std::unique_ptr<Relay> relay_;
  std::unordered_map<PeerId, ENetPeer*> byId_;
  PeerId nextId_ = 1;
  int64_t startNs_ = 0;
};

}  // namespace sv::net
