// What every ENet host of ours is set up with, client or server: the two channels, the packet and
// waiting-data limits, the open throttle and the ping interval. Included by the ENet sources alone: it
// brings ENet's own header.
#pragma once

#include <enet/enet.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>

#include "net/core/Types.h"

namespace sv::net::enethost {

inline constexpr uint8_t kReliableChannel = 0;
inline constexpr uint8_t kUnreliableChannel = 1;
inline constexpr size_t kChannels = 2;

inline int64_t SteadyNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Packets are limited to what the protocol allows; waiting data to a few of those per peer, far below
// ENet's 32 MB defaults, so one slow or hostile peer cannot make a host buffer without end.
inline void LimitHost(ENetHost* h) {
  h->maximumPacketSize = kMaxMessageBytes + 64;
  h->maximumWaitingData = 4 * kMaxMessageBytes;
}

// ENet's throttle drops unreliable sends when a peer's round trip grows, and under load the round trip
// grows with the sender's own scheduling, not the link: a busy relay shard dropped 1-2% of the positions
// it forwarded to every member, and a game on a busy machine one voice frame in ten. Both ends send at
// bounded rates (the relay's limits hold every member to them), so neither drops anything on a guess.
inline void KeepThrottleOpen(ENetPeer* peer) {
  peer->packetThrottle = ENET_PEER_PACKET_THROTTLE_SCALE;
  peer->packetThrottleAcceleration = 0;
  peer->packetThrottleDeceleration = 0;
}

// An idle link is pinged this often (ENet pings only when nothing reliable went out): often enough
// for several tries within the time-out, rarely enough that idle members cost the relay next to nothing.
inline uint32_t PingIntervalFor(uint32_t peerTimeoutMs) {
  return std::clamp<uint32_t>(peerTimeoutMs / 4, 100, 1000);
}

}  // namespace sv::net::enethost
