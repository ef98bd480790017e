// The relay server's ENet host under hostile traffic, in process: what unfinished packets may hold.
#include <enet/enet.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "net/core/RelayService.h"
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

// A raw client of the relay: one ENet peer, its decoded messages and how it was disconnected.
class RawClient {
 public:
  explicit RawClient(uint16_t port) {
    host_ = enet_host_create(nullptr, 1, 2, 0, 0);
    ENetAddress to{};
    enet_address_set_host_ip(&to, "127.0.0.1");
    to.port = port;
    peer_ = enet_host_connect(host_, &to, 2, 0);
  }
  ~RawClient() { enet_host_destroy(host_); }
  template <class M>
  void Send(const M& m) {
    Bytes b = EncodeClient(m);
    enet_peer_send(peer_, 0, enet_packet_create(b.data(), b.size(), ENET_PACKET_FLAG_RELIABLE));
    enet_host_flush(host_);
  }
  // Pumps until a message of type M arrives (true) or the link ends or time runs out (false).
  template <class M>
  bool Await(M& out, double seconds = 10) {
    auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < end && !disconnected) {
      for (size_t i = 0; i < inbox_.size(); ++i)
        if (auto* m = std::get_if<M>(&inbox_[i])) {
          out = *m;
          inbox_.erase(inbox_.begin() + static_cast<long>(i));
          return true;
        }
      Pump();
    }
    return false;
  }
  bool AwaitDisconnect(double seconds) {
    auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < end && !disconnected) Pump();
    return disconnected;
  }
  bool Greet() {
    auto end = Clock::now() + std::chrono::seconds(10);
    while (!connected_ && !disconnected && Clock::now() < end) Pump();
    msg::Welcome w;
    Send(msg::Hello{});
    return connected_ && Await(w);
  }
  bool disconnected = false;
  uint32_t disconnectData = 0;

 private:
  void Pump() {
    ENetEvent ev;
    while (enet_host_service(host_, &ev, 2) > 0) {
      if (ev.type == ENET_EVENT_TYPE_RECEIVE) {
        RelayMessage m;
        std::string error;
        if (Decode({ev.packet->data, ev.packet->dataLength}, m, error)) inbox_.push_back(std::move(m));
        enet_packet_destroy(ev.packet);
      } else if (ev.type == ENET_EVENT_TYPE_DISCONNECT) {
        disconnected = true;
        disconnectData = ev.data;
        return;
      } else if (ev.type == ENET_EVENT_TYPE_CONNECT) {
        connected_ = true;
      }
    }
  }
  ENetHost* host_ = nullptr;
  ENetPeer* peer_ = nullptr;
  bool connected_ = false;
  std::vector<RelayMessage> inbox_;
};

// A sharded relay in this process: the front on the test's thread, shards on their own.
struct ShardedRelay {
  RelayService service;
  std::atomic<bool> stop{false};
  std::thread front;
  explicit ShardedRelay(int shards, uint32_t peerTimeoutMs = 5000) {
    RelayServiceOptions o;
    o.server.port = 0;
    o.server.peerTimeoutMs = peerTimeoutMs;
    o.server.maxPeers = 64;
    o.server.redirectGraceMs = 300;
    o.shards = shards;
    std::string error;
    EXPECT_TRUE(service.Start(o, &error)) << error;
    front = std::thread([this] {
      while (!stop) service.Service(2);
    });
  }
  ~ShardedRelay() {
    stop = true;
    front.join();
    service.Stop();
  }
};

TEST(Shards, TeamsAreSpreadAndEachClientIsSentToItsTeamsShard) {
  ShardedRelay relay(2);
  auto shards = relay.service.shardPorts();
  ASSERT_EQ(shards.size(), 2u);
  // Two creates through the front land on different shards.
  std::vector<uint16_t> placed;
  for (const char* name : {"SHA01", "SHA02"}) {
    RawClient c(relay.service.port());
    ASSERT_TRUE(c.Greet());
    c.Send(msg::CreateTeam{name, true, true, 4, "Host", {}});
    msg::Redirect r;
    ASSERT_TRUE(c.Await(r)) << name;
    EXPECT_EQ(r.request, TeamRequest::Create);
    EXPECT_EQ(r.team, name);
    EXPECT_EQ(r.host, "127.0.0.1");
    placed.push_back(r.port);
    // Following it: the shard makes the team.
    RawClient s(r.port);
    ASSERT_TRUE(s.Greet());
    s.Send(msg::CreateTeam{name, true, true, 4, "Host", {}});
    msg::TeamEntered e;
    ASSERT_TRUE(s.Await(e)) << name;
    EXPECT_TRUE(e.created);
    // Straight to the other shard with a join: sent to the team's shard; nothing joins here.
    uint16_t other = r.port == shards[0] ? shards[1] : shards[0];
    RawClient stray(other);
    ASSERT_TRUE(stray.Greet());
    stray.Send(msg::JoinTeam{name, "Stray", {}});
    msg::Redirect back;
    ASSERT_TRUE(stray.Await(back));
    EXPECT_EQ(back.port, r.port);
    stray.Send(msg::JoinTeam{"NOSUCH", "Stray", {}});
    msg::TeamRequestFailed f;
    ASSERT_TRUE(stray.Await(f));
    EXPECT_EQ(f.code, ErrorCode::TeamNotFound);
  }
  EXPECT_NE(placed[0], placed[1]);
}

// The front holds no teams, so a build's vocabulary is judged where the team lives: a join sent on to the
// shard is refused there when it brings another vocabulary, and let in with the team's.
TEST(Shards, TheTeamsShardChecksTheJoinersVocabulary) {
  ShardedRelay relay(2);
  constexpr uint64_t kTeamBuild = 0x5EED, kOtherBuild = 0x5EEE;
  RawClient c(relay.service.port());
  ASSERT_TRUE(c.Greet());
  c.Send(msg::CreateTeam{"VOC01", true, true, 4, "Host", {}, kTeamBuild});
  msg::Redirect r;
  ASSERT_TRUE(c.Await(r));
  RawClient host(r.port);
  ASSERT_TRUE(host.Greet());
  host.Send(msg::CreateTeam{"VOC01", true, true, 4, "Host", {}, kTeamBuild});
  msg::TeamEntered e;
  ASSERT_TRUE(host.Await(e));

  for (uint64_t build : {kOtherBuild, kTeamBuild}) {
    RawClient j(relay.service.port());
    ASSERT_TRUE(j.Greet());
    j.Send(msg::JoinTeam{"VOC01", "Joiner", {}, build});
    msg::Redirect to;
    ASSERT_TRUE(j.Await(to)) << build;
    EXPECT_EQ(to.port, r.port);
    RawClient there(to.port);
    ASSERT_TRUE(there.Greet());
    there.Send(msg::JoinTeam{to.team, "Joiner", {}, build});
    if (build == kOtherBuild) {
      msg::TeamRequestFailed f;
      ASSERT_TRUE(there.Await(f));
      EXPECT_EQ(f.code, ErrorCode::OtherVersion);
      EXPECT_EQ(f.message, kOtherVersionMessage);
    } else {
      msg::TeamEntered in;
      ASSERT_TRUE(there.Await(in));
      EXPECT_EQ(in.members.size(), 2u);
    }
  }
}

// Two clients make the same team at once through the front: both are sent to one shard, which answers
// them in order, so the one told "exists" can join at once (as the headless runner's members do).
TEST(Shards, TwoCreatesOfOneNameMeetOnOneShard) {
  ShardedRelay relay(2);
  RawClient a(relay.service.port()), b(relay.service.port());
  ASSERT_TRUE(a.Greet());
  ASSERT_TRUE(b.Greet());
  a.Send(msg::CreateTeam{"TWO01", true, true, 4, "A", {}});
  b.Send(msg::CreateTeam{"TWO01", true, true, 4, "B", {}});
  msg::Redirect ra, rb;
  ASSERT_TRUE(a.Await(ra));
  ASSERT_TRUE(b.Await(rb));
  EXPECT_EQ(ra.port, rb.port);
  RawClient sb(rb.port), sa(ra.port);
  ASSERT_TRUE(sb.Greet());
  ASSERT_TRUE(sa.Greet());
  sb.Send(msg::CreateTeam{"TWO01", true, true, 4, "B", {}});
  msg::TeamEntered made;
  ASSERT_TRUE(sb.Await(made));
  sa.Send(msg::CreateTeam{"TWO01", true, true, 4, "A", {}});
  msg::TeamRequestFailed exists;
  ASSERT_TRUE(sa.Await(exists));
  EXPECT_EQ(exists.code, ErrorCode::TeamExists);
  sa.Send(msg::JoinTeam{"TWO01", "A", {}});
  msg::TeamEntered joined;
  ASSERT_TRUE(sa.Await(joined));
  EXPECT_EQ(joined.localActor, 2);
}

TEST(Shards, AClientThatNeverFollowsItsRedirectIsCutOffWithACode) {
  ShardedRelay relay(2);
  RawClient c(relay.service.port());
  ASSERT_TRUE(c.Greet());
  c.Send(msg::JoinRandomTeam{"Idle", {}});
  msg::TeamRequestFailed none;
  ASSERT_TRUE(c.Await(none));  // no team yet: no redirect, and no reason to cut it off
  EXPECT_EQ(none.code, ErrorCode::NoOpenTeam);
  c.Send(msg::CreateTeam{"IDL01", true, true, 4, "Idle", {}});
  msg::Redirect r;
  ASSERT_TRUE(c.Await(r));
  EXPECT_TRUE(c.AwaitDisconnect(10));
  EXPECT_EQ(c.disconnectData, DisconnectCode::RedirectNotFollowed);
  // The name it reserved is not lost: the next client to ask is sent where it was reserved, and makes it.
  RawClient d(relay.service.port());
  ASSERT_TRUE(d.Greet());
  d.Send(msg::CreateTeam{"IDL01", true, true, 4, "Next", {}});
  msg::Redirect r2;
  ASSERT_TRUE(d.Await(r2));
  EXPECT_EQ(r2.port, r.port);
  RawClient s(r2.port);
  ASSERT_TRUE(s.Greet());
  s.Send(msg::CreateTeam{"IDL01", true, true, 4, "Next", {}});
  msg::TeamEntered e;
  EXPECT_TRUE(s.Await(e));
}

// Over ENet: a rejoin that arrives while the relay still holds the member's old link (the member saw it
// die first) takes the slot over and the relay ends the old link; a place given up from a link of its own
// is freed at once, and the relay ends that link too, so the client need not wait for a time-out.
TEST(EnetServer, ARejoinTakesTheSlotFromALinkStillUpAndAGivenUpPlaceIsFreedAtOnce) {
  ShardedRelay relay(0, 60'000);  // no link here times out during the test
  const uint16_t port = relay.service.port();
  RawClient a(port);
  ASSERT_TRUE(a.Greet());
  a.Send(msg::CreateTeam{"TKO01", true, true, 4, "Ann", {}});
  msg::TeamEntered ea;
  ASSERT_TRUE(a.Await(ea));
  RawClient b(port);
  ASSERT_TRUE(b.Greet());
  b.Send(msg::JoinTeam{"TKO01", "Bob", {}});
  msg::TeamEntered eb;
  ASSERT_TRUE(b.Await(eb));
  msg::MemberEntered entered;
  ASSERT_TRUE(a.Await(entered));

  // From here `b` is not serviced: its side has given it up, the relay has not.
  RawClient b2(port);
  ASSERT_TRUE(b2.Greet());
  b2.Send(msg::RejoinTeam{"TKO01", eb.rejoinToken, 0});
  msg::TeamEntered back;
  ASSERT_TRUE(b2.Await(back));
  EXPECT_TRUE(back.rejoined);
  EXPECT_EQ(back.localActor, eb.localActor);
  msg::MemberBack seen;
  ASSERT_TRUE(a.Await(seen));
  EXPECT_EQ(seen.member.actor, eb.localActor);
  EXPECT_TRUE(b.AwaitDisconnect(10)) << "the old link is ended";

  // After another drop the member chooses to leave: its place goes now, from a link that says only that.
  RawClient parting(port);
  ASSERT_TRUE(parting.Greet());
  parting.Send(msg::GiveUpPlace{"TKO01", back.rejoinToken});
  msg::MemberLeft left;
  ASSERT_TRUE(a.Await(left));
  EXPECT_EQ(left.actor, eb.localActor);
  EXPECT_TRUE(parting.AwaitDisconnect(10)) << "the relay ends the parting link";
  EXPECT_TRUE(b2.AwaitDisconnect(10)) << "the link it gave up from the other side is ended too";
  msg::MemberAway away;
  EXPECT_FALSE(a.Await(away, 0.1)) << "the others never saw it away";
}

}  // namespace
}  // namespace sv::net
