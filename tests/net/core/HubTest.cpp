/*
 * Checks how the hub imitates a network link (delay, jitter, loss and a cut connection) on a clock
 * the tests advance by hand. Messages are encoded by an endpoint's Send, pass through its
 * transport to the hub's relay, and are decoded into a Recorder when the receiving endpoint is
 * polled. Start has to run first: it puts both fixture endpoints into one team and then empties
 * their records, so each test counts only its own traffic.
 */
#include "net/core/Hub.h"

#include <gtest/gtest.h>

#include <functional>

namespace sv::net {
namespace {

// Records what one endpoint receives, decoded.
struct Recorder : TransportSink {
  bool connected = false;
  std::vector<std::string> disconnects;
  std::vector<RelayMessage> got;
  void OnConnected() override { connected = true; }
  void OnDisconnected(const std::string& why) override { disconnects.push_back(why); }
  void OnPacket(std::span<const uint8_t> p) override {
    RelayMessage m;
    std::string error;
    ASSERT_TRUE(Decode(p, m, error)) << error;
    got.push_back(m);
  }
  // Copies the matches in arrival order and leaves `got` as it is, so repeated calls count
  // everything since the last clear.
  template <class T>
  std::vector<T> All() const {
    std::vector<T> out;
    for (auto& m : got)
      if (auto* x = std::get_if<T>(&m)) out.push_back(*x);
    return out;
  }
};

// `t` must come from Hub::Connect before Poll or Send, as both dereference it.
struct Endpoint {
  std::unique_ptr<ClientTransport> t;
  Recorder r;
  void Poll(double now) { t->Poll(now, r); }
  void Send(const ClientMessage& m, bool reliable = true) {
    Bytes b;
    Encode(m, b);
    t->Send(b, reliable);
  }
};

// Two endpoints in one team, polled on one clock.
class HubTest : public ::testing::Test {
 protected:
  void Start(HubSettings s) {
    hub = std::make_unique<Hub>(s);
    a.t = hub->Connect();
    b.t = hub->Connect();
    // Gives each setup step at most 100 polls of 0.01, one second of hub time, so the delays a
    // test configures have to fit in that.
    auto until = [&](const std::function<bool()>& done) {
      for (int i = 0; i < 100 && !done(); ++i) PollBoth();
      return done();
    };
    ASSERT_TRUE(until([&] { return a.r.connected && b.r.connected; }));
    a.Send(msg::Hello{});
    b.Send(msg::Hello{});
    a.Send(msg::CreateTeam{"ABC12", true, true, 4, "A", {}});
    ASSERT_TRUE(until([&] { return !a.r.All<msg::TeamEntered>().empty(); }));
    b.Send(msg::JoinTeam{"ABC12", "B", {}});
    ASSERT_TRUE(until([&] { return !b.r.All<msg::TeamEntered>().empty(); }));
    ASSERT_TRUE(until([&] { return !a.r.All<msg::MemberEntered>().empty(); }));
    a.r.got.clear();
    b.r.got.clear();
  }
  void PollBoth(double dt = 0.01) {
    now += dt;
    a.Poll(now);
    b.Poll(now);
  }
  // Declared before the endpoints, so their transports are destroyed first.
  std::unique_ptr<Hub> hub;
  Endpoint a, b;
  double now = 0;
};

TEST_F(HubTest, DelayHoldsPacketsBackAndJitterNeverReordersReliableOnes) {
  HubSettings s;
  s.delay = 0.1;
  s.jitter = 0.05;
  Start(s);
  // The clock stands still during the sends, so all 50 calls share this send time and only jitter
  // could reorder them.
  double sentAt = now;
  for (int i = 0; i < 50; ++i) a.Send(msg::SendRpc{RemoteTarget::Others, 1, "Use", {RpcArg(int32_t{i})}});
  double firstAt = -1;
  for (int k = 0; k < 40; ++k) {
    PollBoth();
    if (firstAt < 0 && !b.r.got.empty()) firstAt = now;
  }
  EXPECT_GE(firstAt - sentAt, 0.1);
  // Delay plus full jitter, plus one 0.01 poll step and 0.001 for rounding.
  EXPECT_LE(firstAt - sentAt, 0.1 + 0.05 + 0.011);
  auto calls = b.r.All<msg::RpcCall>();
  ASSERT_EQ(calls.size(), 50u);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(std::get<int32_t>(calls[i].args[0]), i);
}

TEST_F(HubTest, LossDropsUnreliablePacketsAndDelaysReliableOnes) {
  HubSettings s;
  s.loss = 1.0;
  s.resendDelay = 0.2;
  Start(s);
  a.Send(msg::SpawnViews{{0, 100001, 1, "Prefabs/Player", {}, {}}});
  double sentAt = now;
  for (int i = 0; i < 10; ++i) a.Send(msg::PositionUpdate{100001, uint32_t(i), {}, {}}, false);
  double arrived = -1;
  // 40 polls cover 0.4 s, twice the resend delay, so a late position update would show up too.
  for (int k = 0; k < 40; ++k) {
    PollBoth();
    if (arrived < 0 && !b.r.All<msg::ViewsSpawned>().empty()) arrived = now;
  }
  EXPECT_GE(arrived - sentAt, 0.2);
  EXPECT_TRUE(b.r.All<msg::PositionSynced>().empty());
}

TEST_F(HubTest, ACutLinkGoesSilentThenTimesOutOnBothSides) {
  HubSettings s;
  s.cutTimeout = 0.3;
  s.relay.rejoinWindowSeconds = 0.5;
  Start(s);
  ASSERT_TRUE(hub->CutOff("ABC12", 2));
  EXPECT_FALSE(hub->CutOff("ABC12", 2));  // once
  b.Send(msg::SendRpc{RemoteTarget::Others, 1, "Use", {}});
  a.Send(msg::SendRpc{RemoteTarget::Others, 1, "Use", {}});
  // 0.25 s, still short of the 0.3 s cut timeout: silence, but nobody reported gone.
  for (int k = 0; k < 25; ++k) PollBoth();
  EXPECT_TRUE(a.r.All<msg::RpcCall>().empty());
  EXPECT_TRUE(b.r.All<msg::RpcCall>().empty());
  EXPECT_TRUE(a.r.All<msg::MemberLeft>().empty());
  // Now 0.35 s after the cut, past the timeout.
  for (int k = 0; k < 10; ++k) PollBoth();
  // First away, its slot kept for the rejoin window; then gone.
  EXPECT_EQ(a.r.All<msg::MemberAway>().size(), 1u);
  EXPECT_TRUE(a.r.All<msg::MemberLeft>().empty());
  ASSERT_EQ(b.r.disconnects.size(), 1u);
  EXPECT_EQ(hub->relay().PeerCount(), 1u);
  // Another 0.6 s outlasts the 0.5 s rejoin window.
  for (int k = 0; k < 60; ++k) PollBoth();
  EXPECT_EQ(a.r.All<msg::MemberLeft>().size(), 1u);
}

TEST_F(HubTest, ALateEndpointStartsAtTheHubsPresent) {
  HubSettings s;
  s.delay = 0.05;
  Start(s);
  for (int k = 0; k < 100; ++k) PollBoth();  // the hub is a second in
  // A third App starting now reports its own clock from 0.
  Endpoint c;
  c.t = hub->Connect();
  c.Poll(0);
  EXPECT_FALSE(c.r.connected);  // the delay applies to connecting too
  c.Poll(0.06);
  EXPECT_TRUE(c.r.connected);
  c.Send(msg::Hello{});
  // Hello went out at 0.06, so with a 0.05 delay nothing is due before 0.11.
  c.Poll(0.10);
  EXPECT_TRUE(c.r.All<msg::Welcome>().empty());
  c.Poll(0.12);
  EXPECT_EQ(c.r.All<msg::Welcome>().size(), 1u);
}

}  // namespace
}  // namespace sv::net
