#include "game/ghost/GhostSync.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "engine/render/ParticleSystem.h"
#include "game/ghost/GhostTeam.h"
#include "game/ghost/HouseMission.h"
#include "game/ghost/HuntState.h"
#include "game/ghost/IdleState.h"

namespace sv::game::test {
namespace {

constexpr double kFrame = 1.0 / 60.0 + 1e-6;

std::shared_ptr<GhostProfile> KillingKind() {
  auto kind = TestKind();
  kind->huntChance = {100};
  kind->preHuntDelay = 2;
  kind->huntDuration = 40;
  kind->killChanceWhenInHaven = -1;
  return kind;
}

// The calls that follow the first `name` in a member's sequence, visibility left out.
std::vector<std::string> After(const CallRecorder& r, const std::string& name, size_t count,
                               size_t from = 0) {
  auto names = r.Names();
  auto it = std::find(names.begin() + static_cast<long>(from), names.end(), name);
  std::vector<std::string> out;
  if (it == names.end()) return out;
  for (++it; it != names.end() && out.size() < count; ++it) out.push_back(*it);
  return out;
}

// Each hunt kills the one player it reaches; on every member the victim dies while the front door is still
// locked, and the calls arrive as SyncKill, SetHuntConditions(false), SyncStopSound. A second after the
// last player dies the game ends for everyone, and 6 real seconds later each member opens the gallery.
class GhostSyncKills : public ::testing::TestWithParam<int> {};

TEST_P(GhostSyncKills, EveryDeathIsSeenBeforeTheDoorUnlocksAndTheLastEndsTheGame) {
  GhostTeam t(KillingKind(), {.members = GetParam()});
  // Every member holds the EMF reader, lying in the yard.
  for (int i = 0; i < t.size(); ++i) {
    GameObject& reader = t.app(i).CreateObject("EMFReader");
    reader.transform().SetPosition({-8, 0, -12});
    reader.AddComponent<TestEMFReader>();
  }
  const char* spots[] = {"H1", "H2", "B1", "B2"};
  for (int i = 0; i < t.size(); ++i) t.MovePlayer(i, t.Point(0, spots[i]));

  std::set<int> dead;
  for (int round = 0; round < t.size(); ++round) {
    SCOPED_TRACE("hunt " + std::to_string(round + 1));
    size_t before = t.calls(0).Names().size();
    t.StartPreHunt();
    int victim = -1;
    ASSERT_TRUE(t.StepUntil(
        [&] {
          for (int i = 0; i < t.size(); ++i)
            if (!dead.count(i) && t.player(0, i).isDead) victim = i;
          return victim >= 0;
        },
        60 * 30));
    dead.insert(victim);
    t.Step(3);
    // The master repaired the reader (the idle entry) before it sent the kill.
    auto master = t.calls(0).Names();
    auto kill = std::find(master.begin() + static_cast<long>(before), master.end(), "SyncKill");
    ASSERT_NE(kill, master.end());
    EXPECT_EQ(*(kill - 1), "EMF(false)");
    for (int i = 0; i < t.size(); ++i) {
      SCOPED_TRACE("member " + std::to_string(i));
      TestPlayer& v = t.player(i, victim);
      EXPECT_TRUE(v.isDead);
      EXPECT_TRUE(v.frontDoorLockedAtDeath) << "the victim must die before the front door unlocks";
      EXPECT_FALSE(t.frontDoor(i).locked);
      EXPECT_EQ(v.localDeaths, i == victim ? 1 : 0);
      EXPECT_EQ(v.syncDeaths, i == victim ? 0 : 1);
      EXPECT_EQ(After(t.calls(i), "SyncKill", 2, i == 0 ? before : 0),
                (std::vector<std::string>{"SetHuntConditions(false)", "SyncStopSound"}));
    }
    EXPECT_FLOAT_EQ(t.agent().speed, t.kind().speed) << "the hunt's speed bonus goes with the kill";
    EXPECT_TRUE(t.ghost(0)->IsInState<IdleState>());
    if (round + 1 < t.size()) {
      t.RunFor(1.5);
      EXPECT_EQ(t.calls(0).Count("SyncEndGame"), 0) << "players are still alive";
    }
  }

  ASSERT_TRUE(t.StepUntil([&] { return t.calls(t.size() - 1).Count("SyncEndGame") == 1; }, 120));
  for (int i = 0; i < t.size(); ++i) {
    SCOPED_TRACE("member " + std::to_string(i));
    const auto& calls = t.calls(i).calls;
    double lastKill = 0;
    for (auto& c : calls)
      if (c.name == "SyncKill") lastKill = c.time;
    EXPECT_NEAR(t.calls(i).TimeOf("SyncEndGame") - lastKill, 1.0, kFrame);
  }
  EXPECT_TRUE(t.app(0).log().Contains("GhostSync: EndGame called"));
  t.RunFor(5.9);
  for (int i = 0; i < t.size(); ++i) EXPECT_TRUE(t.Windows(i).empty());
  t.RunFor(0.2);
  for (int i = 0; i < t.size(); ++i) EXPECT_EQ(t.Windows(i), std::vector<std::string>{"Gallery"}) << i;
}

INSTANTIATE_TEST_SUITE_P(Teams, GhostSyncKills, ::testing::Values(1, 2, 4),
                         [](const auto& info) { return std::to_string(info.param) + "Members"; });

// The same in the real house with the real players: a phrase said in the ghost's room travels through the
// players' calls to the master client, whose ghost prepares a hunt; each hunt kills one player, seen dead
// on every member before the hunt conditions lift; the last death ends the game and the gallery opens.
class HouseMissionKills : public ::testing::TestWithParam<int> {};

TEST_P(HouseMissionKills, EachHuntKillsOnePlayerAndTheLastDeathOpensTheGallery) {
  auto kind = KillingKind();
  kind->GiveMeASign_InRoom = {100, 0};
  HouseMission m(kind, {.members = GetParam()});
  Ghost& g = *m.ghost(0);
  // Everyone in the ghost's room, two to a navigation point at most, the second a step towards the middle.
  auto& points = g.startRoom->navigationPoints;
  Vector3 middle = g.startRoom->transform().position() + g.startRoom->bounds.center;
  for (int i = 0; i < m.size(); ++i) {
    Vector3 p = points[static_cast<size_t>(i) % points.size()]->transform().position();
    Vector3 step = Vector3{middle.x - p.x, 0, middle.z - p.z}.Normalized() *
                   (1.2f * static_cast<float>(i / static_cast<int>(points.size())));
    m.MovePlayer(i, p + step);
  }

  std::set<int> dead;
  for (int round = 0; round < m.size(); ++round) {
    SCOPED_TRACE("hunt " + std::to_string(round + 1));
    int speaker = 0;
    while (dead.count(speaker)) ++speaker;
    m.player(speaker, speaker).OnLocalPlayerSaidPhrase(Phrase::GiveMeASign);
    ASSERT_TRUE(m.StepUntil([&] { return g.IsInState<PreHuntState>(); }, 30))
        << "the phrase did not reach the ghost";
    m.Step(2);
    for (int i = 0; i < m.size(); ++i) EXPECT_TRUE(m.frontDoor(i).locked) << "member " << i;
    int victim = -1;
    ASSERT_TRUE(m.StepUntil(
        [&] {
          for (int i = 0; i < m.size(); ++i)
            if (!dead.count(i) && m.player(0, i).isDead) victim = i;
          return victim >= 0;
        },
        60 * 30));
    dead.insert(victim);
    m.Step(3);
    for (int i = 0; i < m.size(); ++i) {
      SCOPED_TRACE("member " + std::to_string(i));
      EXPECT_TRUE(m.player(i, victim).isDead);
      EXPECT_FALSE(m.frontDoor(i).locked);
      auto names = m.calls(i).Names();
      auto kill = std::find(names.rbegin(), names.rend(), "SyncKill");
      ASSERT_NE(kill, names.rend());
      std::vector<std::string> next(kill.base(), std::min(kill.base() + 2, names.end()));
      EXPECT_EQ(next, (std::vector<std::string>{"SetHuntConditions(false)", "SyncStopSound"}));
    }
    EXPECT_FLOAT_EQ(m.presenter(0).agent().speed, kind->speed);
  }
  ASSERT_TRUE(m.StepUntil([&] { return m.calls(0).Count("SyncEndGame") == 1; }, 90));
  m.RunFor(6.05);
  for (int i = 0; i < m.size(); ++i) EXPECT_EQ(m.Windows(i), std::vector<std::string>{"Gallery"}) << i;
}

INSTANTIATE_TEST_SUITE_P(Teams, HouseMissionKills, ::testing::Values(1, 2, 4),
                         [](const auto& info) { return std::to_string(info.param) + "Members"; });

// In the tutorial the last death does not end the game: the revive offer opens 3 real seconds after the
// ghost found everyone dead.
TEST(GhostSync, InTheTutorialTheLastDeathOpensTheReviveOfferInstead) {
  GhostTeam t(KillingKind(), {.members = 1, .tutorial = true});
  t.MovePlayer(0, t.Point(0, "H1"));
  t.StartPreHunt();
  ASSERT_TRUE(t.StepUntil([&] { return t.player(0, 0).isDead; }, 60 * 30));
  double died = t.app(0).time().realtimeSinceStartup;
  ASSERT_TRUE(t.StepUntil([&] { return !t.Windows(0).empty(); }, 60 * 10));
  EXPECT_NEAR(t.app(0).time().realtimeSinceStartup - died, 4.0, 2 * kFrame);
  EXPECT_EQ(t.Windows(0), std::vector<std::string>{"TutorialRevive"});
  t.RunFor(7);
  EXPECT_EQ(t.calls(0).Count("SyncEndGame"), 0);
  EXPECT_EQ(t.Windows(0), std::vector<std::string>{"TutorialRevive"});
}

// The photographer's KillGhost during a hunt: the hunt ends for everyone, the ghost vanishes at once, its
// death effect plays for 5 s, and then it counts as dead, about 5.05 s after the call arrived.
TEST(GhostSync, KillGhostDuringAHuntEndsItAndTheGhostIsDeadFiveSecondsLater) {
  GhostTeam t(KillingKind(), {.members = 3});
  t.StartPreHunt();
  ASSERT_TRUE(t.StepUntil([&] { return t.hunt() != nullptr; }));
  for (int i = 0; i < t.size(); ++i) ASSERT_TRUE(t.frontDoor(i).locked);

  t.GiveCamera(2);
  t.MovePlayer(2, t.presenter(0).position() + Vector3{1, 0, 0});
  t.sync(2).KillGhost();  // member 2 took the photo
  t.Step(2);
  for (int i = 0; i < t.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(t.calls(i).Count("SyncKillGhost"), 1);
    EXPECT_FALSE(t.frontDoor(i).locked) << "the master client lifted the hunt conditions for everyone";
    EXPECT_FALSE(t.presenter(i).ghostView->gameObject().activeSelf());
    EXPECT_FALSE(t.sync(i).isDead());
  }
  EXPECT_EQ(t.ghost(0), nullptr) << "the ghost's logic is gone with it";

  std::vector<double> arrived, deadAt(static_cast<size_t>(t.size()), -1);
  for (int i = 0; i < t.size(); ++i) arrived.push_back(t.calls(i).TimeOf("SyncKillGhost"));
  bool effectSeen[4] = {};
  ASSERT_TRUE(t.StepUntil(
      [&] {
        bool all = true;
        for (int i = 0; i < t.size(); ++i) {
          for (auto* p : t.app(i).FindObjectsOfType<ParticleSystem>())
            if (p->isPlaying()) effectSeen[i] = true;
          if (t.sync(i).isDead() && deadAt[static_cast<size_t>(i)] < 0)
            deadAt[static_cast<size_t>(i)] = t.app(i).time().time;
          all = all && t.sync(i).isDead();
        }
        return all;
      },
      60 * 7));
  t.RunFor(0.5);  // the body's position reaches the others through its sync
  for (int i = 0; i < t.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(deadAt[static_cast<size_t>(i)] - arrived[static_cast<size_t>(i)], 5.05, 2 * kFrame);
    EXPECT_TRUE(effectSeen[i]);
    EXPECT_TRUE(t.app(i).FindObjectsOfType<ParticleSystem>().empty()) << "the effect is removed at the end";
    EXPECT_EQ(t.Plays(i, "GameSounds/GhostDeath").size(), 1u);
    EXPECT_LT(t.presenter(i).position().Magnitude(), 0.5f) << "the body goes to the world's origin";
  }
  // A second photo of a dead ghost changes nothing.
  t.sync(1).KillGhost();
  t.RunFor(6);
  EXPECT_EQ(t.Plays(0, "GameSounds/GhostDeath").size(), 1u);
}

// A client of the team's build that speaks the wire directly, as a cheat would: it can send any call to
// anyone. Its packets go through the fixture's hub like every member's.
struct RawMember : net::TransportSink {
  std::unique_ptr<net::ClientTransport> link;
  bool connected = false;
  void OnConnected() override { connected = true; }
  void OnDisconnected(const std::string&) override {}
  void OnPacket(std::span<const uint8_t>) override {}
  void Send(const net::ClientMessage& m) {
    net::Bytes b;
    net::Encode(m, b);
    link->Send(b, true);
  }
};

// A kill from a member who does not hold the camera, or who stands across the house from the ghost, is
// refused by the master client and changes nothing anywhere; so is a SyncKillGhost sent to everyone
// directly, past the master. The photographer's own kill, within reach and with the camera, goes through.
TEST(GhostSync, AForgedOrImplausibleKillOfTheGhostChangesNothingAnywhere) {
  GhostTeam t(KillingKind(), {.members = 3});
  Vector3 nearGhost = t.presenter(0).position() + Vector3{1, 0, 0};
  t.MovePlayer(1, nearGhost);
  t.sync(1).KillGhost();  // no camera in member 1's hand

  RawMember cheat;
  cheat.link = t.team().hub().Connect();
  auto poll = [&] { cheat.link->Poll(t.team().hub().now(), cheat); };
  ASSERT_TRUE(t.StepUntil([&] { return poll(), cheat.connected; }, 60));
  cheat.Send(net::msg::Hello{});
  cheat.Send(net::msg::JoinTeam{t.team().teamName(), "Mallory", {}, t.team().client(0).vocabulary().hash});
  ASSERT_TRUE(t.StepUntil([&] { return poll(), t.team().client(0).Members().size() == 4; }, 60));
  int32_t cheatActor = t.team().client(0).Members().back().actorNumber;
  cheat.Send(net::msg::SendRpc{net::RemoteTarget::All, 1000, "SyncKillGhost", net::MakeArgs(0)});
  t.GiveCamera(2);
  Vector3 far = t.presenter(0).position().x < 0 ? Vector3{12, 0, 5} : Vector3{-12, 0, 5};
  ASSERT_GT((far - t.presenter(0).position()).Magnitude(), 10.0f) << "the house is too small for this test";
  t.MovePlayer(2, far);
  t.sync(2).KillGhost();  // the camera, but across the house
  for (int f = 0; f < 6.5 * 60; ++f) {
    poll();
    t.Step();
  }
  int32_t one = t.team().client(1).LocalActorNumber(), two = t.team().client(2).LocalActorNumber();
  for (int i = 0; i < t.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(t.calls(i).Count("SyncKillGhost"), 0);
    EXPECT_FALSE(t.sync(i).isDead());
    EXPECT_TRUE(t.presenter(i).ghostView->gameObject().activeSelf());
    EXPECT_TRUE(t.Plays(i, "GameSounds/GhostDeath").empty());
  }
  ASSERT_NE(t.ghost(0), nullptr);
  auto& log = t.app(0).log();
  EXPECT_TRUE(log.Contains("GhostSync.SyncKillGhost on view 1000 from actor " + std::to_string(one) +
                           " refused: its player does not hold the photo camera"));
  EXPECT_TRUE(log.Contains("GhostSync.SyncKillGhost on view 1000 from actor " + std::to_string(two) +
                           " refused: its player stands"));
  EXPECT_TRUE(log.Contains("GhostSync.SyncKillGhost on view 1000 from actor " + std::to_string(cheatActor) +
                           " refused: actor " + std::to_string(cheatActor) + " has no player here"));
  for (int i = 1; i < t.size(); ++i)
    EXPECT_TRUE(t.app(i).log().Contains("SyncKillGhost on view 1000 from actor " +
                                        std::to_string(cheatActor) + " dropped: the master client vets it"))
        << i;

  t.MovePlayer(2, nearGhost);
  t.sync(2).KillGhost();
  t.Step(3);
  for (int i = 0; i < t.size(); ++i) EXPECT_EQ(t.calls(i).Count("SyncKillGhost"), 1) << i;
}

// Only the master client may send the ghost's calls (SyncKillGhost excepted); anyone else's are dropped,
// with a log line, on every member, the sender's own included.
TEST(GhostSync, CallsFromAMemberThatMayNotSendThemAreDroppedEverywhere) {
  GhostTeam t(KillingKind(), {.members = 3});
  t.MovePlayer(0, t.Point(0, "H1"));
  net::NetworkView& view = *t.app(1).FindObject("Ghost")->GetComponent<net::NetworkView>();
  int32_t victim = t.player(1, 0).networkView->viewId;
  int32_t startRoom = t.ghost(0)->startRoom->id();
  struct Case {
    const char* name;
    std::vector<net::RpcArg> args;
    bool ghostOnly;  // received by the Ghost, which only the master client still has
  };
  const std::vector<Case> cases = {
      {"SetHuntConditions", net::MakeArgs(true), false},
      {"SyncKill", net::MakeArgs(victim), false},
      {"SyncSetFearValue", net::MakeArgs(77), false},
      {"SyncTryDoPanic", {}, false},
      {"SyncSetHandPrint", net::MakeArgs(Vector3{1, 0, 1}, Vector3{}), false},
      {"SyncEndGame", {}, false},
      {"SyncPlayHuntSound", net::MakeArgs(0), false},
      {"SyncSetUpGhost", net::MakeArgs(0, startRoom == 3 ? 1 : 3, Vector3{6, 0, 0}, 0, std::string("Spirit")),
       true},
  };
  for (auto& c : cases) view.SendRpc(c.name, net::RemoteTarget::All, c.args);
  t.RunFor(7);  // longer than the end of the game would take
  for (int i = 0; i < t.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_FALSE(t.frontDoor(i).locked);
    EXPECT_FALSE(t.player(i, 0).isDead);
    EXPECT_EQ(t.sync(i).fearValue(), 0);
    EXPECT_TRUE(t.player(i, i).panics.empty());
    EXPECT_TRUE(t.Windows(i).empty());
    EXPECT_EQ(t.app(i).FindObject("UVClue"), nullptr);
    for (auto& c : cases) {
      if (c.ghostOnly && i != 0) continue;
      EXPECT_TRUE(t.app(i).log().Contains(std::string(".") + c.name + " on view 1000 from actor " +
                                          std::to_string(t.team().client(1).LocalActorNumber()) + " dropped"))
          << c.name;
    }
  }
  EXPECT_EQ(t.ghost(0)->startRoom->id(), startRoom) << "a set-up from a member must not move the ghost";
}

// Every frame of the master's walk shows or hides the ghost on every member alike.
TEST(GhostSync, EveryMemberSeesTheGhostAsTheMastersWalkShowsIt) {
  GhostTeam t(TestKind(), {.members = 3});
  t.presenter(0).GoTo(t.Point(0, "B1"));
  int seen = 0, unseen = 0, changes = 0;
  bool last = t.presenter(0).ghostView->visibility();
  for (int f = 0; f < 60 * 4; ++f) {
    t.Step();
    bool master = t.presenter(0).ghostView->visibility();
    (master ? seen : unseen) += 1;
    changes += master != last;
    last = master;
    for (int i = 1; i < t.size(); ++i)
      ASSERT_EQ(t.presenter(i).ghostView->visibility(), master) << "frame " << f;
  }
  EXPECT_GT(seen, 50);
  EXPECT_GT(unseen, 50);
  // The call goes out when the flicker turns, not in every frame of the walk.
  for (int i = 0; i < t.size(); ++i) {
    int calls =
        t.calls(i).Count("SyncSetGhostVisibility(true)") + t.calls(i).Count("SyncSetGhostVisibility(false)");
    EXPECT_GE(calls, changes) << "member " << i;
    EXPECT_LE(calls, changes + 1) << "member " << i;
  }
}

// A sound index names the same clip on every member; one outside a member's list plays nothing there.
TEST(GhostSync, HuntSoundsPlayByIndexAndAnUnknownIndexPlaysNothing) {
  GhostTeam t(TestKind(), {.members = 2});
  struct Case {
    int32_t id;
    const char* clip;  // null: nothing plays
  } cases[] = {{0, "GameSounds/GhostHunt/Hunt_01_growl"},
               {2, "GameSounds/GhostHunt/Hunt_03_wail"},
               {3, nullptr},
               {-1, nullptr}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.id);
    std::vector<size_t> before;
    for (int i = 0; i < t.size(); ++i)
      before.push_back(t.app(i).Service<AudioSystem>().headless()->plays().size());
    t.sync(0).PlayHuntSound(c.id);
    t.Step(2);
    for (int i = 0; i < t.size(); ++i) {
      const auto& plays = t.app(i).Service<AudioSystem>().headless()->plays();
      if (c.clip) {
        ASSERT_EQ(plays.size(), before[static_cast<size_t>(i)] + 1);
        EXPECT_EQ(plays.back().clip, c.clip);
        EXPECT_EQ(plays.back().source, "GhostBody");
      } else {
        EXPECT_EQ(plays.size(), before[static_cast<size_t>(i)]);
      }
    }
  }
}

}  // namespace
}  // namespace sv::game::test
