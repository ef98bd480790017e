// ENet over UDP, the client's side: the transport that links one member to the relay. Channel 0 carries
// reliable packets in order, channel 1 the unreliable, sequenced position updates. Dead links are found by
// ENet's own time-out (an unacknowledged packet or ping past the limit). The listening side is
// EnetRelayServer.h; what every host of ours is set up with, EnetHost.h.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "net/core/Transport.h"
#include "net/core/Types.h"

typedef struct _ENetHost ENetHost;
typedef struct _ENetPeer ENetPeer;

namespace sv::net {

bool EnsureEnet();

struct EnetClientOptions {
  std::string host = "127.0.0.1";
  uint16_t port = kDefaultPort;
  // How long an established link may go unanswered before it counts as lost.
  uint32_t peerTimeoutMs = 5000;
  // How long the handshake may take. Longer than the link's time-out: a relay that sheds a flood of
  // requests takes an honest one a few seconds later, on one of ENet's resends.
  uint32_t connectTimeoutMs = 10000;
};

class EnetClientTransport : public ClientTransport {
 public:
  // Starts connecting at once. Null, with the reason in `error`, when no socket or address is possible.
  static std::unique_ptr<EnetClientTransport> Create(const EnetClientOptions& options, std::string* error);
  ~EnetClientTransport() override;

  void Send(std::span<const uint8_t> packet, bool reliable) override;
  bool EndedByRelay() const override { return endedByRelay_; }
  void Poll(double now, TransportSink& sink) override;
  void Flush() override;
  void Close() override;

 private:
  EnetClientTransport() = default;
  ENetHost* host_ = nullptr;
  ENetPeer* peer_ = nullptr;
  uint32_t peerTimeoutMs_ = 5000;
  uint32_t connectTimeoutMs_ = 10000;
  bool connected_ = false;
  bool closed_ = false;
  bool endedByRelay_ = false;
};

}  // namespace sv::net
