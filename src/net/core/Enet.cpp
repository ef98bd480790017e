#include "net/core/Enet.h"

#include <enet/enet.h>

#include <chrono>
#include <cstdlib>
#include <vector>

namespace sv::net {

namespace {
constexpr uint8_t kReliableChannel = 0;
constexpr uint8_t kUnreliableChannel = 1;
constexpr size_t kChannels = 2;

int64_t SteadyNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Packets are limited to what the protocol allows; waiting data to a few of those per peer, far below
// ENet's 32 MB defaults, so one slow or hostile peer cannot make a host buffer without end.
void LimitHost(ENetHost* h) {
  h->maximumPacketSize = kMaxMessageBytes + 64;
  h->maximumWaitingData = 4 * kMaxMessageBytes;
}
}  // namespace

bool EnsureEnet() {
  // Library state, not game state: ENet keeps a process-wide socket layer that is set up once.
  static const bool ok = [] {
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
  enet_peer_timeout(t->peer_, 0, o.peerTimeoutMs / 2, o.peerTimeoutMs);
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
  if (enet_peer_send(peer_, reliable ? kReliableChannel : kUnreliableChannel, p) < 0) enet_packet_destroy(p);
}

void EnetClientTransport::Poll(double, TransportSink& sink) {
  if (closed_ || !host_) return;
  ENetEvent ev;
  while (!closed_ && enet_host_service(host_, &ev, 0) > 0) {
    switch (ev.type) {
      case ENET_EVENT_TYPE_CONNECT:
        connected_ = true;
        sink.OnConnected();
        break;
      case ENET_EVENT_TYPE_RECEIVE:
        sink.OnPacket({ev.packet->data, ev.packet->dataLength});
        enet_packet_destroy(ev.packet);
        break;
      case ENET_EVENT_TYPE_DISCONNECT: {
        bool was = connected_;
        connected_ = false;
        closed_ = true;
        peer_ = nullptr;
        sink.OnDisconnected(was ? "the connection to the relay was lost" : "the relay did not answer");
        break;
      }
      case ENET_EVENT_TYPE_NONE:
        break;
    }
  }
  if (host_) enet_host_flush(host_);
}

void EnetClientTransport::Flush() {
  if (host_ && !closed_) enet_host_flush(host_);
}

void EnetClientTransport::Close() {
  if (closed_) return;
  closed_ = true;
  connected_ = false;
  if (peer_) {
    enet_peer_disconnect_now(peer_, 0);  // tells the relay at once instead of leaving it to time out
    peer_ = nullptr;
  }
}

// ---- server ----

EnetRelayServer::EnetRelayServer() = default;
EnetRelayServer::~EnetRelayServer() {
  Stop();
}

bool EnetRelayServer::Start(const EnetServerOptions& options, std::string* error) {
  if (host_) {
    if (error) *error = "the server is running already";
    return false;
  }
  if (!EnsureEnet()) {
    if (error) *error = "ENet could not be initialised";
    return false;
  }
  options_ = options;
  ENetAddress address{};
  if (enet_address_set_host_ip(&address, options.address.c_str()) != 0) {
    if (error) *error = "\"" + options.address + "\" is not an IPv4 address";
    return false;
  }
  address.port = options.port;
  size_t peers = std::min<size_t>(std::max<size_t>(options.maxPeers, 1), ENET_PROTOCOL_MAXIMUM_PEER_ID);
  host_ = enet_host_create(&address, peers, kChannels, 0, 0);
  if (!host_) {
    if (error)
      *error = "cannot listen on " + options.address + ":" + std::to_string(options.port) +
               " (in use, or not an address of this machine)";
    return false;
  }
  LimitHost(host_);
  enet_socket_set_option(host_->socket, ENET_SOCKOPT_RCVBUF, options.socketBufferBytes);
  enet_socket_set_option(host_->socket, ENET_SOCKOPT_SNDBUF, options.socketBufferBytes);
  relay_ = std::make_unique<Relay>(static_cast<RelayLink&>(*this), options.relay);
  startNs_ = SteadyNs();
  return true;
}

uint16_t EnetRelayServer::port() const {
  return host_ ? host_->address.port : 0;
}

double EnetRelayServer::Now() const {
  return static_cast<double>(SteadyNs() - startNs_) * 1e-9;
}

void EnetRelayServer::Service(uint32_t timeoutMs) {
  if (!host_) return;
  ENetEvent ev;
  int r = enet_host_service(host_, &ev, timeoutMs);
  while (r > 0 && host_) {
    switch (ev.type) {
      case ENET_EVENT_TYPE_CONNECT: {
        PeerId id = nextId_++;
        if (nextId_ == 0) nextId_ = 1;
        ev.peer->data = reinterpret_cast<void*>(static_cast<uintptr_t>(id));
        enet_peer_timeout(ev.peer, 0, options_.peerTimeoutMs / 2, options_.peerTimeoutMs);
        byId_[id] = ev.peer;
        char ip[64] = {};
        if (enet_address_get_host_ip(&ev.peer->address, ip, sizeof ip) != 0) ip[0] = 0;
        relay_->OnConnect(id, Now(), ip);
        break;
      }
      case ENET_EVENT_TYPE_RECEIVE: {
        auto id = static_cast<PeerId>(reinterpret_cast<uintptr_t>(ev.peer->data));
        if (id) relay_->OnReceive(id, {ev.packet->data, ev.packet->dataLength}, Now());
        enet_packet_destroy(ev.packet);
        break;
      }
      case ENET_EVENT_TYPE_DISCONNECT: {
        auto id = static_cast<PeerId>(reinterpret_cast<uintptr_t>(ev.peer->data));
        ev.peer->data = nullptr;
        if (id) {
          byId_.erase(id);
          relay_->OnDisconnect(id);
        }
        break;
      }
      case ENET_EVENT_TYPE_NONE:
        break;
    }
    r = enet_host_check_events(host_, &ev);
  }
  if (host_) enet_host_flush(host_);
}

void EnetRelayServer::Stop() {
  if (!host_) return;
  for (auto& [id, peer] : byId_) {
    peer->data = nullptr;
    enet_peer_disconnect_now(peer, 0);
  }
  byId_.clear();
  enet_host_flush(host_);
  enet_host_destroy(host_);
  host_ = nullptr;
  relay_.reset();
}

void EnetRelayServer::Send(std::span<const PeerId> peers, std::span<const uint8_t> packet, bool reliable) {
  // One packet shared by every receiver: ENet counts its references and frees it after the last send.
  ENetPacket* p = enet_packet_create(packet.data(), packet.size(), reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
  if (!p) return;
  for (PeerId id : peers) {
    auto it = byId_.find(id);
    if (it == byId_.end()) continue;
    enet_peer_send(it->second, reliable ? kReliableChannel : kUnreliableChannel, p);
  }
  if (p->referenceCount == 0) enet_packet_destroy(p);
}

void EnetRelayServer::Disconnect(PeerId peer) {
  auto it = byId_.find(peer);
  if (it == byId_.end()) return;
  enet_peer_disconnect_later(it->second, 0);  // after what is queued for it, so it can read why
}

void EnetRelayServer::Log(std::string_view line) {
  if (options_.log) options_.log(line);
}

}  // namespace sv::net
