// The relay server of one ENet host: it listens, guards what it admits (EnetGuard.h) and drives one Relay
// on the calling thread. A relay process runs one for its front and one per shard (RelayService.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "net/core/EnetGuard.h"
#include "net/core/Relay.h"

typedef struct _ENetHost ENetHost;
typedef struct _ENetPeer ENetPeer;

namespace sv::net {

struct EnetServerOptions {
  std::string address = "127.0.0.1";  // the service listens on loopback unless told otherwise
  uint16_t port = kDefaultPort;       // 0: any free port (read it back with port())
  size_t maxPeers = 4095;             // ENet's own ceiling
  uint32_t peerTimeoutMs = 5000;      // silence after which a peer is dropped as dead
  // Kernel socket buffers. ENet's 256 KiB default overflows under a few hundred busy teams, and every
  // datagram the kernel drops costs a resend after a round-trip time-out (capped by net.core.rmem_max).
  int socketBufferBytes = 4 << 20;
  EnetGuardOptions guard;
  // A client sent elsewhere for its team and still here, outside any team, after this is cut off.
  uint32_t redirectGraceMs = 10000;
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
  const Relay& relay() const { return *relay_; }
  // After Start; null: every team lives here.
  void SetRouter(TeamRouter* router) { relay_->SetRouter(router); }
  size_t connectedPeers() const { return byId_.size(); }
  const EnetGuardStats& guardStats() const;

 private:
  void Send(std::span<const PeerId> peers, std::span<const uint8_t> packet, bool reliable) override;
  void Disconnect(PeerId peer) override;
  void Log(std::string_view line) override;
  void Redirected(PeerId peer) override;
  void CutOffStragglers();
  double Now() const;

  EnetServerOptions options_;
  ENetHost* host_ = nullptr;
  std::unique_ptr<Relay> relay_;
  std::unique_ptr<HostGuard> guard_;
  std::unordered_map<PeerId, ENetPeer*> byId_;
  PeerId nextId_ = 1;
  int64_t startNs_ = 0;
  std::deque<std::pair<PeerId, double>> redirected_;  // and when each must be gone, in that order
};

}  // namespace sv::net
