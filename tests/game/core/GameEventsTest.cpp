// The game's events come from the code that does the thing, on each member that applies it, once the
// thing has happened: a refused call raises nothing, and a thing done once is told once. Played over the
// shipped location with its shipped tools.
#include "game/core/GameEvents.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../tools/ToolMission.h"
#include "game/ghost/GhostSync.h"
#include "game/ghost/HuntState.h"
#include "game/ghost/IdleState.h"
#include "game/ghost/ParanormalActivityState.h"
#include "game/ghost/PreHuntState.h"

namespace sv::game::test {
namespace {

// What one member's bus told, as short lines.
class Heard {
 public:
  explicit Heard(App& app) {
    EventBus& bus = app.events();
    Add<EmfLevelChanged>(bus, [](auto& e) { return Line("emf", e.from, e.to); });
    Add<ThermometerShown>(bus, [](auto& e) { return "shown '" + e.from + "' > '" + e.shown + "'"; });
    Add<SignShown>(bus, [](auto& e) { return Line("sign", e.from, e.sign); });
    Add<PhotoTaken>(bus, [](auto& e) { return "photo " + std::to_string(e.count); });
    Add<GhostCaught>(bus, [](auto&) { return std::string("caught"); });
    Add<GhostDied>(bus, [](auto&) { return std::string("ghost died"); });
    Add<PlayerDied>(bus, [](auto& e) { return "died " + std::to_string(e.player.ownerActor()); });
    Add<HuntStarted>(bus, [](auto&) { return std::string("hunt"); });
    Add<HuntEnded>(bus, [](auto&) { return std::string("hunt over"); });
    Add<GhostStateChanged>(
        bus, [](auto& e) { return std::string("state ") + ToString(e.from) + " > " + ToString(e.to); });
  }
  std::vector<std::string> Take() { return std::exchange(lines_, {}); }

 private:
  static std::string Line(const char* what, int32_t from, int32_t to) {
    return std::string(what) + " " + std::to_string(from) + " > " + std::to_string(to);
  }
  template <class T, class F>
  void Add(EventBus& bus, F line) {
    subs_.push_back(bus.Listen<T>([this, line](const T& e) { lines_.push_back(line(e)); }));
  }
  std::vector<std::string> lines_;
  std::vector<Subscription> subs_;
};

using Lines = std::vector<std::string>;

struct GameEvents : ::testing::Test {
  ToolMission t{KindWith({EvidenceType::EMFReader}), 2};
  Heard heard0{t.app(0)}, heard1{t.app(1)};
  void SetUp() override {
    t.m.RunFor(0.1);
    heard0.Take();
    heard1.Take();
  }
};

TEST_F(GameEvents, AToolsChangeIsToldOnEveryMemberThatShowsIt) {
  t.Hold(1, kEMF);
  t.tool(1, kEMF).SyncUse();
  ASSERT_TRUE(t.m.StepUntil([&] { return t.tool(0, kEMF).isUsed; }, 120));
  EXPECT_EQ(heard1.Take(), Lines{"emf 0 > 1"});
  EXPECT_EQ(heard0.Take(), Lines{"emf 0 > 1"});
  t.tool(1, kEMF).SyncUse();
  ASSERT_TRUE(t.m.StepUntil([&] { return !t.tool(0, kEMF).isUsed; }, 120));
  EXPECT_EQ(heard0.Take(), Lines{"emf 1 > 0"});

  // The thermometer tells what its panel shows: the reading while on, nothing once off.
  t.Drop(1);
  t.Hold(1, kTermometr);
  auto& thermometer = t.tool<Termometr>(0, kTermometr);
  t.tool(1, kTermometr).SyncUse();
  ASSERT_TRUE(t.m.StepUntil([&] { return thermometer.isUsed; }, 120));
  ASSERT_TRUE(t.m.StepUntil([&] { return !std::isnan(thermometer.reading()); }, 600));
  std::string shown = thermometer.text->text;
  Lines lines = heard0.Take();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "shown '' > '" + shown + "'");
  t.tool(1, kTermometr).SyncUse();
  ASSERT_TRUE(t.m.StepUntil([&] { return !thermometer.isUsed; }, 120));
  EXPECT_EQ(heard0.Take(), Lines{"shown '" + shown + "' > ''"});
}

TEST_F(GameEvents, ARefusedCallRaisesNothingAndASignIsToldWhenItIsDrawn) {
  auto& note = t.tool<Note>(1, kNote);
  note.SyncSetSign(99);  // not one of its drawings
  t.m.RunFor(Note::kSignDelay + 0.5);
  EXPECT_EQ(heard1.Take(), Lines{});
  note.SyncSetSign(1);
  note.SyncSetSign(0);  // a note takes one sign
  EXPECT_EQ(heard1.Take(), Lines{}) << "told before the drawing shows";
  t.m.RunFor(Note::kSignDelay + 0.5);
  note.SyncSetSign(0);
  t.m.RunFor(Note::kSignDelay + 0.5);
  EXPECT_EQ(heard1.Take(), Lines{"sign -1 > 1"});
}

TEST_F(GameEvents, EachPhotoThatCatchesTheGhostIsToldAndTheGhostDiesOnce) {
  GhostSync& sync = t.m.sync(1);
  sync.SyncKillGhost(0);
  sync.SyncKillGhost(0);
  EXPECT_EQ(heard1.Take(), (Lines{"caught", "ghost died", "caught"}));
}

TEST_F(GameEvents, AKillIsOneDeathAndTheHuntsConditionsStartAndEndTheHunt) {
  GhostSync& sync = t.m.sync(1);
  int32_t victim = t.player(1, 1).networkView->viewId;
  sync.SetHuntConditions(true);
  sync.SyncKill(victim);
  sync.SyncKill(victim);  // caught already
  sync.SyncKill(-5);      // nobody's
  sync.SetHuntConditions(false);
  EXPECT_EQ(heard1.Take(),
            (Lines{"hunt", "died " + std::to_string(t.player(1, 1).ownerActor()), "hunt over"}));
}

// A state names its kind: the take-over message carries it, listeners read it, nothing casts.
TEST_F(GameEvents, TheGhostsSwitchesAreToldByTheKindsTheStatesName) {
  Ghost& ghost = *t.m.ghost(0);
  ghost.SetState<IdleState>();
  ghost.SetState<ParanormalActivityState>();  // its burst may go back to idle at once
  Lines lines = heard0.Take();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], "state None > Idle") << "the held-still stand-in names no kind";
  EXPECT_EQ(lines[1], "state Idle > ParanormalActivity");
  EXPECT_EQ(heard1.Take(), Lines{}) << "only the member that runs the ghost switches it";

  struct Case {
    std::shared_ptr<IGhostState> state;
    GhostStateKind kind;
    const char* name;
  };
  const Case cases[] = {
      {std::make_shared<IdleState>(), GhostStateKind::Idle, "Idle"},
      {std::make_shared<ParanormalActivityState>(), GhostStateKind::Paranormal, "ParanormalActivity"},
      {std::make_shared<PreHuntState>(), GhostStateKind::PreHunt, "PreHunt"},
      {std::make_shared<HuntState>(), GhostStateKind::Hunt, "Hunt"}};
  for (const Case& c : cases) {
    EXPECT_EQ(c.state->kind(), c.kind);
    EXPECT_STREQ(ToString(c.state->kind()), c.name);
  }
}

}  // namespace
}  // namespace sv::game::test
