#include "net/core/EnetGuard.h"

#include <arpa/inet.h>
#include <enet/protocol.h>

#include <algorithm>
#include <cstring>

#include "net/core/EnetHost.h"

namespace sv::net {

using namespace enethost;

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

// ENet's intercept hook has no user pointer; each host is serviced by one thread, which names its
// guard here for the length of the service call.
thread_local HostGuard* tGuard = nullptr;

int ENET_CALLBACK InterceptDatagram(ENetHost*, ENetEvent*) {
  return tGuard && !tGuard->Admit() ? 1 : 0;
}
}  // namespace

HostGuard::HostGuard(ENetHost* host, const EnetGuardOptions& o)
    : host_(host), o_(o), slots_(host->peerCount) {
  host->maximumWaitingData = o.peerWaitingBytes;
  host->intercept = InterceptDatagram;
}

bool HostGuard::Admit() {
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
bool HostGuard::EvictOldest(const uint32_t* address) {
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
bool HostGuard::Continues(const ENetPeer& peer, const uint8_t* cmd, bool reliable) {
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

void HostGuard::Fold(ENetPeer& p) {
  size_t i = static_cast<size_t>(&p - host_->peers);
  if (i >= slots_.size()) return;
  waiting_ = waiting_ + p.totalWaitingData - slots_[i].waiting;
  slots_[i].waiting = p.totalWaitingData;
  stats_.waitingBytes = waiting_;
  stats_.peakWaitingBytes = std::max(stats_.peakWaitingBytes, waiting_);
}

void HostGuard::Connected(const ENetPeer& p) {
  auto it = halfOpenByAddress_.find(p.address.host);
  if (it != halfOpenByAddress_.end() && it->second > 0) --it->second;
  if (halfOpen_ > 0) --halfOpen_;
}

void HostGuard::Sweep() {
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

int GuardedService(ENetHost* host, HostGuard& guard, ENetEvent* ev, uint32_t timeoutMs) {
  guard.Sweep();
  tGuard = &guard;
  int r = enet_host_service(host, ev, timeoutMs);
  tGuard = nullptr;
  return r;
}

}  // namespace sv::net
