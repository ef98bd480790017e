/*
 * Runs the client's end of an ENet link as a small state machine over one host with a single peer.
 * Create starts the handshake, and Poll then drives it and hands connections, packets and the loss
 * of the link to the sink. Sends are dropped until Poll has seen the connect event. Once closed, a
 * transport stays closed, so reconnecting takes a new one.
 */
#include "net/core/Enet.h"

#include <algorithm>
#include <cstdlib>

#include "net/core/EnetHost.h"

namespace sv::net {

using namespace enethost;

bool EnsureEnet() {
  // Library state, not game state: ENet keeps a process-wide socket layer that is set up once.
  static const bool ok = [] {
    // The result is kept for the life of the process: after a failure, later calls return false
    // without trying again.
    if (enet_initialize() != 0) return false;
    std::atexit(enet_deinitialize);
    return true;
  }();
  return ok;
}

// ---- client ----

std::unique_ptr<EnetClientTransport> EnetClientTransport::Create(const EnetClientOptions& o,
                                                                 std::string* error) {
  if (!EnsureEnet()) {
    if (error) *error = "ENet could not be initialised";
    return nullptr;
  }
  ENetAddress address{};
  if (enet_address_set_host(&address, o.host.c_str()) != 0) {
    if (error) *error = "unknown host \"" + o.host + "\"";
    return nullptr;
  }
  address.port = o.port;
  // From here on an early return leaves cleanup to the destructor, which copes with a null host or
  // peer.
  std::unique_ptr<EnetClientTransport> t(new EnetClientTransport());
  t->host_ = enet_host_create(nullptr, 1, kChannels, 0, 0);
  if (!t->host_) {
    if (error) *error = "no UDP socket could be opened";
    return nullptr;
  }
  LimitHost(t->host_);
  t->peer_ = enet_host_connect(t->host_, &address, kChannels, 0);
  if (!t->peer_) {
    if (error) *error = "ENet could not start a connection";
    return nullptr;
  }
  t->peerTimeoutMs_ = o.peerTimeoutMs;
  t->connectTimeoutMs_ = std::max(o.connectTimeoutMs, o.peerTimeoutMs);
  // Equal minimum and maximum keep ENet from giving up early: with 10000 and 5000 the handshake
  // gets the full 10000 ms, with 3000 and 5000 it gets 5000.
  enet_peer_timeout(t->peer_, 0, t->connectTimeoutMs_, t->connectTimeoutMs_);
  enet_host_flush(t->host_);
  return t;
}

EnetClientTransport::~EnetClientTransport() {
  Close();
  if (host_) enet_host_destroy(host_);
}

void EnetClientTransport::Send(std::span<const uint8_t> packet, bool reliable) {
  if (!connected_ || closed_ || !peer_) return;
  ENetPacket* p = enet_packet_create(packet.data(), packet.size(), reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
  if (!p) return;
  // ENet owns the packet only when the send succeeds.
  if (enet_peer_send(peer_, reliable ? kReliableChannel : kUnreliableChannel, p) < 0) enet_packet_destroy(p);
}

void EnetClientTransport::Poll(double, TransportSink& sink) {
  if (closed_ || !host_) return;
  ENetEvent ev;
  // A sink callback may call Close(), so closed_ is checked again before each event.
  while (!closed_ && enet_host_service(host_, &ev, 0) > 0) {
    switch (ev.type) {
      case ENET_EVENT_TYPE_CONNECT:
        connected_ = true;
        // Done before OnConnected, since a Close() in there would null peer_.
        enet_peer_timeout(peer_, 0, peerTimeoutMs_ / 2, peerTimeoutMs_);
        enet_peer_ping_interval(peer_, PingIntervalFor(peerTimeoutMs_));
        KeepThrottleOpen(peer_);
        sink.OnConnected();
        break;
      case ENET_EVENT_TYPE_RECEIVE:
        sink.OnPacket({ev.packet->data, ev.packet->dataLength});
        // The sink's view of the data ends here.
        enet_packet_destroy(ev.packet);
        break;
      case ENET_EVENT_TYPE_DISCONNECT: {
        bool was = connected_;
        connected_ = false;
        closed_ = true;
        peer_ = nullptr;
        endedByRelay_ =
            ev.data == DisconnectCode::RedirectNotFollowed || ev.data == DisconnectCode::ShuttingDown;
        if (ev.data == DisconnectCode::RedirectNotFollowed)
          sink.OnDisconnected("the relay closed the connection: its redirect to a team was not followed");
        else if (ev.data == DisconnectCode::ShuttingDown)
          sink.OnDisconnected("the relay is shutting down");
        else
          sink.OnDisconnected(was ? "the connection to the relay was lost" : "the relay did not answer");
        break;
      }
      case ENET_EVENT_TYPE_NONE:
        break;
    }
  }
  // Sends what the callbacks queued without waiting for the next Poll.
  if (host_) enet_host_flush(host_);
}

void EnetClientTransport::Flush() {
  if (host_ && !closed_) enet_host_flush(host_);
}

void EnetClientTransport::Close() {
  if (closed_) return;
  // host_ stays alive until the destructor, because Poll may still be using it further up the
  // stack.
  closed_ = true;
  connected_ = false;
  if (peer_) {
    // Tells the relay at once instead of leaving it to time out, and that this is a leave.
    enet_peer_disconnect_now(peer_, DisconnectCode::Leaving);
    peer_ = nullptr;
  }
}

}  // namespace sv::net
