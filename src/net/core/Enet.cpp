#include "net/core/Enet.h"

#include <enet/enet.h>

#include <arpa/inet.h>
#include <enet/protocol.h>

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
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

// ENet's throttle drops unreliable sends when a peer's round trip grows, and under load the round trip
// grows with the sender's own scheduling, not the link: a busy relay shard dropped 1-2% of the positions
// it forwarded to every member, and a game on a busy machine one voice frame in ten. Both ends send at
// bounded rates (the relay's limits hold every member to them), so neither drops anything on a guess.
void KeepThrottleOpen(ENetPeer* peer) {
  peer->packetThrottle = ENET_PEER_PACKET_THROTTLE_SCALE;
  peer->packetThrottleAcceleration = 0;
  peer->packetThrottleDeceleration = 0;
}

// An idle link is pinged this often (ENet pings only when nothing reliable went out): often enough
// for several tries within the time-out, rarely enough that idle members cost the relay next to nothing.
uint32_t PingIntervalFor(uint32_t peerTimeoutMs) {
  return std::clamp<uint32_t>(peerTimeoutMs / 4, 100, 1000);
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
  t->connectTimeoutMs_ = std::max(o.connectTimeoutMs, o.peerTimeoutMs);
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
  if (enet_peer_send(peer_, reliable ? kReliableChannel : kUnreliableChannel, p) < 0) enet_packet_destroy(p);
}

void EnetClientTransport::Poll(double, TransportSink& sink) {
  if (closed_ || !host_) return;
  ENetEvent ev;
  while (!closed_ && enet_host_service(host_, &ev, 0) > 0) {
    switch (ev.type) {
      case ENET_EVENT_TYPE_CONNECT:
        connected_ = true;
        enet_peer_timeout(peer_, 0, peerTimeoutMs_ / 2, peerTimeoutMs_);
        enet_peer_ping_interval(peer_, PingIntervalFor(peerTimeoutMs_));
        KeepThrottleOpen(peer_);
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
    // Tells the relay at once instead of leaving it to time out, and that this is a leave.
    enet_peer_disconnect_now(peer_, DisconnectCode::Leaving);
    peer_ = nullptr;
  }
}

// ---- what a listening host admits ----

namespace {
uint32_t SteadyMs() {
  return static_cast<uint32_t>(SteadyNs() / 1'000'000);
}

bool HalfOpen(const ENetPeer& p) {
  return p.state == ENET_PEER_STATE_ACKNOWLEDGING_CONNECT || p.state == ENET_PEER_STATE_CONNECTION_PENDING;
}

// The size of the command at `at`, with its data, or 0 when it is cut short or unknown.
size_t CommandSize(const uint8_t* at, size_t left) {
  if (left < sizeof(ENetProtocolCommandHeader)) return 0;
  auto data = [&](size_t head, size_t lengthOffset) -> size_t {
    if (left < head) return 0;
    uint16_t n;
    std::memcpy(&n, at + lengthOffset, 2);
    size_t total = head + ntohs(n);
    return total <= left ? total : 0;
  };
  switch (at[0] & ENET_PROTOCOL_COMMAND_MASK) {
    case ENET_PROTOCOL_COMMAND_ACKNOWLEDGE:
      return sizeof(ENetProtocolAcknowledge);
    case ENET_PROTOCOL_COMMAND_CONNECT:
      return sizeof(ENetProtocolConnect);
    case ENET_PROTOCOL_COMMAND_VERIFY_CONNECT:
      return sizeof(ENetProtocolVerifyConnect);
    case ENET_PROTOCOL_COMMAND_DISCONNECT:
      return sizeof(ENetProtocolDisconnect);
    case ENET_PROTOCOL_COMMAND_PING:
      return sizeof(ENetProtocolPing);
    case ENET_PROTOCOL_COMMAND_BANDWIDTH_LIMIT:
      return sizeof(ENetProtocolBandwidthLimit);
    case ENET_PROTOCOL_COMMAND_THROTTLE_CONFIGURE:
      return sizeof(ENetProtocolThrottleConfigure);
    case ENET_PROTOCOL_COMMAND_SEND_RELIABLE:
      return data(sizeof(ENetProtocolSendReliable), offsetof(ENetProtocolSendReliable, dataLength));
    case ENET_PROTOCOL_COMMAND_SEND_UNRELIABLE:
      return data(sizeof(ENetProtocolSendUnreliable), offsetof(ENetProtocolSendUnreliable, dataLength));
    case ENET_PROTOCOL_COMMAND_SEND_UNSEQUENCED:
      return data(sizeof(ENetProtocolSendUnsequenced), offsetof(ENetProtocolSendUnsequenced, dataLength));
    case ENET_PROTOCOL_COMMAND_SEND_FRAGMENT:
    case ENET_PROTOCOL_COMMAND_SEND_UNRELIABLE_FRAGMENT:
      return data(sizeof(ENetProtocolSendFragment), offsetof(ENetProtocolSendFragment, dataLength));
    default:
      return 0;
  }
}
}  // namespace

// Looks at every datagram before ENet does (ENet's intercept hook), and sweeps the host's slots a few
// times a second. Counts between sweeps only grow, so a cap is never looser than it says.
class HostGuard {
 public:
  HostGuard(ENetHost* host, const EnetGuardOptions& o) : host_(host), o_(o), slots_(host->peerCount) {
    host->maximumWaitingData = o.peerWaitingBytes;
  }

  // Called with the datagram in host->receivedData; true to let ENet handle it.
  bool Admit() {
    if (lastSender_) Fold(*lastSender_);
    lastSender_ = nullptr;
    const uint8_t* d = host_->receivedData;
    size_t n = host_->receivedDataLength;
    if (n < 2) return true;  // ENet discards it
    uint16_t word;
    std::memcpy(&word, d, 2);
    word = ntohs(word);
    uint16_t flags = word & ENET_PROTOCOL_HEADER_FLAG_MASK;
    uint16_t peerId = word & ~(ENET_PROTOCOL_HEADER_FLAG_MASK | ENET_PROTOCOL_HEADER_SESSION_MASK);
    size_t at = (flags & ENET_PROTOCOL_HEADER_FLAG_SENT_TIME) ? sizeof(ENetProtocolHeader) : 2;
    if (flags & ENET_PROTOCOL_HEADER_FLAG_COMPRESSED) return true;  // no compressor: ENet discards it
    if (peerId == ENET_PROTOCOL_MAXIMUM_PEER_ID) {
      if (at >= n || (d[at] & ENET_PROTOCOL_COMMAND_MASK) != ENET_PROTOCOL_COMMAND_CONNECT) return true;
      uint32_t address = host_->receivedAddress.host;
      bool addressFull = halfOpenByAddress_[address] >= o_.halfOpenPerAddress;
      if ((addressFull || halfOpen_ >= o_.halfOpenTotal) && !EvictOldest(addressFull ? &address : nullptr)) {
        ++stats_.refusedConnects;
        return false;
      }
      ++halfOpenByAddress_[address];
      ++halfOpen_;
      return true;
    }
    if (peerId >= host_->peerCount) return true;
    ENetPeer& peer = host_->peers[peerId];
    lastSender_ = &peer;
    if (waiting_ < o_.waitingBytesTotal) return true;
    for (size_t size; at < n; at += size) {
      size = CommandSize(d + at, n - at);
      if (size == 0) break;
      uint8_t c = d[at] & ENET_PROTOCOL_COMMAND_MASK;
      // Fragments of a packet already under way are always taken, or full peers could never finish.
      if ((c == ENET_PROTOCOL_COMMAND_SEND_FRAGMENT || c == ENET_PROTOCOL_COMMAND_SEND_UNRELIABLE_FRAGMENT) &&
          !Continues(peer, d + at, c == ENET_PROTOCOL_COMMAND_SEND_FRAGMENT)) {
        ++stats_.deferredFragments;
        return false;
      }
    }
    return true;
  }

  // Over a cap, a request that arrives after a burst takes the place of the burst's oldest half-open
  // peer (of its own address when that is what is full): an honest client that comes after a flood gets
  // in on its first try. Young peers are never taken, and a few dozen a second at most, so a flood
  // cannot churn through honest handshakes, and the slot walk stays cheap.
  bool EvictOldest(const uint32_t* address) {
    uint32_t now = SteadyMs();
    if (now - evictWindow_ >= 1000) {
      evictWindow_ = now;
      evictions_ = 0;
    }
    if (evictions_ >= kEvictionsPerSecond) return false;
    size_t oldest = slots_.size();
    for (size_t i = 0; i < host_->peerCount; ++i) {
      const ENetPeer& p = host_->peers[i];
      const Slot& s = slots_[i];
      // Only peers a sweep has seen carry a start time; the others are younger still.
      if (!HalfOpen(p) || !s.halfOpen || s.connectId != p.connectID) continue;
      if ((address && p.address.host != *address) || now - s.since < kEvictableAfterMs) continue;
      if (oldest == slots_.size() || s.since < slots_[oldest].since) oldest = i;
    }
    if (oldest == slots_.size()) return false;
    ENetPeer& p = host_->peers[oldest];
    auto it = halfOpenByAddress_.find(p.address.host);
    if (it != halfOpenByAddress_.end() && it->second > 0) --it->second;
    if (halfOpen_ > 0) --halfOpen_;
    if (lastSender_ == &p) lastSender_ = nullptr;
    enet_peer_reset(&p);
    slots_[oldest].halfOpen = false;
    ++evictions_;
    ++stats_.expiredHalfOpen;
    return true;
  }

  // Whether the fragment command at `cmd` belongs to a packet the peer has already started.
  static bool Continues(const ENetPeer& peer, const uint8_t* cmd, bool reliable) {
    ENetProtocolSendFragment f;
    std::memcpy(&f, cmd, sizeof f);
    if (f.header.channelID >= peer.channelCount) return true;  // ENet refuses it
    uint16_t start = ntohs(f.startSequenceNumber);
    ENetChannel& ch = peer.channels[f.header.channelID];
    ENetList& list = reliable ? ch.incomingReliableCommands : ch.incomingUnreliableCommands;
    for (ENetListIterator it = enet_list_begin(&list); it != enet_list_end(&list); it = enet_list_next(it)) {
      auto* in = reinterpret_cast<ENetIncomingCommand*>(it);
      if (in->fragmentCount > 0 &&
          (reliable ? in->reliableSequenceNumber : in->unreliableSequenceNumber) == start)
        return true;
    }
    return false;
  }

  // A peer's waiting bytes changed (it sent, or we took its packet): bring the total up to date.
  void Fold(ENetPeer& p) {
    size_t i = static_cast<size_t>(&p - host_->peers);
    if (i >= slots_.size()) return;
    waiting_ = waiting_ + p.totalWaitingData - slots_[i].waiting;
    slots_[i].waiting = p.totalWaitingData;
    stats_.waitingBytes = waiting_;
    stats_.peakWaitingBytes = std::max(stats_.peakWaitingBytes, waiting_);
  }

  void Connected(const ENetPeer& p) {
    auto it = halfOpenByAddress_.find(p.address.host);
    if (it != halfOpenByAddress_.end() && it->second > 0) --it->second;
    if (halfOpen_ > 0) --halfOpen_;
  }

  // Recounts from ENet's own state and drops half-open peers past their time.
  void Sweep() {
    uint32_t now = SteadyMs();
    if (now - lastSweep_ < 100) return;
    lastSweep_ = now;
    halfOpenByAddress_.clear();
    halfOpen_ = 0;
    waiting_ = 0;
    lastSender_ = nullptr;
    for (size_t i = 0; i < host_->peerCount; ++i) {
      ENetPeer& p = host_->peers[i];
      Slot& s = slots_[i];
      if (HalfOpen(p)) {
        if (!s.halfOpen || s.connectId != p.connectID) {
          s.halfOpen = true;
          s.connectId = p.connectID;
          s.since = now;
        } else if (now - s.since > o_.halfOpenTimeoutMs) {
          enet_peer_reset(&p);  // never a member: nobody to tell
          s.halfOpen = false;
          ++stats_.expiredHalfOpen;
          continue;
        }
        ++halfOpen_;
        ++halfOpenByAddress_[p.address.host];
      } else {
        s.halfOpen = false;
      }
      s.waiting = p.totalWaitingData;
      waiting_ += s.waiting;
    }
    stats_.halfOpen = halfOpen_;
    stats_.waitingBytes = waiting_;
    stats_.peakWaitingBytes = std::max(stats_.peakWaitingBytes, waiting_);
  }

  const EnetGuardStats& stats() const { return stats_; }

 private:
  struct Slot {
    uint32_t connectId = 0;
    uint32_t since = 0;
    bool halfOpen = false;
    size_t waiting = 0;
  };
  ENetHost* host_;
  EnetGuardOptions o_;
  std::vector<Slot> slots_;
  std::unordered_map<uint32_t, uint32_t> halfOpenByAddress_;
  size_t halfOpen_ = 0;
  size_t waiting_ = 0;
  ENetPeer* lastSender_ = nullptr;
  uint32_t lastSweep_ = 0;
  static constexpr uint32_t kEvictableAfterMs = 250;
  static constexpr uint32_t kEvictionsPerSecond = 50;
  uint32_t evictWindow_ = 0;
  uint32_t evictions_ = 0;
  EnetGuardStats stats_;
};

namespace {
// ENet's intercept hook has no user pointer; each host is serviced by one thread, which names its
// guard here for the length of the service call.
thread_local HostGuard* tGuard = nullptr;

int ENET_CALLBACK InterceptDatagram(ENetHost*, ENetEvent*) {
  return tGuard && !tGuard->Admit() ? 1 : 0;
}

// Services `host` with `guard` admitting its datagrams.
int GuardedService(ENetHost* host, HostGuard& guard, ENetEvent* ev, uint32_t timeoutMs) {
  guard.Sweep();
  tGuard = &guard;
  int r = enet_host_service(host, ev, timeoutMs);
  tGuard = nullptr;
  return r;
}
}  // namespace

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
  guard_ = std::make_unique<HostGuard>(host_, options.guard);
  host_->intercept = InterceptDatagram;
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
  int r = GuardedService(host_, *guard_, &ev, timeoutMs);
  while (r > 0 && host_) {
    switch (ev.type) {
      case ENET_EVENT_TYPE_CONNECT: {
        guard_->Connected(*ev.peer);
        PeerId id = nextId_++;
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
    r = enet_host_check_events(host_, &ev);
  }
  if (relay_) relay_->Tick(Now());
  if (!redirected_.empty()) CutOffStragglers();
  if (host_) enet_host_flush(host_);
}

void EnetRelayServer::Redirected(PeerId peer) {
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

// ---- a relay process ----

int DefaultShardCount() {
  cpu_set_t set;
  CPU_ZERO(&set);
  int n = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
  return std::clamp(n, 1, kDefaultShardCap);
}

// Decides, for one host, where a team request goes. The front holds no teams: it reserves a new team's
// name for the least loaded shard and sends every client on. A shard (or a relay without shards) holds
// the teams it creates and sends clients elsewhere only for teams held elsewhere.
struct RelayService::Router : TeamRouter {
  RelayService* service = nullptr;
  TeamDirectory::Session* directory = nullptr;
  TeamLocation self;
  bool holdsTeams = true;
  std::atomic<int>* teams = nullptr;  // this host's count, read by the front to place new teams

  Route Place(TeamRequest request, std::string_view name, uint64_t vocabulary) override {
    Route r;
    TeamLocation at;
    switch (request) {
      case TeamRequest::Create: {
        if (holdsTeams) {
          at = self;
        } else if (auto shard = service->PlaceNewTeam()) {
          at = *shard;
        } else {
          return Failed(ErrorCode::RelayFull, "This relay has no room for another team");
        }
        DirectoryStatus st = directory->Reserve(name, at);
        if (st == DirectoryStatus::Taken) {
          if (!holdsTeams) service->Unplace(at);
          // Someone is on the way to make it: this client asks the same place, which answers both in
          // order, so that "exists" is only ever said once the team can be joined.
          TeamLocation making;
          if (directory->FindReserved(name, making) == DirectoryStatus::Ok && !(making == self))
            return Sent(making, std::string(name));
          return Failed(ErrorCode::TeamExists, "A team named \"" + std::string(name) + "\" exists");
        }
        if (!holdsTeams && st == DirectoryStatus::Reserved) service->Unplace(at);  // not a new team
        if (at == self) {
          // Counted by the front already when it sent the client here.
          if (teams && st == DirectoryStatus::Ok) teams->fetch_add(1, std::memory_order_relaxed);
          return r;
        }
        return Sent(at, std::string(name));
      }
      case TeamRequest::Join: {
        DirectoryStatus st = directory->Find(name, at);
        if (st == DirectoryStatus::Unavailable)
          return Failed(ErrorCode::DirectoryUnavailable, "The team directory cannot be reached, and team \"" +
                                                             std::string(name) +
                                                             "\" is not on this relay; try again shortly");
        if (st != DirectoryStatus::Ok)
          return Failed(ErrorCode::TeamNotFound, "No team named \"" + std::string(name) + "\" exists");
        return at == self ? r : Sent(at, std::string(name));
      }
      case TeamRequest::JoinRandom: {
        std::string team;
        if (directory->ClaimRandom(team, at, vocabulary) != DirectoryStatus::Ok)
          return Failed(ErrorCode::NoOpenTeam, "No open, visible team with room was found");
        if (at == self) {
          r.team = team;
          return r;
        }
        return Sent(at, team);
      }
      case TeamRequest::Rejoin: {
        // Asked for a team this host does not hold. A place that names this very host is a directory entry
        // its last holder left behind (this relay was restarted under it).
        DirectoryStatus st = directory->Find(name, at);
        if (st == DirectoryStatus::Unavailable)
          return Failed(ErrorCode::DirectoryUnavailable,
                        "The team directory cannot be reached; try again shortly");
        if (st != DirectoryStatus::Ok || at == self)
          return Failed(ErrorCode::TeamNotFound, "No team named \"" + std::string(name) + "\" exists");
        return Sent(at, std::string(name));
      }
    }
    return r;
  }
  void Changed(const RelayTeamState& t) override { directory->Update(self, t); }
  void Ended(std::string_view name) override {
    if (teams) teams->fetch_sub(1, std::memory_order_relaxed);
    directory->Remove(name);
  }

  static Route Failed(int16_t code, std::string message) {
    Route r;
    r.kind = Route::Fail;
    r.code = code;
    r.message = std::move(message);
    return r;
  }
  static Route Sent(const TeamLocation& at, std::string team) {
    Route r;
    r.kind = Route::Elsewhere;
    r.host = at.host;
    r.port = at.port;
    r.team = std::move(team);
    return r;
  }
};

struct RelayService::Shard {
  int index = 0;
  size_t slots = 0;
  EnetRelayServer server;
  std::unique_ptr<TeamDirectory::Session> session;
  Router router;
  std::atomic<int> teams{0};
  std::atomic<bool> alive{true};
  // Counts published by the shard's thread after each service call, for Stats().
  std::atomic<uint64_t> peers{0}, received{0}, deliveries{0}, dropped{0};
  std::thread thread;
};

RelayService::RelayService() = default;
RelayService::~RelayService() {
  Stop();
}

bool RelayService::Start(const RelayServiceOptions& options, std::string* error) {
  if (running_) {
    if (error) *error = "the relay is running already";
    return false;
  }
  options_ = options;
  options_.shards = std::clamp(options.shards, 0, kMaxShards);
  publicHost_ = options.publicHost.empty() ? options.server.address : options.publicHost;
  if (options_.shards > 0 && publicHost_ == "0.0.0.0") {
    if (error)
      *error =
          "listening on every address, the relay needs --public-host to tell clients where its shards are";
    return false;
  }
  // The bound on unfinished packets holds for the process: each host gets its share.
  EnetServerOptions perHost = options.server;
  perHost.guard.waitingBytesTotal =
      std::max(options.server.guard.waitingBytesTotal / static_cast<size_t>(options_.shards + 1),
               4 * kMaxMessageBytes);
  if (!front_.Start(perHost, error)) return false;
  TeamLocation frontAt{publicHost_, front_.port()};
  DirectoryOptions d = options.directory;
  if (d.relayId.empty()) d.relayId = frontAt.ToString();
  if (!d.log) d.log = options.server.log;
  directory_ = TeamDirectory::Create(d, error);
  if (!directory_) {
    front_.Stop();
    return false;
  }
  // A lone relay keeping its own directory needs no router: the Relay's own team map is the directory.
  if (options_.shards > 0 || directory_->shared()) {
    frontSession_ = directory_->Open();
    frontRouter_ = std::make_unique<Router>();
    frontRouter_->service = this;
    frontRouter_->directory = frontSession_.get();
    frontRouter_->self = frontAt;
    frontRouter_->holdsTeams = options_.shards == 0;
    front_.SetRouter(frontRouter_.get());
  }
  // Slots sized to need: ENet walks every slot of a host several times per service call.
  size_t members = std::max<size_t>(options.server.maxPeers, 1);
  for (int i = 0; i < options_.shards; ++i) {
    auto s = std::make_unique<Shard>();
    s->index = i;
    s->slots = std::min<size_t>(
        (members + static_cast<size_t>(options_.shards) - 1) / static_cast<size_t>(options_.shards) + 16,
        ENET_PROTOCOL_MAXIMUM_PEER_ID);
    EnetServerOptions so = perHost;
    so.maxPeers = s->slots;
    if (options.firstShardPort != 0)
      so.port = static_cast<uint16_t>(options.firstShardPort + i);
    else
      so.port = front_.port() == 0 || options.server.port == 0
                    ? 0
                    : static_cast<uint16_t>(options.server.port + 1 + i);
    if (!s->server.Start(so, error)) {
      if (error) *error = "shard " + std::to_string(i) + ": " + *error;
      Stop();
      front_.Stop();
      return false;
    }
    s->session = directory_->Open();
    s->router.service = this;
    s->router.directory = s->session.get();
    s->router.self = {publicHost_, s->server.port()};
    s->router.holdsTeams = true;
    s->router.teams = &s->teams;
    s->server.SetRouter(&s->router);
    shards_.push_back(std::move(s));
  }
  stop_ = false;
  running_ = true;
  for (auto& s : shards_) s->thread = std::thread([this, sp = s.get()] { RunShard(*sp); });
  if (directory_->shared()) refresher_ = std::thread([this] { RunRefresher(); });
  return true;
}

std::optional<TeamLocation> RelayService::PlaceNewTeam() {
  Shard* best = nullptr;
  int bestTeams = 0;
  for (auto& s : shards_) {
    if (!s->alive.load(std::memory_order_relaxed)) continue;
    int t = s->teams.load(std::memory_order_relaxed);
    if (static_cast<size_t>(t + 1) * kMaxMembers > s->slots) continue;
    if (!best || t < bestTeams) {
      best = s.get();
      bestTeams = t;
    }
  }
  if (!best) return std::nullopt;
  // Counted at once, so a burst of creates spreads before the shards see their clients; a reservation
  // nobody takes is taken off again when it lapses.
  best->teams.fetch_add(1, std::memory_order_relaxed);
  return best->router.self;
}

void RelayService::Unplace(const TeamLocation& at) {
  for (auto& s : shards_)
    if (s->router.self == at) s->teams.fetch_sub(1, std::memory_order_relaxed);
}

void RelayService::Refresh(TeamDirectory::Session& session,
                           const std::function<bool(size_t batches)>& between) {
  for (auto& [name, at] : directory_->Refresh(session, between)) Unplace(at);
}

void RelayService::RunShard(Shard& s) {
  char name[16];
  std::snprintf(name, sizeof name, "sv-shard-%d", s.index);
  pthread_setname_np(pthread_self(), name);
  try {
    bool busy = false;
    while (!stop_.load(std::memory_order_relaxed)) {
      // Traffic wakes it at once; the time-out only paces ENet's timers (resends, and pings at most once
      // a second), which matter only while messages flow. Members that merely keep their links alive
      // (a team in its hub, a paused game) need no tighter pace than an empty shard: each wake walks
      // every slot, and an idle relay must cost next to nothing.
      auto& st = s.server.relay().stats();
      const uint64_t before = st.received;
      s.server.Service(busy ? 100 : 250);
      busy = st.received != before;
      s.peers.store(s.server.connectedPeers(), std::memory_order_relaxed);
      s.received.store(st.received, std::memory_order_relaxed);
      s.deliveries.store(st.deliveries, std::memory_order_relaxed);
      s.dropped.store(st.TotalDropped(), std::memory_order_relaxed);
    }
  } catch (const std::exception& e) {
    // A fault in one shard is a bug; it must not end the others' games.
    if (options_.server.log)
      options_.server.log("relay: shard " + std::to_string(s.index) + " stopped on an error: " + e.what());
  } catch (...) {
    if (options_.server.log)
      options_.server.log("relay: shard " + std::to_string(s.index) + " stopped on an error");
  }
  // Its members are told at once (Stop), so they can come back through the front to a shard that runs.
  s.alive = false;
  s.server.Stop();
}

void RelayService::RunRefresher() {
  pthread_setname_np(pthread_self(), "sv-directory");
  auto session = directory_->Open();
  auto every = std::chrono::duration<double>(directory_->options().ttlSeconds / 3);
  // A round's batches are spread over half the interval, so that Redis and this thread take a little
  // time often rather than a burst that the shards beside them would feel.
  auto pause = [&](size_t batches) {
    std::unique_lock lock(refreshMutex_);
    return !refreshWake_.wait_for(lock, every / 2 / static_cast<double>(std::max<size_t>(batches, 1)),
                                  [&] { return stop_.load(); });
  };
  std::unique_lock lock(refreshMutex_);
  while (!stop_) {
    lock.unlock();
    Refresh(*session, pause);
    lock.lock();
    refreshWake_.wait_for(lock, every / 2, [&] { return stop_.load(); });
  }
}

void RelayService::Service(uint32_t timeoutMs) {
  front_.Service(timeoutMs);
  // Without a refresher thread the front forgets reservations nobody took.
  if (directory_ && !directory_->shared() && frontSession_) {
    auto now = std::chrono::steady_clock::now();
    if (now - lastRefresh_ > std::chrono::seconds(1)) {
      lastRefresh_ = now;
      Refresh(*frontSession_);
    }
  }
}

void RelayService::Stop() {
  {
    std::lock_guard lock(refreshMutex_);
    stop_ = true;
  }
  refreshWake_.notify_all();
  for (auto& s : shards_)
    if (s->thread.joinable()) s->thread.join();
  if (refresher_.joinable()) refresher_.join();
  front_.Stop();
  // Teams leave the shared directory at once rather than at the end of their time-to-live.
  if (directory_ && directory_->shared() && running_) {
    auto session = directory_->Open();
    directory_->RemoveAll(*session);
  }
  shards_.clear();
  frontRouter_.reset();
  frontSession_.reset();
  directory_.reset();
  running_ = false;
}

std::vector<uint16_t> RelayService::shardPorts() const {
  std::vector<uint16_t> out;
  for (auto& s : shards_) out.push_back(s->server.port());
  return out;
}

std::string RelayService::Stats() const {
  uint64_t peers = front_.connectedPeers(), received = 0, deliveries = 0, dropped = 0;
  int teams = 0;
  // The front's own relay is read on this thread; the shards' counts come from their threads.
  if (front_.running()) {
    auto& fr = front_.relay().stats();
    received += fr.received;
    deliveries += fr.deliveries;
    dropped += fr.TotalDropped();
    teams += static_cast<int>(front_.relay().TeamCount());
  }
  for (auto& s : shards_) {
    peers += s->peers.load(std::memory_order_relaxed);
    received += s->received.load(std::memory_order_relaxed);
    deliveries += s->deliveries.load(std::memory_order_relaxed);
    dropped += s->dropped.load(std::memory_order_relaxed);
    teams += s->teams.load(std::memory_order_relaxed);
  }
  auto& g = front_.guardStats();
  return std::to_string(peers) + " peers, " + std::to_string(teams) + " teams, " + std::to_string(received) +
         " received, " + std::to_string(deliveries) + " delivered, " + std::to_string(dropped) +
         " dropped; front: " + std::to_string(g.halfOpen) + " half-open, " +
         std::to_string(g.refusedConnects) + " requests refused, " + std::to_string(g.expiredHalfOpen) +
         " expired, " + std::to_string(g.waitingBytes) + " bytes waiting (peak " +
         std::to_string(g.peakWaitingBytes) + ")";
}

}  // namespace sv::net
