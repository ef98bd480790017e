// The relay server's ENet host under hostile traffic, in process: what unfinished packets may hold.
#include <enet/enet.h>
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "net/core/Enet.h"
#include "net/core/Wire.h"

namespace sv::net {
namespace {

using Clock = std::chrono::steady_clock;

// Peers that each send several near-limit messages at once: every one arrives in hundreds of fragments,
// and ENet allocates the whole packet at the first. The host's total stays near its bound, and nothing is
// lost: fragments past the bound are taken when their senders resend them.
TEST(EnetServer, UnfinishedPacketsAreBoundedPerPeerAndInTotal) {
  EnetServerOptions o;
  o.port = 0;
  o.maxPeers = 16;
  o.guard.peerWaitingBytes = kMaxMessageBytes;
  o.guard.waitingBytesTotal = 3 * kMaxMessageBytes;
  // The relay's own byte budget is not what this looks at.
  o.relay.bytesPerSecond = 1e9;
  o.relay.byteBurst = 1e9;
  EnetRelayServer server;
  std::string error;
  ASSERT_TRUE(server.Start(o, &error)) << error;

  constexpr int kPeers = 6, kEach = 3;
  const size_t kSize = kMaxMessageBytes - 64;
  ENetHost* clients = enet_host_create(nullptr, kPeers, 2, 0, 0);
  ASSERT_NE(clients, nullptr);
  clients->maximumPacketSize = kMaxMessageBytes + 64;
  ENetAddress to{};
  enet_address_set_host_ip(&to, "127.0.0.1");
  to.port = server.port();
  std::vector<ENetPeer*> peers;
  for (int i = 0; i < kPeers; ++i) peers.push_back(enet_host_connect(clients, &to, 2, 0));

  // A well-formed call with one bytes argument, so the relay counts it as received.
  Bytes call;
  EncodeSendRpc(RemoteTarget::Others, 1, "SyncPhoto", {RpcArg(Bytes(kSize - 40, 7))}, call);
  Bytes hello = EncodeClient(msg::Hello{});

  int connected = 0;
  auto end = Clock::now() + std::chrono::seconds(60);
  uint64_t expected = static_cast<uint64_t>(kPeers) * (1 + kEach);
  while (server.relay().stats().received < expected && Clock::now() < end) {
    ENetEvent ev;
    while (enet_host_service(clients, &ev, 0) > 0) {
      if (ev.type == ENET_EVENT_TYPE_CONNECT) {
        ++connected;
        enet_peer_send(ev.peer, 0, enet_packet_create(hello.data(), hello.size(), ENET_PACKET_FLAG_RELIABLE));
        for (int k = 0; k < kEach; ++k)
          enet_peer_send(ev.peer, 0, enet_packet_create(call.data(), call.size(), ENET_PACKET_FLAG_RELIABLE));
      }
      if (ev.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(ev.packet);
    }
    enet_host_flush(clients);
    server.Service(1);
  }
  EXPECT_EQ(connected, kPeers);
  EXPECT_EQ(server.relay().stats().received, expected) << "every message arrives in the end";
  const auto& g = server.guardStats();
  EXPECT_GT(g.deferredFragments, 0u) << "the load went past the total";
  // One datagram past the total at most: the peer it came from can add up to its own bound and a packet.
  EXPECT_LE(g.peakWaitingBytes, o.guard.waitingBytesTotal + o.guard.peerWaitingBytes + kMaxMessageBytes + 64);
  enet_host_destroy(clients);
  server.Stop();
}

}  // namespace
}  // namespace sv::net
