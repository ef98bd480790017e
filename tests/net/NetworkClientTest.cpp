#include "net/NetworkClient.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "NetTestSupport.h"
#include "net/core/Enet.h"

namespace sv::test {
namespace {

namespace ErrorCode = net::ErrorCode;

std::vector<int32_t> Actors(net::NetworkClient& c) {
  std::vector<int32_t> out;
  for (auto& m : c.Members()) out.push_back(m.actorNumber);
  return out;
}

TEST(Teams, MembersShareOneListWithActorNumbersNicknamesAndEarlyProperties) {
  auto content = NetContent();
  auto o = NetOptions(content, 3);
  // Set before any connection, as the game's save manager does at start-up.
  o.prepareApp = [](App& a, int i) {
    RegisterTestComponents(a);
    auto& c = a.Service<net::NetworkClient>();
    c.SetNickName("Hunter" + std::to_string(i));
    c.SetProperties({{"SkinID", int32_t(10 + i)}, {"PlayerSex", std::string(i % 2 ? "Female" : "Male")}});
  };
  TeamFixture team(o);
  for (int i = 0; i < 3; ++i) {
    auto& c = team.client(i);
    EXPECT_EQ(Actors(c), (std::vector<int32_t>{1, 2, 3})) << "member " << i;
    EXPECT_EQ(c.LocalActorNumber(), i + 1);
    EXPECT_EQ(c.IsLeader(), i == 0);
    EXPECT_EQ(c.IsMasterClient(), i == 0);
    EXPECT_EQ(c.MasterClientActorNumber(), 1);
    for (int k = 0; k < 3; ++k) {
      const net::Member* m = c.FindMember(k + 1);
      ASSERT_NE(m, nullptr);
      EXPECT_EQ(m->nickName, "Hunter" + std::to_string(k));
      EXPECT_EQ(m->GetInt("SkinID"), 10 + k);
      EXPECT_EQ(m->GetText("PlayerSex"), k % 2 ? "Female" : "Male");
      EXPECT_EQ(m->isLocal, k == i);
    }
  }
  // A later change reaches everyone with an event naming what changed.
  std::vector<std::string> seen;
  team.client(0).onMemberPropertiesChanged.AddListener(
      [&](const net::Member& m, const net::Properties& changed) {
        seen.push_back(m.nickName + ":" + std::to_string(changed.size()));
      });
  team.client(2).SetProperties({{"IsInGame", true}});
  team.StepAll(2);
  EXPECT_EQ(seen, std::vector<std::string>{"Hunter2:1"});
  EXPECT_TRUE(team.client(1).FindMember(3)->GetBool("IsInGame"));
  // Reads of the wrong type fall back.
  EXPECT_EQ(team.client(1).FindMember(3)->GetInt("IsInGame", -1), -1);

  // A later joiner sees everything as it stands.
  int late = team.AddMember();
  EXPECT_EQ(Actors(team.client(late)), (std::vector<int32_t>{1, 2, 3, 4}));
  EXPECT_TRUE(team.client(late).FindMember(3)->GetBool("IsInGame"));
  EXPECT_EQ(team.client(0).FindMember(4)->nickName, "Hunter3");
}

TEST(Teams, FailuresCarryTheServiceCodes) {
  auto content = NetContent();
  auto o = NetOptions(content, 4);
  TeamFixture team(o);

  // A fifth member is refused.
  int fifth = team.AddMember(/*join=*/false);
  auto& c = team.client(fifth);
  std::vector<int16_t> joinCodes, createCodes, randomCodes;
  c.onJoinTeamFailed.AddListener([&](int16_t code, const std::string&) { joinCodes.push_back(code); });
  c.onCreateTeamFailed.AddListener([&](int16_t code, const std::string&) { createCodes.push_back(code); });
  c.onJoinRandomTeamFailed.AddListener(
      [&](int16_t code, const std::string&) { randomCodes.push_back(code); });
  ASSERT_TRUE(c.JoinTeam(team.teamName()));
  team.StepAll(2);
  EXPECT_EQ(joinCodes, std::vector<int16_t>{ErrorCode::TeamFull});
  EXPECT_FALSE(c.InTeam());

  // A team of that name exists.
  ASSERT_TRUE(c.CreateTeam(team.teamName()));
  team.StepAll(2);
  EXPECT_EQ(createCodes, std::vector<int16_t>{ErrorCode::TeamExists});

  // The only team is full, so no open visible team with room exists; then hidden, with room.
  ASSERT_TRUE(c.JoinRandomTeam());
  team.StepAll(2);
  team.client(3).LeaveTeam();
  team.client(0).SetTeamVisible(false);
  team.StepAll(2);
  ASSERT_TRUE(c.JoinRandomTeam());
  team.StepAll(2);
  EXPECT_EQ(randomCodes, (std::vector<int16_t>{ErrorCode::NoOpenTeam, ErrorCode::NoOpenTeam}));
  // Visible again: the random join lands in it.
  team.client(0).SetTeamVisible(true);
  team.StepAll(2);
  std::vector<std::string> joined;
  c.onTeamJoined.AddListener([&](const std::string& name) { joined.push_back(name); });
  ASSERT_TRUE(c.JoinRandomTeam());
  team.StepAll(2);
  EXPECT_EQ(joined, std::vector<std::string>{team.teamName()});
  EXPECT_EQ(c.LocalActorNumber(), 5);

  // Requests in the wrong state are refused on the spot, with the reason in the log.
  EXPECT_FALSE(c.JoinTeam("OTHER"));
  EXPECT_TRUE(team.log(fifth).Contains("already in team"));
}

TEST(Teams, MasterMovesWhenTheMasterLeavesAndTheLeaderStaysActorOne) {
  auto content = NetContent();
  TeamFixture team(NetOptions(content, 3));
  std::vector<int32_t> movedTo, leftSeen;
  team.client(2).onMasterClientChanged.AddListener(
      [&](const net::Member& m) { movedTo.push_back(m.actorNumber); });
  team.client(2).onMemberLeft.AddListener([&](const net::Member& m) { leftSeen.push_back(m.actorNumber); });
  int teamLeft = 0;
  team.client(0).onTeamLeft.AddListener([&] { ++teamLeft; });

  ASSERT_TRUE(team.client(0).LeaveTeam());
  EXPECT_EQ(teamLeft, 1);  // at once, inside the call
  EXPECT_FALSE(team.client(0).InTeam());
  team.StepAll(2);
  EXPECT_EQ(leftSeen, std::vector<int32_t>{1});
  EXPECT_EQ(movedTo, std::vector<int32_t>{2});
  EXPECT_TRUE(team.client(1).IsMasterClient());
  EXPECT_FALSE(team.client(1).IsLeader());  // the leader was actor 1, who is gone
  EXPECT_EQ(Actors(team.client(2)), (std::vector<int32_t>{2, 3}));

  // The one who left can enter a team again at once.
  ASSERT_TRUE(team.client(0).JoinTeam(team.teamName()));
  team.StepAll(2);
  EXPECT_EQ(team.client(0).LocalActorNumber(), 4);
  EXPECT_EQ(Actors(team.client(1)), (std::vector<int32_t>{2, 3, 4}));
}

// A member whose link drops comes back by itself into its own slot: the others see it away, then
// back, and its spawned objects return where they are on its device.
TEST(Teams, AMemberCutOffRejoinsInPlaceWithItsActorAndItsSpawns) {
  auto content = NetContent();
  auto o = NetOptions(content, 3);
  o.hub.cutTimeout = 0.5;
  o.hub.relay.rejoinWindowSeconds = 5;
  TeamFixture team(o);
  GameObject* box = team.client(1).Instantiate("Prefabs/NetBox", {1, 2, 3}, Quaternion::Identity());
  ASSERT_NE(box, nullptr);
  int32_t boxId = box->GetComponent<net::NetworkView>()->viewId;
  ASSERT_TRUE(team.StepUntil([&] { return team.client(0).FindView(boxId) != nullptr; }));
  std::vector<std::string> seen;
  for (auto* ev : {&team.client(0).onMemberAway, &team.client(0).onMemberBack})
    ev->AddListener([&, back = ev == &team.client(0).onMemberBack](const net::Member& m) {
      seen.push_back((back ? "back " : "away ") + std::to_string(m.actorNumber));
    });
  team.client(0).onMemberLeft.AddListener(
      [&](const net::Member& m) { seen.push_back("left " + std::to_string(m.actorNumber)); });
  int lost = 0, rejoined = 0, disconnected = 0;
  team.client(1).onConnectionLost.AddListener([&](const std::string&) { ++lost; });
  team.client(1).onTeamRejoined.AddListener([&](const std::string&) { ++rejoined; });
  team.client(1).onDisconnected.AddListener([&](const std::string&) { ++disconnected; });

  ASSERT_TRUE(team.CutOff(1));
  box->transform().SetPosition({4, 2, 3});  // it moves on its owner's device while the link is down
  ASSERT_TRUE(team.StepUntil([&] { return !seen.empty(); }));
  EXPECT_EQ(seen, std::vector<std::string>{"away 2"});
  EXPECT_EQ(team.client(0).FindView(boxId), nullptr) << "an away member's spawns go";
  EXPECT_TRUE(team.client(1).InTeam()) << "the rejoining member keeps its team";
  ASSERT_TRUE(team.StepUntil([&] { return rejoined == 1; }));
  EXPECT_EQ(lost, 1);
  EXPECT_EQ(disconnected, 0);
  EXPECT_EQ(team.client(1).LocalActorNumber(), 2);
  EXPECT_EQ(Actors(team.client(1)), (std::vector<int32_t>{1, 2, 3}));
  ASSERT_TRUE(
      team.StepUntil([&] { return team.client(0).FindView(boxId) && team.client(2).FindView(boxId); }));
  EXPECT_EQ(seen, (std::vector<std::string>{"away 2", "back 2"}));
  for (int i : {0, 2}) {
    EXPECT_FALSE(team.client(i).FindMember(2)->isAway);
    EXPECT_NEAR(team.client(i).FindView(boxId)->transform().position().x, 4, 1e-4) << "member " << i;
  }
  EXPECT_EQ(Actors(team.client(2)), (std::vector<int32_t>{1, 2, 3}));
}

// One member's links, whose loss that member can see before the relay does: after Lose(), its live link
// reports that it timed out while the relay still holds it. A lost link is kept, unserviced, until the
// test ends: closing it would tell the relay that the member leaves.
class EarlyLoss {
 public:
  explicit EarlyLoss(int member) : member_(member) {}
  std::unique_ptr<net::ClientTransport> Wrap(std::unique_ptr<net::ClientTransport> inner, int index) {
    if (index != member_ || !inner) return inner;
    auto link = std::make_unique<Link>(*this, std::move(inner));
    live_ = link.get();
    return link;
  }
  bool Lose() {
    if (!live_) return false;
    live_->lost = true;
    return true;
  }

 private:
  struct Link : net::ClientTransport {
    Link(EarlyLoss& o, std::unique_ptr<net::ClientTransport> t) : owner(o), inner(std::move(t)) {}
    ~Link() override {
      if (owner.live_ == this) owner.live_ = nullptr;
      if (lost) owner.kept_.push_back(std::move(inner));
    }
    void Send(std::span<const uint8_t> packet, bool reliable) override {
      if (!lost) inner->Send(packet, reliable);
    }
    void Poll(double now, net::TransportSink& sink) override {
      if (!lost) return inner->Poll(now, sink);
      if (!reported) {
        reported = true;
        sink.OnDisconnected("timed out");
      }
    }
    void Flush() override {
      if (!lost) inner->Flush();
    }
    void Close() override {
      if (!lost) inner->Close();
    }
    EarlyLoss& owner;
    std::unique_ptr<net::ClientTransport> inner;
    bool lost = false, reported = false;
  };
  int member_;
  Link* live_ = nullptr;
  std::vector<std::unique_ptr<net::ClientTransport>> kept_;
};

// A member that sees its link die before the relay does gets its slot back from the old link: the same
// actor, and the others, who never heard it was away, let go of what went with the old link (what its
// player held falls) and see its objects come back where they are on its device.
TEST(Teams, AMemberThatSeesItsLinkDieFirstIsTakenBackAndTheOthersNeverSeeItAway) {
  auto content = NetContent();
  EarlyLoss loss(1);
  auto o = NetOptions(content, 3);
  o.hub.relay.rejoinWindowSeconds = 2;
  o.wrapLink = [&](std::unique_ptr<net::ClientTransport> inner, int i) {
    return loss.Wrap(std::move(inner), i);
  };
  TeamFixture team(o);
  GameObject* box = team.client(1).Instantiate("Prefabs/NetBox", {1, 2, 3}, Quaternion::Identity());
  ASSERT_NE(box, nullptr);
  int32_t boxId = box->GetComponent<net::NetworkView>()->viewId;
  ASSERT_TRUE(team.StepUntil([&] { return team.client(0).FindView(boxId) != nullptr; }));
  std::vector<std::string> seen;
  net::NetworkClient& other = team.client(0);
  other.onMemberLeaving.AddListener(
      [&](const net::Member& m) { seen.push_back("leaving " + std::to_string(m.actorNumber)); });
  other.onMemberAway.AddListener(
      [&](const net::Member& m) { seen.push_back("away " + std::to_string(m.actorNumber)); });
  other.onMemberBack.AddListener(
      [&](const net::Member& m) { seen.push_back("back " + std::to_string(m.actorNumber)); });
  other.onMemberLeft.AddListener(
      [&](const net::Member& m) { seen.push_back("left " + std::to_string(m.actorNumber)); });
  int rejoined = 0, refused = 0;
  team.client(1).onTeamRejoined.AddListener([&](const std::string&) { ++rejoined; });
  team.client(1).onRejoinFailed.AddListener([&](int16_t, const std::string&) { ++refused; });

  ASSERT_TRUE(loss.Lose());
  box->transform().SetPosition({4, 2, 3});
  ASSERT_TRUE(team.StepUntil([&] { return rejoined + refused > 0; }));
  ASSERT_EQ(rejoined, 1) << "the rejoin was refused";
  EXPECT_EQ(team.client(1).LocalActorNumber(), 2);
  ASSERT_TRUE(
      team.StepUntil([&] { return team.client(0).FindView(boxId) && team.client(2).FindView(boxId); }));
  EXPECT_EQ(seen, (std::vector<std::string>{"leaving 2", "back 2"}));
  for (int i : {0, 2}) {
    EXPECT_FALSE(team.client(i).FindMember(2)->isAway);
    EXPECT_NEAR(team.client(i).FindView(boxId)->transform().position().x, 4, 1e-4) << "member " << i;
  }
  // Past the relay's window the old link has still not counted as a drop or a leave.
  team.RunFor(3);
  EXPECT_EQ(seen, (std::vector<std::string>{"leaving 2", "back 2"}));
  EXPECT_EQ(Actors(team.client(0)), (std::vector<int32_t>{1, 2, 3}));
  EXPECT_TRUE(team.client(1).InTeam());
}

// A member that does not come back within the window is gone, and its spot frees.
TEST(Teams, AMemberCutOffPastTheWindowIsGoneAndSeesTheConnectionLost) {
  auto content = NetContent();
  auto o = NetOptions(content, 3);
  o.hub.cutTimeout = 0.5;
  o.hub.relay.rejoinWindowSeconds = 1;
  o.prepareApp = [](App& a, int i) {
    RegisterTestComponents(a);
    if (i == 1) a.Service<net::NetworkClient>().settings().rejoinSeconds = 0;  // does not try
  };
  TeamFixture team(o);
  std::vector<int32_t> away, left;
  team.client(0).onMemberAway.AddListener([&](const net::Member& m) { away.push_back(m.actorNumber); });
  team.client(0).onMemberLeft.AddListener([&](const net::Member& m) { left.push_back(m.actorNumber); });
  std::vector<std::string> lost;
  team.client(1).onDisconnected.AddListener([&](const std::string& why) { lost.push_back(why); });

  ASSERT_TRUE(team.CutOff(1));
  team.RunFor(0.4);
  EXPECT_TRUE(away.empty());
  team.RunFor(0.2);
  EXPECT_EQ(away, std::vector<int32_t>{2});
  EXPECT_TRUE(left.empty());
  ASSERT_EQ(lost.size(), 1u);
  EXPECT_NE(lost[0].find("timed out"), std::string::npos) << lost[0];
  EXPECT_FALSE(team.client(1).InTeam());
  team.RunFor(1.0);
  EXPECT_EQ(left, std::vector<int32_t>{2});
  EXPECT_EQ(Actors(team.client(2)), (std::vector<int32_t>{1, 3}));
  int late = team.AddMember();
  EXPECT_EQ(team.client(late).LocalActorNumber(), 4);
}

// A client told to ask first waits after a drop: it tries nothing until Rejoin(), then gets its own slot
// back; DeclineRejoin() ends the team at once; an answer that never comes runs the rejoin's time out.
TEST(Teams, AClientThatAsksFirstRejoinsOnlyWhenToldAndGivesTheTeamUpWhenDeclined) {
  auto content = NetContent();
  auto o = NetOptions(content, 3);
  o.hub.cutTimeout = 0.5;
  o.hub.relay.rejoinWindowSeconds = 30;
  o.prepareApp = [](App& a, int i) {
    RegisterTestComponents(a);
    if (i > 0) a.Service<net::NetworkClient>().settings().askBeforeRejoin = true;
  };
  TeamFixture team(o);
  net::NetworkClient& asks = team.client(1);
  std::vector<std::string> events;
  asks.onTeamRejoined.AddListener([&](const std::string&) { events.push_back("rejoined"); });
  asks.onTeamLeft.AddListener([&] { events.push_back("left"); });
  asks.onRejoinFailed.AddListener(
      [&](int16_t code, const std::string&) { events.push_back("refused " + std::to_string(code)); });
  auto awayOn0 = [&](int32_t actor) {
    const net::Member* m = team.client(0).FindMember(actor);
    return m && m->isAway;
  };
  EXPECT_FALSE(asks.Rejoin()) << "nothing to rejoin while the link is up";

  ASSERT_TRUE(team.CutOff(1));
  ASSERT_TRUE(team.StepUntil([&] { return asks.AwaitingRejoinAnswer(); }));
  EXPECT_TRUE(asks.IsRejoining());
  EXPECT_TRUE(asks.InTeam());
  team.RunFor(3);  // a client that rejoined by itself would be back well within this
  EXPECT_TRUE(asks.AwaitingRejoinAnswer());
  EXPECT_TRUE(awayOn0(2));
  EXPECT_TRUE(events.empty());
  ASSERT_TRUE(asks.Rejoin());
  EXPECT_FALSE(asks.Rejoin()) << "one answer";
  ASSERT_TRUE(team.StepUntil([&] { return !events.empty(); }));
  EXPECT_EQ(events, std::vector<std::string>{"rejoined"});
  EXPECT_EQ(asks.LocalActorNumber(), 2);
  ASSERT_TRUE(team.StepUntil([&] { return !awayOn0(2); }));

  // Declined: the team ends here inside the call, and the others see the member leave once the relay
  // gives its slot up.
  events.clear();
  ASSERT_TRUE(team.CutOff(1));
  ASSERT_TRUE(team.StepUntil([&] { return asks.AwaitingRejoinAnswer(); }));
  asks.DeclineRejoin();
  EXPECT_EQ(events, std::vector<std::string>{"left"});
  EXPECT_FALSE(asks.InTeam());
  EXPECT_FALSE(asks.IsRejoining());
  EXPECT_FALSE(asks.IsConnected());
  // The place is given up: the others see the member leave now, not when the 30 s window runs out.
  ASSERT_TRUE(team.StepUntil([&] { return team.client(0).FindMember(2) == nullptr; }, 60 * 5));
  EXPECT_EQ(Actors(team.client(2)), (std::vector<int32_t>{1, 3}));
  net::Relay::TeamInfo info;
  ASSERT_TRUE(team.hub().relay().FindTeam(team.teamName(), info));
  EXPECT_EQ(info.actors, (std::vector<int32_t>{1, 3}));
  team.RunFor(2);
  EXPECT_EQ(events, std::vector<std::string>{"left"}) << "nothing more once declined";
  EXPECT_FALSE(asks.IsConnected()) << "giving the place up is no connection of the game's";

  // Not answered: the rejoin's time runs out as if the client had tried all along.
  net::NetworkClient& waits = team.client(2);
  waits.settings().rejoinSeconds = 2;
  std::vector<int16_t> refused;
  waits.onRejoinFailed.AddListener([&](int16_t code, const std::string&) { refused.push_back(code); });
  ASSERT_TRUE(team.CutOff(2));
  ASSERT_TRUE(team.StepUntil([&] { return waits.AwaitingRejoinAnswer(); }));
  ASSERT_TRUE(team.StepUntil([&] { return !refused.empty(); }, 60 * 4));
  EXPECT_EQ(refused, std::vector<int16_t>{ErrorCode::TeamServerUnreachable});
  EXPECT_FALSE(waits.InTeam());
}

// A vetted call goes to the master client, which passes it on. When the master drops out with the call in
// flight, the call goes again to the next master; one the old master passed on, or refused, does not.
TEST(VettedCalls, OnlyACallTheLastMasterNeverPassedOnGoesToTheNextOne) {
  auto content = NetContent();
  auto o = NetOptions(content, 3);
  o.hub.delay = 0.05;  // three frames in flight each way
  o.hub.cutTimeout = 0.5;
  TeamFixture team(o);
  team.client(0).settings().rejoinSeconds = 0;  // the old master stays gone
  ASSERT_TRUE(team.LoadSceneAll("Lobby"));
  auto probe = [&](int i) { return FindNamed<CallProbe>(team.app(i), "Thing"); };
  auto view = [&](int i) { return FindNamed<net::NetworkView>(team.app(i), "Thing"); };

  view(2)->RPC("SyncVetted", net::RemoteTarget::All, 1);  // passed on before the drop
  ASSERT_TRUE(team.StepUntil([&] { return probe(2)->vetted.size() == 1; }));
  view(2)->RPC("SyncVetted", net::RemoteTarget::All, -2);  // refused
  view(1)->RPC("SyncVetted", net::RemoteTarget::All, 3);
  view(2)->RPC("SyncVetted", net::RemoteTarget::All, 4);
  ASSERT_TRUE(team.CutOff(0));  // before either reaches the master
  ASSERT_TRUE(team.StepUntil([&] { return team.client(1).IsMasterClient(); }));
  team.RunFor(1);
  for (int i : {1, 2}) EXPECT_EQ(probe(i)->vetted, (std::vector<int32_t>{1, 3, 4})) << "member " << i;
  EXPECT_EQ(team.log(2).Count("call(s) the last master client never passed on go to the new one"), 1);
  EXPECT_GE(team.log(1).Count("SyncVetted on view 5000 from actor 3 refused: not positive"), 1);
}

TEST(Offline, AOneMemberTeamAtOnceWithEverythingLocal) {
  auto content = NetContent();
  AppConfig cfg;
  cfg.contentRoot = content->dir();
  App app(cfg);
  net::RegisterNetComponents(app.registry());
  RegisterTestComponents(app);
  auto& c = app.Service<net::NetworkClient>();
  std::vector<std::string> events;
  c.onTeamCreated.AddListener([&](const std::string& n) { events.push_back("created " + n); });
  c.onTeamJoined.AddListener([&](const std::string& n) { events.push_back("joined " + n); });

  c.SetOfflineMode(true);
  EXPECT_TRUE(c.IsOffline());
  EXPECT_TRUE(c.IsConnected());
  EXPECT_FALSE(c.JoinRandomTeam());
  EXPECT_TRUE(app.log().Contains("offline there are no teams to join"));
  app.log().Clear();
  ASSERT_TRUE(c.CreateTeam("4kQ"));
  EXPECT_EQ(events, (std::vector<std::string>{"created 4kQ", "joined 4kQ"}));  // inside the call
  EXPECT_TRUE(c.InTeam());
  EXPECT_TRUE(c.CurrentTeam()->isOffline);
  EXPECT_EQ(c.LocalActorNumber(), 1);
  EXPECT_TRUE(c.IsMasterClient());
  EXPECT_TRUE(c.IsLeader());

  ASSERT_TRUE(app.LoadScene("Lobby"));
  auto* hub = FindNamed<CallProbe>(app, "TeamHub");
  auto* view = FindNamed<net::NetworkView>(app, "TeamHub");
  ASSERT_TRUE(hub && view);
  EXPECT_TRUE(view->IsMine());
  view->RPC("SyncInt", net::RemoteTarget::All, 1);
  view->RPC("SyncInt", net::RemoteTarget::Others, 2);
  view->RPC("SyncInt", net::RemoteTarget::MasterClient, 3);
  EXPECT_EQ(hub->ints, (std::vector<int32_t>{1, 3}));

  GameObject* box = c.Instantiate("Prefabs/NetBox", {1, 2, 3}, Quaternion::Identity());
  ASSERT_NE(box, nullptr) << (app.log().Entries().empty() ? "" : app.log().Entries().back().text);
  EXPECT_EQ(box->GetComponent<net::NetworkView>()->viewId, net::kViewIdsPerActor + 1);
  EXPECT_TRUE(box->GetComponent<net::NetworkView>()->IsMine());
  app.RunFrames(5);
  EXPECT_EQ(app.log().Count("net:", LogLevel::Warning) + app.log().Count("net:", LogLevel::Error), 0);

  // Ending offline mode ends the offline team.
  c.SetOfflineMode(false);
  EXPECT_FALSE(c.InTeam());
  EXPECT_FALSE(c.IsConnected());
}

TEST(Connection, FailuresAreReportedAsEvents) {
  App app;
  auto& c = app.Service<net::NetworkClient>();
  std::vector<std::string> failed;
  c.onConnectFailed.AddListener([&](const std::string& why) { failed.push_back(why); });
  int connected = 0;
  c.onConnected.AddListener([&] { ++connected; });

  net::ConnectSettings s;
  s.carrier = net::Carrier::Hub;  // without a hub
  EXPECT_FALSE(c.Connect(s));
  ASSERT_EQ(failed.size(), 1u);

  // Nobody answers on this loopback port: the time-out ends the attempt. The port stays bound, silent,
  // so that no other process's server can take it meanwhile.
  int silent = ::socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_GE(silent, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(::getsockname(silent, reinterpret_cast<sockaddr*>(&a), &len), 0);
  uint16_t port = ntohs(a.sin_port);
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{silent};
  s.carrier = net::Carrier::Enet;
  s.port = port;
  s.timeoutSeconds = 0.5;
  ASSERT_TRUE(c.Connect(s));
  EXPECT_TRUE(c.IsConnecting());
  app.RunFor(0.6);
  ASSERT_EQ(failed.size(), 2u);
  EXPECT_FALSE(c.IsConnecting());
  EXPECT_FALSE(c.IsConnected());

  // The offline carrier "connects" at once.
  s.carrier = net::Carrier::Offline;
  ASSERT_TRUE(c.Connect(s));
  EXPECT_EQ(connected, 1);
  EXPECT_TRUE(c.IsOffline());
}

}  // namespace
}  // namespace sv::test

namespace sv::test {
namespace {

// A carrier that hands the client what the test queues, as the relay would send it.
struct ScriptedTransport : net::ClientTransport {
  std::vector<net::Bytes>* inbox = nullptr;
  bool connected = false;
  void Send(std::span<const uint8_t>, bool) override {}
  void Poll(double, net::TransportSink& sink) override {
    if (!connected) {
      connected = true;
      sink.OnConnected();
    }
    for (auto& p : *inbox) sink.OnPacket(p);
    inbox->clear();
  }
  void Close() override {}
};

// The full-state block is read only from the master client as this member knows it: the relay passes on
// only the master's, and a block that crossed a change of master is dropped here too.
TEST(CatchUp, TheSharedStateIsReadFromTheMasterClientOnly) {
  auto content = NetContent();
  AppConfig cfg;
  cfg.contentRoot = content->dir();
  App app(cfg);
  net::RegisterNetComponents(app.registry());
  std::vector<net::Bytes> inbox;
  auto& c = app.Service<net::NetworkClient>();
  net::ConnectSettings s;
  s.carrier = net::Carrier::Custom;
  s.makeTransport = [&] {
    auto t = std::make_unique<ScriptedTransport>();
    t->inbox = &inbox;
    return t;
  };
  ASSERT_TRUE(c.Connect(s));
  inbox.push_back(net::EncodeRelay(net::msg::Welcome{}));
  app.Step();
  ASSERT_TRUE(c.IsConnected());
  ASSERT_TRUE(c.JoinTeam("ABC12"));
  net::msg::TeamEntered entered;
  entered.name = "ABC12";
  entered.localActor = 2;
  entered.masterActor = 1;
  entered.members = {{1, "Ann", {}}, {2, "Bob", {}}, {3, "Cy", {}}};
  entered.rejoinToken = 7;
  inbox.push_back(net::EncodeRelay(entered));
  app.Step();
  ASSERT_TRUE(c.InTeam());

  std::vector<int32_t> readFrom;
  c.onSharedStateRead.AddListener([&](int32_t sender, size_t, bool whole) {
    EXPECT_TRUE(whole);
    readFrom.push_back(sender);
  });
  net::Bytes empty;  // a block of no parts
  net::Writer w(empty);
  w.U32(0);
  inbox.push_back(net::EncodeRelay(net::msg::SharedStateFrom{3, empty}));
  inbox.push_back(net::EncodeRelay(net::msg::SharedStateFrom{1, empty}));
  inbox.push_back(net::EncodeRelay(net::msg::MasterClientChanged{3}));
  inbox.push_back(net::EncodeRelay(net::msg::SharedStateFrom{1, empty}));
  app.Step();
  EXPECT_EQ(readFrom, std::vector<int32_t>{1});
  EXPECT_EQ(app.log().Count("shared state from actor 3 dropped: not from the master client"), 1);
  EXPECT_EQ(app.log().Count("shared state from actor 1 dropped: not from the master client"), 1);
  EXPECT_FALSE(c.SendSharedState(1)) << "only the master client sends it";
}

// What the old team sent before the relay took this member's leave belongs to that team: until the
// relay's answer to the leave arrives, team messages are dropped here, and so is any before a team.
// Team requests and their answers are not the team's, and go through meanwhile.
TEST(TeamScope, MessagesOfATeamLeftOrNotYetEnteredChangeNothingHere) {
  auto content = NetContent();
  AppConfig cfg;
  cfg.contentRoot = content->dir();
  App app(cfg);
  net::RegisterNetComponents(app.registry());
  std::vector<net::Bytes> inbox;
  auto& c = app.Service<net::NetworkClient>();
  net::ConnectSettings s;
  s.carrier = net::Carrier::Custom;
  s.makeTransport = [&] {
    auto t = std::make_unique<ScriptedTransport>();
    t->inbox = &inbox;
    return t;
  };
  ASSERT_TRUE(c.Connect(s));
  inbox.push_back(net::EncodeRelay(net::msg::Welcome{}));
  app.Step();
  ASSERT_TRUE(c.IsConnected());

  std::vector<std::string> seen;
  c.onMemberEntered.AddListener([&](const net::Member& m) { seen.push_back("entered " + m.nickName); });
  c.onMasterClientChanged.AddListener([&](const net::Member& m) { seen.push_back("master " + m.nickName); });
  c.onJoinTeamFailed.AddListener(
      [&](int16_t code, const std::string&) { seen.push_back("join failed " + std::to_string(code)); });
  auto entered = [](std::string name, std::vector<net::MemberState> members) {
    net::msg::TeamEntered e;
    e.name = std::move(name);
    e.localActor = 2;
    e.masterActor = 1;
    e.members = std::move(members);
    e.rejoinToken = 7;
    return net::EncodeRelay(e);
  };
  auto team = [&](std::vector<net::Bytes> packets) {
    for (auto& p : packets) inbox.push_back(std::move(p));
    app.Step();
  };
  auto oldTeamTalk = [] {
    return std::vector<net::Bytes>{net::EncodeRelay(net::msg::MemberEntered{{4, "Dee", {}}}),
                                   net::EncodeRelay(net::msg::MasterClientChanged{2}),
                                   net::EncodeRelay(net::msg::TeamFlagsChanged{false, false})};
  };

  team(oldTeamTalk());  // before any team
  EXPECT_FALSE(c.InTeam());
  EXPECT_TRUE(c.Members().empty());

  ASSERT_TRUE(c.JoinTeam("ABC12"));
  team({entered("ABC12", {{1, "Ann", {}}, {2, "Bob", {}}})});
  ASSERT_TRUE(c.InTeam());
  ASSERT_TRUE(c.LeaveTeam());
  team(oldTeamTalk());  // under way when the member left
  ASSERT_TRUE(c.JoinTeam("NOPE1"));
  team({net::EncodeRelay(net::msg::TeamLeft{}),
        net::EncodeRelay(
            net::msg::TeamRequestFailed{net::TeamRequest::Join, net::ErrorCode::TeamNotFound, "no"})});
  EXPECT_FALSE(c.InTeam());
  EXPECT_TRUE(c.Members().empty());

  ASSERT_TRUE(c.JoinTeam("XYZ99"));
  team({entered("XYZ99", {{1, "Cy", {}}, {2, "Bob", {}}}),
        net::EncodeRelay(net::msg::MemberEntered{{3, "Eve", {}}}),
        net::EncodeRelay(net::msg::TeamFlagsChanged{false, true})});
  ASSERT_TRUE(c.InTeam());
  EXPECT_EQ(c.Members().size(), 3u);
  EXPECT_FALSE(c.CurrentTeam()->isOpen);
  EXPECT_EQ(seen, (std::vector<std::string>{"join failed " + std::to_string(net::ErrorCode::TeamNotFound),
                                            "entered Eve"}));
}

}  // namespace
}  // namespace sv::test
