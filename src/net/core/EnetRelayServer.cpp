/*
 * Runs one ENet host and one relay on the caller's thread and translates between ENet's peers and
 * the relay's numeric ids. Nothing happens until Start succeeds; each Service call then feeds the
 * host's events to the relay, ticks it, cuts off clients that ignored a redirect and flushes the
 * replies. The relay answers through the link methods, which look an id up in byId_ and skip one
 * that has gone. The same id sits in the ENet peer's data field, where 0 stands for a peer the
 * relay is not told about.
 */
#include "net/core/EnetRelayServer.h"

#include <algorithm>

#include "net/core/Enet.h"
#include "net/core/EnetHost.h"

namespace sv::net {

using namespace enethost;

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
  // Held between 1 and ENet's highest peer id: an option of 0 still gives one slot, and one above
  // the ceiling is lowered to it.
  size_t peers = std::min<size_t>(std::max<size_t>(options.maxPeers, 1), ENET_PROTOCOL_MAXIMUM_PEER_ID);
  host_ = enet_host_create(&address, peers, kChannels, 0, 0);
  if (!host_) {
    if (error)
      *error = "cannot listen on " + options.address + ":" + std::to_string(options.port) +
               " (in use, or not an address of this machine)";
    return false;
  }
  LimitHost(host_);
  // After LimitHost, since the guard sets the per-peer waiting-data bound from its own options and
  // that value has to be the one that stays.
  guard_ = std::make_unique<HostGuard>(host_, options.guard);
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
  // Seconds since Start on the steady clock, so wall-clock changes do not disturb the relay's
  // windows and budgets.
  return static_cast<double>(SteadyNs() - startNs_) * 1e-9;
}

void EnetRelayServer::Service(uint32_t timeoutMs) {
  if (!host_) return;
  ENetEvent ev;
  int r = GuardedService(host_, *guard_, &ev, timeoutMs);
  while (r > 0 && host_) {
    switch (ev.type) {
      case ENET_EVENT_TYPE_CONNECT: {
        guard_->Connected(*ev.peer);
        PeerId id = nextId_++;
        // When the counter wraps it skips 0, which the other events read as no id.
        if (nextId_ == 0) nextId_ = 1;
        ev.peer->data = reinterpret_cast<void*>(static_cast<uintptr_t>(id));
        enet_peer_timeout(ev.peer, 0, options_.peerTimeoutMs / 2, options_.peerTimeoutMs);
        enet_peer_ping_interval(ev.peer, PingIntervalFor(options_.peerTimeoutMs));
        KeepThrottleOpen(ev.peer);
        byId_[id] = ev.peer;
        char ip[64] = {};
        if (enet_address_get_host_ip(&ev.peer->address, ip, sizeof ip) != 0) ip[0] = 0;
        relay_->OnConnect(id, Now(), ip, ev.peer->address.port);
        break;
      }
      case ENET_EVENT_TYPE_RECEIVE: {
        auto id = static_cast<PeerId>(reinterpret_cast<uintptr_t>(ev.peer->data));
        if (id) relay_->OnReceive(id, {ev.packet->data, ev.packet->dataLength}, Now());
        // The relay was handed a view into this packet's bytes, so the packet is freed only once
        // OnReceive has returned.
        enet_packet_destroy(ev.packet);
        guard_->Fold(*ev.peer);
        break;
      }
      case ENET_EVENT_TYPE_DISCONNECT: {
        auto id = static_cast<PeerId>(reinterpret_cast<uintptr_t>(ev.peer->data));
        ev.peer->data = nullptr;
        if (id) {
          byId_.erase(id);
          relay_->OnDisconnect(id, ev.data == DisconnectCode::Leaving);
        }
        break;
      }
      case ENET_EVENT_TYPE_NONE:
        break;
    }
    // Takes the next event already queued without waiting again, so the time-out is spent at most
    // once per call.
    r = enet_host_check_events(host_, &ev);
  }
  if (relay_) relay_->Tick(Now());
  if (!redirected_.empty()) CutOffStragglers();
  if (host_) enet_host_flush(host_);
}

void EnetRelayServer::Redirected(PeerId peer) {
  // Each entry gets the same grace, so appending keeps the queue ordered by deadline: 10000 ms
  // turns into the present plus 10.0 s.
  redirected_.emplace_back(peer, Now() + options_.redirectGraceMs / 1000.0);
}

void EnetRelayServer::CutOffStragglers() {
  double now = Now();
  while (!redirected_.empty() && redirected_.front().second <= now) {
    PeerId id = redirected_.front().first;
    redirected_.pop_front();
    auto it = byId_.find(id);
    // It may have asked again and been given a team here since.
    if (it == byId_.end() || relay_->InTeam(id)) continue;
    Log("relay: peer " + std::to_string(id) + " did not follow its redirect; disconnecting");
    enet_peer_disconnect(it->second, DisconnectCode::RedirectNotFollowed);
  }
}

void EnetRelayServer::Stop() {
  if (!host_) return;
  for (auto& [id, peer] : byId_) {
    peer->data = nullptr;
    enet_peer_disconnect_now(peer, DisconnectCode::ShuttingDown);
  }
  redirected_.clear();
  byId_.clear();
  enet_host_flush(host_);
  enet_host_destroy(host_);
  host_ = nullptr;
  relay_.reset();
  guard_.reset();
}

const EnetGuardStats& EnetRelayServer::guardStats() const {
  // Gives callers zero counts to refer to before Start and after Stop, when there is no guard.
  static const EnetGuardStats none;
  return guard_ ? guard_->stats() : none;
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
  // No send took a reference, for instance because each id had already gone, so ENet will not free
  // the packet and it is freed here.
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
