// The handshake guard of a listening ENet host: what it admits before a peer is a member, and how much
// memory unfinished packets may hold.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "net/core/Types.h"

typedef struct _ENetHost ENetHost;
typedef struct _ENetPeer ENetPeer;
typedef struct _ENetEvent ENetEvent;

namespace sv::net {

// What a listening host admits before a peer is a member, and how much memory unfinished packets may
// hold. A connection request costs the sender one datagram and the host a peer slot until the handshake
// ends, and ENet alone keeps an unanswered one for about half a minute: a burst of spoofed requests
// would hold every slot that long. So half-open peers are capped per source address and overall (the
// rest of the slots stay free for clients that finish their handshake), expire within seconds, and
// give way to a newer request once they are a quarter of a second old.
// A fragmented packet is allocated whole when its first fragment arrives; ENet bounds that per peer
// (maximumWaitingData), and the host bounds the sum: past it, datagrams carrying fragments are not
// taken, so their senders resend them later (slower, never lost).
struct EnetGuardOptions {
  size_t halfOpenPerAddress = 32;
  size_t halfOpenTotal = 256;
  uint32_t halfOpenTimeoutMs = 2000;               // a few handshake round trips, with a lost datagram or two
  size_t peerWaitingBytes = 2 * kMaxMessageBytes;  // per peer: one photo arriving while one is handled
  // Per host; a relay process shares its options' total among its front and shards.
  size_t waitingBytesTotal = 256 * kMaxMessageBytes;
};

struct EnetGuardStats {
  uint64_t refusedConnects = 0;    // requests over a half-open cap
  uint64_t expiredHalfOpen = 0;    // half-open peers dropped: too slow, or for a newer request
  uint64_t deferredFragments = 0;  // datagrams with fragments left for a resend, over the total
  size_t halfOpen = 0;             // as of the last sweep
  size_t waitingBytes = 0;         // unfinished and undelivered packet bytes of all peers
  size_t peakWaitingBytes = 0;
};

// Looks at every datagram before ENet does (ENet's intercept hook), and sweeps the host's slots a few
// times a second. Counts between sweeps only grow, so a cap is never looser than it says.
class HostGuard {
 public:
  // Sets the host's per-peer waiting-data bound and its intercept hook; the host must outlive the guard.
  HostGuard(ENetHost* host, const EnetGuardOptions& o);

  // Called with the datagram in host->receivedData; true to let ENet handle it.
  bool Admit();
  // A peer's waiting bytes changed (it sent, or we took its packet): bring the total up to date.
  void Fold(ENetPeer& p);
  // The peer finished its handshake: it no longer counts as half-open.
  void Connected(const ENetPeer& p);
  // Recounts from ENet's own state and drops half-open peers past their time.
  void Sweep();
  const EnetGuardStats& stats() const { return stats_; }

 private:
  bool EvictOldest(const uint32_t* address);
  static bool Continues(const ENetPeer& peer, const uint8_t* cmd, bool reliable);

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

// Services `host` (enet_host_service) with `guard` admitting its datagrams.
int GuardedService(ENetHost* host, HostGuard& guard, ENetEvent* ev, uint32_t timeoutMs);

}  // namespace sv::net
