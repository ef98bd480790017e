#include "game/ghost/Ghost.h"

#include <gtest/gtest.h>

#include <cmath>

#include "game/ghost/GhostTeam.h"
#include "game/ghost/HouseMission.h"
#include "game/ghost/HuntState.h"
#include "game/ghost/IdleState.h"
#include "game/ghost/PreHuntState.h"
#include "support/TeamFixture.h"

namespace sv::game::test {
namespace {

class GhostSetUp : public ::testing::TestWithParam<int> {};

// Every member builds the same ghost from the master client's draws; the logic stays on the master.
TEST_P(GhostSetUp, EveryMemberBuildsTheSameGhostAndOnlyTheMasterRunsIt) {
  GhostTeam t(TestKind(), {.members = GetParam()});
  Ghost* master = t.ghost(0);
  ASSERT_NE(master, nullptr);
  EXPECT_TRUE(master->IsInState<IdleState>());
  ASSERT_TRUE(master->startRoom);
  EXPECT_TRUE(master->startRoom->allowGhostSpawn);
  // The idle entry put the body on the drawn spawn point, one of the start room's points.
  bool onAPoint = false;
  for (auto& p : master->startRoom->navigationPoints)
    onAPoint = onAPoint || (p->transform().position() - master->spawn).Magnitude() < 1e-4f;
  EXPECT_TRUE(onAPoint);
  EXPECT_LT((t.presenter(0).position() - master->spawn).Magnitude(), 0.3f);
  for (int i = 0; i < t.size(); ++i) {
    SCOPED_TRACE(i);
    if (i > 0) {
      ASSERT_NE(t.ghost(i), nullptr) << "every member keeps the ghost to take it over";
      EXPECT_FALSE(t.ghost(i)->running()) << "the ghost's logic runs on the master client only";
    }
    GhostSync& s = t.sync(i);
    ASSERT_TRUE(s.currentProfile);
    EXPECT_EQ(s.currentProfile->name, "TestKind");
    EXPECT_FALSE(s.availableGhostProfiles.empty());
    EXPECT_EQ(s.localPlayer.Get(), &t.player(i, i));
    // The skin was built under the body on everyone, hidden.
    GhostView* view = t.presenter(i).ghostView.Get();
    ASSERT_NE(view, nullptr);
    EXPECT_FALSE(view->visibility());
    EXPECT_EQ(t.calls(i).Names(), (std::vector<std::string>{"SyncSetUpGhost", "SyncFinalInit"}));
  }
  // Nothing the ghost does runs on a member that is not the master client.
  t.RunFor(1.5);
  for (int i = 1; i < t.size(); ++i) EXPECT_FALSE(t.ghost(i)->running());
}

INSTANTIATE_TEST_SUITE_P(Teams, GhostSetUp, ::testing::Values(1, 2, 4),
                         [](const auto& info) { return std::to_string(info.param) + "Members"; });

// In the real house the location's own set-up reaches the ghost: one ghost, run by the master client, seen
// alike by every member.
class GhostInTheHouse : public ::testing::TestWithParam<int> {};

TEST_P(GhostInTheHouse, TheLocationsSetUpBuildsOneGhostThatOnlyTheMasterClientRuns) {
  HouseMission m(TestKind(), {.members = GetParam()});
  Ghost* g = m.ghost(0);
  ASSERT_NE(g, nullptr);
  EXPECT_TRUE(g->IsInState<IdleState>());
  ASSERT_TRUE(g->startRoom && g->startRoom->allowGhostSpawn);
  for (int i = 0; i < m.size(); ++i) {
    SCOPED_TRACE(i);
    if (i > 0) {
      ASSERT_NE(m.ghost(i), nullptr);
      EXPECT_FALSE(m.ghost(i)->running());
    }
    EXPECT_EQ(m.sync(i).currentProfile.get(), &*g->profile);
    EXPECT_EQ(m.sync(i).localPlayer.Get(), &m.player(i, i));
    EXPECT_EQ(m.sync(i).ghost ? m.sync(i).ghost->players.size() : static_cast<size_t>(m.size()),
              static_cast<size_t>(m.size()));
    ASSERT_TRUE(m.presenter(i).ghostView);
    EXPECT_LT(Vector3::Distance(m.presenter(i).position(), g->spawn), 0.3f)
        << "the body waits on the spawn point";
  }
}

// Drawn by the master client, the kind reaches every member as an index into a list that each member
// builds alike from the team's difficulty.
TEST(GhostInTheHouseDrawn, EveryMemberHasTheKindTheMasterClientDrew) {
  HouseMission m(nullptr, {.members = 3});
  Ghost& g = *m.ghost(0);
  ASSERT_TRUE(g.isRandomProfile && g.profile);
  for (int i = 0; i < m.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(m.sync(i).currentProfile);
    EXPECT_EQ(m.sync(i).currentProfile->name, g.profile->name);
    EXPECT_FALSE(m.sync(i).currentProfile->isTutorial);
  }
}

INSTANTIATE_TEST_SUITE_P(Teams, GhostInTheHouse, ::testing::Values(1, 2, 4),
                         [](const auto& info) { return std::to_string(info.param) + "Members"; });

// Fear and activity as each room check leaves them, on the master client.
struct Levels {
  float fear, activity;
};

TEST(GhostIdleEffect, TwoLivingPlayersInTheRoomAddTwoFearAndSixActivityEachSecond) {
  auto kind = TestKind();
  kind->IdleEffect = {2, 1};  // activity 2, fear 1
  kind->fearMultipliyer = {1.5f};
  GhostTeam t(kind, {.members = 3});
  Ghost& g = *t.ghost(0);
  std::vector<Levels> seen;
  g.onFearChanged.AddListener([&](int32_t) { seen.push_back({g.fear, g.activity}); });
  // Two of the three stand in the ghost's room; the third waits in the hall, which does not count.
  Vector3 in = g.startRoom->navigationPoints[0]->transform().position() + Vector3{0.5f, 0, 0};
  t.MovePlayer(0, in);
  t.MovePlayer(1, in + Vector3{0, 0, 0.5f});
  t.MovePlayer(2, t.Point(0, "H1"));
  seen.clear();
  t.RunFor(3.05);
  ASSERT_EQ(seen.size(), 3u);
  for (size_t k = 1; k < seen.size(); ++k) {
    EXPECT_FLOAT_EQ(seen[k].fear - seen[k - 1].fear, 2.0f);
    EXPECT_FLOAT_EQ(seen[k].activity - seen[k - 1].activity, 6.0f);
  }
  // The journal on every member shows the rounded fear the master client sent.
  t.Step(2);
  for (int i = 0; i < t.size(); ++i)
    EXPECT_EQ(t.sync(i).fearValue(), static_cast<int32_t>(std::lround(g.fear)));

  // A dead player in the room no longer counts.
  t.player(0, 1).isDead = true;
  seen.clear();
  t.RunFor(2.0);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_FLOAT_EQ(seen[1].fear - seen[0].fear, 1.0f);
  EXPECT_FLOAT_EQ(seen[1].activity - seen[0].activity, 3.0f);
}

TEST(GhostIdleEffect, FearIsCappedAtOneHundredButNotFlooredAndTheJournalGetsNegativeValues) {
  auto kind = TestKind();
  kind->IdleEffect = {0, -30};
  GhostTeam t(kind, {.members = 2});
  Ghost& g = *t.ghost(0);
  t.MovePlayer(0, g.spawn + Vector3{0.5f, 0, 0});
  t.RunFor(2.05);
  EXPECT_FLOAT_EQ(g.fear, -60.0f);
  t.Step(2);
  EXPECT_EQ(t.sync(1).fearValue(), -60);
  g.ChangeFear(-40);  // the sedative's clamp is the only floor
  EXPECT_FLOAT_EQ(g.fear, 0.0f);
  g.ModifyLevel({0, 250}, 1);
  EXPECT_FLOAT_EQ(g.fear, 100.0f);
}

// ---- phrases ----

class GhostPhrases : public ::testing::Test {
 protected:
  static std::shared_ptr<GhostProfile> Kind() {
    auto kind = TestKind();
    kind->GiveMeASign = {10, 20};
    kind->AreYouAngry = {11, 21};
    kind->GiveMeASign_InRoom = {30, 40};
    kind->AreYouAngry_InRoom = {31, 41};
    kind->evidences = {Slot(EvidenceType::Sign, 100), Slot(EvidenceType::Radio, 100)};
    return kind;
  }
  GhostPhrases() : t(Kind(), {.members = 2}), g(*t.ghost(0)) {}
  // A note (or radio) lying on the floor next to the ghost, on the master client.
  template <class T>
  T& Tool(Vector3 at) {
    GameObject& o = t.app(0).CreateObject(std::string(T::kTypeName));
    o.transform().SetPosition(at);
    return o.AddComponent<T>();
  }
  GhostTeam t;
  Ghost& g;
};

TEST_F(GhostPhrases, AddTheRoomOrHouseAmountsAndNothingOutsideTheHouse) {
  struct Case {
    const char* where;
    Phrase phrase;
    float fear, activity;
  } cases[] = {
      {"yard", Phrase::GiveMeASign, 0, 0},    {"yard", Phrase::AreYouAngry, 0, 0},
      {"hall", Phrase::GiveMeASign, 20, 10},  {"hall", Phrase::AreYouAngry, 21, 11},
      {"study", Phrase::GiveMeASign, 40, 30}, {"study", Phrase::AreYouAngry, 41, 31},
  };
  Vector3 yard{0, 0, -9};
  for (auto& c : cases) {
    SCOPED_TRACE(std::string(c.where) + " " + EnumName(c.phrase));
    Vector3 at = std::string(c.where) == "yard"   ? yard
                 : std::string(c.where) == "hall" ? t.Point(0, "H1")
                                                  : g.spawn + Vector3{0.5f, 0, 0};
    t.MovePlayer(1, at);
    g.fear = 0;
    g.activity = 0;
    t.Say(1, c.phrase);
    EXPECT_FLOAT_EQ(g.fear, c.fear);
    EXPECT_FLOAT_EQ(g.activity, c.activity);
  }
}

TEST_F(GhostPhrases, ChangeNothingDuringAPreHuntOrAHunt) {
  t.MovePlayer(1, g.spawn + Vector3{0.5f, 0, 0});
  TestNote& note = Tool<TestNote>(g.spawn);
  g.SetState<PreHuntState>();
  for (auto state : {"pre-hunt", "hunt"}) {
    SCOPED_TRACE(state);
    if (std::string(state) == "hunt") {
      ASSERT_TRUE(t.StepUntil([&] { return g.IsInState<HuntState>(); }));
    }
    g.fear = 5;
    g.activity = 7;
    t.Say(1, Phrase::GiveMeASign);
    t.Say(1, Phrase::AreYouAngry);
    EXPECT_FLOAT_EQ(g.fear, 5);
    EXPECT_FLOAT_EQ(g.activity, 7);
    EXPECT_EQ(note.tries, 0);
  }
}

TEST_F(GhostPhrases, ASignIsAskedOfAFreeNoteInTheRoomEveryTimeAtChanceOneHundredAndNeverOfAHeldOne) {
  t.MovePlayer(1, g.spawn + Vector3{0.5f, 0, 0});
  TestNote& note = Tool<TestNote>(g.spawn + Vector3{0, 0, 0.5f});
  TestRadio& radio = Tool<TestRadio>(g.spawn + Vector3{0, 0, -0.5f});
  for (int k = 0; k < 20; ++k) {
    g.activity = 0;  // keeps the ghost from deciding anything
    t.Say(1, Phrase::GiveMeASign);
  }
  EXPECT_EQ(note.tries, 20);
  EXPECT_EQ(radio.tries, 20);

  // "Are you angry?" never asks for an answer.
  t.Say(1, Phrase::AreYouAngry);
  EXPECT_EQ(note.tries, 20);
  EXPECT_EQ(radio.tries, 20);

  // A note in a player's hand (a child of the player) is never written in; the radio still answers.
  note.transform().SetParent(&t.player(0, 1).transform());
  for (int k = 0; k < 20; ++k) {
    g.activity = 0;
    t.Say(1, Phrase::GiveMeASign);
  }
  EXPECT_EQ(note.tries, 20);
  EXPECT_EQ(radio.tries, 40);

  // Nor is a note that already shows a sign, nor one lying outside the ghost's room.
  note.transform().SetParent(nullptr);
  note.sign = true;
  t.Say(1, Phrase::GiveMeASign);
  note.sign = false;
  note.transform().SetPosition(t.Point(0, "H1"));
  t.Say(1, Phrase::GiveMeASign);
  EXPECT_EQ(note.tries, 20);
}

TEST_F(GhostPhrases, AKindWithoutTheEvidenceStillPassesOneDrawInAHundred) {
  // Sign and Radio at 100 here; a fresh kind without either is tried over many phrases instead.
  auto none = TestKind();
  GhostTeam bare(none, {.members = 1});
  Ghost& b = *bare.ghost(0);
  bare.MovePlayer(0, b.spawn + Vector3{0.5f, 0, 0});
  GameObject& o = bare.app(0).CreateObject("Note");
  o.transform().SetPosition(b.spawn);
  TestNote& note = o.AddComponent<TestNote>();
  for (int k = 0; k < 2000; ++k) bare.Say(0, Phrase::GiveMeASign);
  // A draw of 0 passes a chance of 0: about 20 of 2000; the tools refuse for such a kind themselves.
  EXPECT_GT(note.tries, 5);
  EXPECT_LT(note.tries, 45);
}

// ---- the decision at activity 100 ----

struct DecisionCase {
  float fear;
  std::vector<int32_t> huntChance;
  double preHuntShare;  // expected share of decisions that start a pre-hunt
};

TEST(GhostDecision, AtActivityOneHundredTheFearBandsHuntChanceDecides) {
  const DecisionCase cases[] = {
      {60, {0, 0, 50, 100}, 0.5},                               // the third band
      {80.5f, {0, 0, 50, 100}, 1}, {75, {0, 0, 50, 100}, 0.5},  // 75 still closes the third band
      {25, {0, 0, 50, 100}, 0},    {50.01f, {0, 0, 50, 100}, 0.5},
      {100, {0, 0, 50, 100}, 1},   {0, {100, 0}, 1},  // fear at or below 1 reads the first band
      {-30, {100, 0}, 1},                             // and so does fear below 0
      {50, {0, 100}, 0},           {50.5f, {0, 100}, 1},
  };
  GhostTeam t(TestKind(), {.members = 1});
  Ghost& g = *t.ghost(0);
  for (auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "fear " << c.fear << ", " << c.huntChance.size() << " bands");
    g.profile = Asset<GhostProfile>([&] {
      auto k = TestKind();
      k->huntChance = c.huntChance;
      return k;
    }());
    const int trials = 200;
    int preHunts = 0;
    for (int k = 0; k < trials; ++k) {
      g.fear = c.fear;
      g.activity = 100;
      g.MakeDecisionByActivity();
      EXPECT_FLOAT_EQ(g.activity, 0.0f);
      preHunts += g.IsInState<PreHuntState>();
      EXPECT_TRUE(g.IsInState<PreHuntState>() || g.IsInState<IdleState>()) << "a burst falls back to idle";
      g.SetState<IdleState>();
    }
    EXPECT_NEAR(static_cast<double>(preHunts) / trials, c.preHuntShare, 0.12);
  }
}

TEST(GhostDecision, BelowOneHundredNothingIsDecidedAndDuringAHuntActivityStaysAtOneHundred) {
  auto kind = TestKind();
  kind->huntChance = {100};
  GhostTeam t(kind, {.members = 1});
  Ghost& g = *t.ghost(0);
  g.activity = 99.5f;
  g.MakeDecisionByActivity();
  EXPECT_TRUE(g.IsInState<IdleState>());
  EXPECT_FLOAT_EQ(g.activity, 99.5f);
  g.SetState<HuntState>();
  g.activity = 130;
  g.MakeDecisionByActivity();
  EXPECT_TRUE(g.IsInState<HuntState>());
  EXPECT_FLOAT_EQ(g.activity, 100.0f);
}

// A hand print is left at most once per mission, by a kind that has them, where the ghost stands.
TEST(GhostDecision, OneHandPrintPerMissionForAKindWithHandPrintsAndNoneOtherwise) {
  for (bool withPrints : {true, false}) {
    SCOPED_TRACE(withPrints ? "with hand prints" : "without");
    auto kind = TestKind();
    if (withPrints) kind->evidences = {Slot(EvidenceType::HandPrints, 100)};
    GhostTeam t(kind, {.members = 2});
    Ghost& g = *t.ghost(0);
    Vector3 where = t.presenter(0).position();
    for (int k = 0; k < 3; ++k) {
      g.activity = 100;
      g.MakeDecisionByActivity();
      t.Step(2);
    }
    for (int i = 0; i < t.size(); ++i) {
      std::vector<GameObject*> prints;
      for (auto* r : t.app(i).FindObjectsOfType<MeshRenderer>())
        if (GameObject* clue = r->gameObject().parent(); clue && clue->name() == "UVClue")
          prints.push_back(clue);
      ASSERT_EQ(prints.size(), withPrints ? 1u : 0u) << "member " << i;
      if (withPrints) {
        EXPECT_LT((prints[0]->transform().position() - where).Magnitude(), 1e-3f);
      }
    }
  }
}

// A burst restarts the update routine twice (the burst's and the idle's); none may be left behind.
TEST(GhostStateMachine, BurstsLeaveExactlyOneUpdateRoutine) {
  GhostTeam t(TestKind(), {.members = 1});
  Ghost& g = *t.ghost(0);
  auto count = [&] {
    t.RunFor(1.2);  // the all-dead check of every idle entry has ended by now
    return t.app(0).routines().Count();
  };
  g.activity = 100;
  g.MakeDecisionByActivity();
  size_t afterOne = count();
  for (int k = 0; k < 10; ++k) {
    g.activity = 100;
    g.MakeDecisionByActivity();
  }
  EXPECT_EQ(count(), afterOne);
  EXPECT_TRUE(t.app(0).routines().IsRunning(g.iGhostUpdate.id()));
}

// Runs the shipped location's set-up to its end on every member of `team`.
void SetUpTheHouse(sv::test::TeamFixture& team) {
  ASSERT_TRUE(team.LoadSceneAll("ShadowVORN"));
  for (int i = 0; i < team.size(); ++i)
    if (!AudioManager::instance(team.app(i))) team.app(i).Instantiate("Prefabs/AudioManager");
  ASSERT_TRUE(team.StepUntil([&] { return team.app(0).FindObjectOfType<LocationIniter>()->setupFinished(); },
                             60 * 30));
  team.RunFor(0.5);
}

// Member 2 reads its player data late: its "Difficulty" (Professional, as the others') changes only as the
// ghost's set-up reaches it, after the master client drew the kind from the list for the Easy that member
// 2 had said until then. The kind's number now means another kind on member 2; it must say so, naming
// both, and play the master's kind all the same.
TEST(GhostKinds, AMemberWhoseListDiffersNamesBothKindsAndPlaysTheMastersKind) {
  sv::test::TeamFixture team({.members = 3, .hub = {.delay = 0.05}, .prepareApp = [](App& a, int i) {
                                RegisterGame(a);
                                if (i < 2)
                                  a.Service<net::NetworkClient>().SetProperties({{"Difficulty", int32_t{3}}});
                              }});
  team.client(2).onRpcTraced.AddListener([&](const net::NetworkClient::RpcTrace& t) {
    if (!t.sent && t.name == "GhostInit") team.client(2).SetProperties({{"Difficulty", int32_t{3}}});
  });
  SetUpTheHouse(team);
  if (HasFatalFailure()) return;

  auto kindOf = [&](int i) { return team.app(i).FindObjectOfType<GhostSync>()->currentProfile->name; };
  const std::string drawn = kindOf(0);
  GhostProfileList all = LoadGhostProfiles(team.app(0));
  GhostProfileList easy = AvailableGhostProfiles(all, Difficulty::Easy, false);
  GhostProfileList pro = AvailableGhostProfiles(all, Difficulty::Professional, false);
  size_t index = 0;
  while (index < easy.size() && easy[index]->name != drawn) ++index;
  ASSERT_LT(index, easy.size()) << "the master drew \"" << drawn << "\" from the Easy list";
  const std::string there = pro[index]->name;
  ASSERT_NE(there, drawn) << "the two lists must differ at the drawn number for this to show anything";

  for (int i = 0; i < team.size(); ++i) EXPECT_EQ(kindOf(i), drawn) << "member " << i;
  const std::string error = "the master client drew the kind \"" + drawn + "\" as number " +
                            std::to_string(index) + ", but here that number is \"" + there + "\"";
  EXPECT_EQ(team.log(2).Count(error, LogLevel::Error), 1) << error;
  for (int i : {0, 1}) EXPECT_EQ(team.log(i).Count("lists of ghost kinds differ"), 0) << "member " << i;
}

// A member that never said its "Difficulty" (a new player with no stored record) leaves the others
// unable to tell "not set" from "still on its way"; the kind must reach every member only once each
// of them has every present member's value.
TEST(GhostKinds, TheKindArrivesOnlyWhenEveryMemberKnowsEveryonesDifficulty) {
  sv::test::TeamFixture team(
      {.members = 3, .hub = {.delay = 0.05, .jitter = 0.1, .seed = 5}, .prepareApp = [](App& a, int i) {
         RegisterGame(a);
         if (i != 2) a.Service<net::NetworkClient>().SetProperties({{"Difficulty", int32_t{1}}});
       }});
  std::vector<int> knownOnArrival(3, -1);
  for (int i = 0; i < team.size(); ++i)
    team.client(i).onRpcTraced.AddListener([&, i](const net::NetworkClient::RpcTrace& t) {
      if (t.name == "SyncSetUpGhost" && (!t.sent || i == 0))
        knownOnArrival[static_cast<size_t>(i)] = TeamDifficultyKnown(team.client(i)) ? 1 : 0;
    });
  SetUpTheHouse(team);
  if (HasFatalFailure()) return;
  const std::string drawn = team.app(0).FindObjectOfType<GhostSync>()->currentProfile->name;
  for (int i = 0; i < team.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(knownOnArrival[static_cast<size_t>(i)], 1);
    EXPECT_EQ(team.app(i).FindObjectOfType<GhostSync>()->currentProfile->name, drawn);
    EXPECT_EQ(team.log(i).Count("lists of ghost kinds differ"), 0);
    EXPECT_EQ(TeamDifficulty(team.client(i)), Difficulty::Easy) << "a missing value still reads as Easy";
  }
}

}  // namespace
}  // namespace sv::game::test
