#include <gtest/gtest.h>

#include "NetTestSupport.h"

namespace sv::test {
namespace {

using net::RemoteTarget;

class Rpc : public ::testing::Test {
 protected:
  std::shared_ptr<TempContent> content = NetContent();

  // The team hub object (view 1) of member i, after every member loaded the lobby.
  static CallProbe& Hub(TeamFixture& t, int i) { return *FindNamed<CallProbe>(t.app(i), "TeamHub"); }
  static net::NetworkView& HubView(TeamFixture& t, int i) {
    return *FindNamed<net::NetworkView>(t.app(i), "TeamHub");
  }
  static void Load(TeamFixture& t) {
    ASSERT_TRUE(t.LoadSceneAll("Lobby"));
    for (int i = 0; i < t.size(); ++i) ASSERT_NE(FindNamed<CallProbe>(t.app(i), "TeamHub"), nullptr);
  }
};

TEST_F(Rpc, TargetsAndWhenTheSenderRunsItsOwnCall) {
  TeamFixture team(NetOptions(content, 3));
  Load(team);
  // All: on the sender at once, inside the call.
  HubView(team, 1).RPC("SyncInt", RemoteTarget::All, 10);
  EXPECT_EQ(Hub(team, 1).ints, std::vector<int32_t>{10});
  EXPECT_TRUE(Hub(team, 0).ints.empty());
  // Others: never on the sender.
  HubView(team, 1).RPC("SyncInt", RemoteTarget::Others, 20);
  // MasterClient from the master: here at once. From another member: on the master only.
  HubView(team, 0).RPC("SyncInt", RemoteTarget::MasterClient, 30);
  EXPECT_EQ(Hub(team, 0).ints, std::vector<int32_t>{30});
  HubView(team, 2).RPC("SyncInt", RemoteTarget::MasterClient, 40);
  EXPECT_TRUE(Hub(team, 2).ints.empty());
  team.StepAll(2);
  EXPECT_EQ(Hub(team, 0).ints, (std::vector<int32_t>{30, 10, 20, 40}));
  EXPECT_EQ(Hub(team, 1).ints, (std::vector<int32_t>{10}));
  EXPECT_EQ(Hub(team, 2).ints, (std::vector<int32_t>{10, 20}));
  EXPECT_EQ(Hub(team, 0).intSenders, (std::vector<int32_t>{1, 2, 2, 3}));
}

TEST_F(Rpc, OneSendersCallsArriveInOrderThroughJitterAndLoss) {
  auto o = NetOptions(content, 3);
  o.hub.delay = 0.02;
  o.hub.jitter = 0.08;
  o.hub.loss = 0.3;
  o.hub.seed = 7;
  TeamFixture team(o);
  Load(team);
  // Two senders interleave; each member must see each sender's numbers rising with none missing.
  for (int i = 0; i < 200; ++i) {
    HubView(team, 1).RPC("SyncInt", RemoteTarget::Others, i);
    HubView(team, 2).RPC("SyncInt", RemoteTarget::All, 1000 + i);
    if (i % 7 == 0) team.StepAll();
  }
  team.RunFor(1.0);
  for (int m = 0; m < 3; ++m) {
    std::map<int32_t, std::vector<int32_t>> bySender;
    auto& p = Hub(team, m);
    for (size_t k = 0; k < p.ints.size(); ++k) bySender[p.intSenders[k]].push_back(p.ints[k]);
    for (int sender : {2, 3}) {
      if (sender == m + 1 && sender == 2) continue;  // Others: not on the sender
      auto& got = bySender[sender];
      ASSERT_EQ(got.size(), 200u) << "member " << m << " from actor " << sender;
      for (int i = 0; i < 200; ++i) ASSERT_EQ(got[i], (sender == 2 ? 0 : 1000) + i) << "member " << m;
    }
  }
}

TEST_F(Rpc, EveryArgumentTypeArrivesAsSent) {
  TeamFixture team(NetOptions(content, 2));
  Load(team);
  net::Bytes jpegish{0xFF, 0xD8, 0x10, 0x00, 0xFF, 0xD9};
  HubView(team, 0).RPC("SyncEvery", RemoteTarget::All, true, -5, 2.5f, "Are you angry?", Vector3{1, -2, 3},
                       jpegish);
  team.StepAll();
  std::string expect =
      "SyncEvery(1,-5,2.500000,Are you angry?,(1.000000,-2.000000,3.000000),255.216.16.0.255.217.)";
  EXPECT_EQ(Hub(team, 0).calls, std::vector<std::string>{expect});
  EXPECT_EQ(Hub(team, 1).calls, std::vector<std::string>{expect});
}

TEST_F(Rpc, DisallowedSendersAndMalformedCallsAreDroppedAndLogged) {
  TeamFixture team(NetOptions(content, 3));
  Load(team);
  // Member 1 spawns a box it owns; the lobby's team hub is a scene view, owned by the master (member 0).
  GameObject* box = team.client(1).Instantiate("Prefabs/NetBox", {}, Quaternion::Identity());
  ASSERT_NE(box, nullptr);
  team.StepAll();
  int32_t boxId = box->GetComponent<net::NetworkView>()->viewId;

  struct Case {
    const char* name;
    int from;
    int32_t view;
    std::string call;
    std::vector<net::RpcArg> args;
    bool accepted;
    const char* logFragment;  // on the receiving member, when dropped
  };
  std::vector<Case> cases = {
      {"master-only call from a guest", 2, 1, "SyncMaster", {}, false, "only the master client may send it"},
      {"master-only call from the master", 0, 1, "SyncMaster", {}, true, ""},
      {"owner-only call from a stranger",
       2,
       boxId,
       "SyncOwner",
       {},
       false,
       "only the view's owner may send it"},
      {"owner-only call from the owner", 1, boxId, "SyncOwner", {}, true, ""},
      {"owner of a scene view is the master", 0, 1, "SyncOwner", {}, true, ""},
      {"leader-only call from a guest", 1, 1, "SyncLeader", {}, false, "only the team's leader may send it"},
      {"too few arguments", 1, 1, "SyncInt", {}, false, "expected (int), got ()"},
      {"wrong type", 1, 1, "SyncInt", {net::RpcArg(std::string("3"))}, false, "expected (int), got (text)"},
      {"too many arguments",
       1,
       1,
       "SyncInt",
       {net::RpcArg(int32_t{1}), net::RpcArg(true)},
       false,
       "expected (int), got (int, bool)"},
      {"a call nobody declares", 1, 1, "SyncNothing", {}, false, "no component there declares it"},
  };
  for (auto& c : cases) {
    net::NetworkView* v = team.client(c.from).FindView(c.view);
    ASSERT_NE(v, nullptr) << c.name;
    int at = c.from == 0 ? 1 : 0;  // a member that receives the call
    net::NetworkView* target = team.client(at).FindView(c.view);
    auto* probe = target->GetComponent<CallProbe>();
    size_t before = probe->calls.size();
    int logBefore = team.log(at).Count(c.logFragment);
    v->SendRpc(c.call, RemoteTarget::Others, c.args);
    team.StepAll();
    if (c.accepted) {
      EXPECT_EQ(probe->calls.size(), before + 1) << c.name;
    } else {
      EXPECT_EQ(probe->calls.size(), before) << c.name;
      EXPECT_EQ(team.log(at).Count(c.logFragment), logBefore + 1) << c.name;
    }
  }
  // A call naming a view nobody has is ignored without harm.
  net::NetworkView& hub2 = HubView(team, 2);
  hub2.viewId = 777;
  hub2.RPC("SyncInt", RemoteTarget::Others, 1);
  hub2.viewId = 1;
  team.StepAll();
  EXPECT_TRUE(team.log(0).Contains("unknown view 777 ignored"));
  // The relay passed every one of these: only the receivers know the declarations.
  EXPECT_EQ(team.hub().relay().stats().TotalDropped(), 0u);
}

TEST_F(Rpc, DeliveryWaitsForAPendingSceneSwitch) {
  auto o = NetOptions(content, 2);
  o.hub.delay = 0.05;  // both calls arrive in one batch
  TeamFixture team(o);
  ASSERT_TRUE(team.LoadSceneAll("Lobby"));
  Hub(team, 1).loadOnCall = "Level";
  Hub(team, 0).loadOnCall = "Level";
  // The level change, then a call for view 5000, which both scenes have: it must reach the new scene's.
  HubView(team, 0).RPC("SyncLoad", RemoteTarget::All);
  team.client(0).FindView(5000)->RPC("SyncInt", RemoteTarget::Others, 99);
  auto* oldThing = FindNamed<CallProbe>(team.app(1), "Thing");
  team.RunFor(0.2);
  EXPECT_EQ(team.app(1).scene().name(), "Level");
  auto* newThing = FindNamed<CallProbe>(team.app(1), "Thing");
  ASSERT_NE(newThing, nullptr);
  EXPECT_NE(newThing, oldThing);
  EXPECT_EQ(newThing->ints, std::vector<int32_t>{99});
}

// Every kind of bound, at and past its edges; and a bound that does not fit its argument is a fault of
// the declaration, refused where it is made.
struct Bounded : net::RpcReceiver {
  std::vector<int32_t> list{1, 2, 3};
  void DeclareRpcs(net::RpcTable&) override {}
  void Call(int32_t, int32_t, int32_t, float, std::string_view, net::Bytes, int32_t) {}
  void IntOnly(int32_t) {}
};

TEST(RpcRanges, EachBoundAcceptsItsEdgesAndRefusesPastThemNamingTheArgument) {
  Bounded b;
  net::RpcTable table(b);
  using R = net::ArgRange;
  table.Add("Call", &Bounded::Call, net::Sender::Any,
            {R::Int("level", 0, 100), R::Index("slot", [&] { return static_cast<int32_t>(b.list.size()); }),
             R::ViewId("view"), R::Float("speed", 0.f, 2.5f), R::Text("phrase", 4), R::Bytes("photo", 3)});
  const net::RpcTable::Entry& e = *table.Find("Call");
  auto check = [&](int32_t level, int32_t slot, int32_t view, float speed, std::string text,
                   net::Bytes bytes) {
    return net::RpcTable::CheckRanges(e, net::MakeArgs(level, slot, view, speed, text, bytes, -7));
  };
  EXPECT_EQ(check(0, 0, 1, 0.f, "", {}), "");
  EXPECT_EQ(check(100, 2, net::kMaxSceneViewId, 2.5f, "abcd", {1, 2, 3}), "");
  EXPECT_EQ(check(5, 1, 3 * net::kViewIdsPerActor + 7, 1.f, "a", {}), "") << "a spawned view id";
  struct Case {
    std::string got;
    const char* expect;
  } cases[] = {
      {check(101, 0, 1, 0.f, "", {}), "level 101 is outside 0..100"},
      {check(-1, 0, 1, 0.f, "", {}), "level -1 is outside 0..100"},
      {check(0, 3, 1, 0.f, "", {}), "slot 3 is not an index into this member's list of 3"},
      {check(0, -1, 1, 0.f, "", {}), "slot -1 is not an index"},
      {check(0, 0, 0, 0.f, "", {}), "view 0 is not a view id"},
      {check(0, 0, 3 * net::kViewIdsPerActor, 0.f, "", {}), "view 300000 is not a view id"},
      {check(0, 0, -5, 0.f, "", {}), "view -5 is not a view id"},
      {check(0, 0, 1, 2.6f, "", {}), "speed 2.6"},
      {check(0, 0, 1, -0.5f, "", {}), "speed -0.5 is outside 0..2.5"},
      {check(0, 0, 1, 0.f, "abcde", {}), "phrase of 5 bytes is longer than 4"},
      {check(0, 0, 1, 0.f, "", {1, 2, 3, 4}), "photo of 4 bytes is larger than 3"},
  };
  for (auto& c : cases) EXPECT_EQ(c.got.rfind(c.expect, 0), 0u) << c.got << " / " << c.expect;
  // The list's length is read when the call arrives.
  b.list.push_back(4);
  EXPECT_EQ(check(0, 3, 1, 0.f, "", {}), "");

  EXPECT_THROW(table.Add("IntOnly", &Bounded::IntOnly, net::Sender::Any, {R::Text("name", 3)}),
               std::logic_error);
  EXPECT_THROW(
      table.Add("IntOnly", &Bounded::IntOnly, net::Sender::Any, {R::Int("a", 0, 1), R::Int("b", 0, 1)}),
      std::logic_error);
  table.Add("IntOnly", &Bounded::IntOnly, net::Sender::Any, {R::Free("any")});
  EXPECT_EQ(net::RpcTable::CheckRanges(*table.Find("IntOnly"), net::MakeArgs(-99)), "");
}

}  // namespace
}  // namespace sv::test
