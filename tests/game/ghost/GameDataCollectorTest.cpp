/*
 * Checks the journal, which holds marked evidence, a chosen ghost name and two settings, against
 * the ghost's profile read through its `GhostSync`. The fixture tests run on one bare app: `SetUp`
 * builds the profile and links journal to sync, and the tests then fill the journal through
 * `Collect` and `Remove` or by setting its public fields. `CanKillGhost` goes by the two settings,
 * while `IsGhostComplete` needs the evidence, the name and a dead ghost. The last test runs a
 * two-member mission instead, where journals arrive already linked and stay local to their member.
 */
#include "game/ghost/GameDataCollector.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../ghost/HouseMission.h"
#include "engine/App.h"
#include "game/Registration.h"
#include "game/core/GhostProfile.h"
#include "game/ghost/GhostSync.h"

namespace sv::game::test {
namespace {

using E = EvidenceType;

// One collector wired to a ghost whose kind is "Wraith" (EMF, spirit box, writing; amplitude 60,
// frequency 35), killed or not.
class GameDataCollectorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterGame(app);
    GameObject& ghost = app.CreateObject("Ghost");
    sync = &ghost.AddComponent<GhostSync>();
    auto kind = std::make_shared<GhostProfile>();
    kind->name = "Wraith";
    kind->amplitude = 60;
    kind->frequency = 35;
    for (E type : {E::EMFReader, E::Radio, E::Sign}) {
      auto evidence = std::make_shared<Evidence>();
      evidence->_evidenceType = type;
      // A chance of 0 still counts: the journal goes by the list, not by what showed.
      kind->evidences.push_back({"e", Asset<Evidence>(evidence), type == E::Sign ? 0 : 100});
    }
    sync->currentProfile = kind;
    journal = &app.CreateObject("Journal").AddComponent<GameDataCollector>();
    journal->ghostSync = sync;
  }
  // Death can take many frames after the call, so the app is stepped until the sync reports it,
  // for at most 480 steps. A failed ASSERT leaves only this helper: the failure is recorded, but
  // the calling test runs on.
  void KillGhost() {
    sync->SyncKillGhost(-1);
    for (int i = 0; i < 60 * 8 && !sync->isDead(); ++i) app.Step();
    ASSERT_TRUE(sync->isDead());
  }

  App app;
  GhostSync* sync = nullptr;
  GameDataCollector* journal = nullptr;
};

TEST_F(GameDataCollectorTest, FreshJournal) {
  EXPECT_TRUE(journal->selectedEvidences().empty());
  EXPECT_FALSE(journal->selectedGhost);
  EXPECT_EQ(journal->ghostAmplitude, 50);
  EXPECT_EQ(journal->ghostFrequency, 50);
  EXPECT_EQ(journal->evidenceToString.size(), 5u);
  EXPECT_FALSE(journal->evidenceToString.count(E::None));
  EXPECT_EQ(journal->evidenceToString.at(E::Sign), "Ghost Writing");
  EXPECT_FALSE(journal->IsGhostComplete());
  EXPECT_FALSE(journal->CanKillGhost()) << "the kind is at 60/35";
  sync->currentProfile = std::make_shared<GhostProfile>();
  // The sync holds its profile as const. The cast is legal because the object made just above is
  // itself non-const.
  const_cast<GhostProfile&>(*sync->currentProfile).amplitude = 50;
  const_cast<GhostProfile&>(*sync->currentProfile).frequency = 50;
  EXPECT_TRUE(journal->CanKillGhost()) << "a kind at 50/50 dies to an untouched camera";
}

TEST_F(GameDataCollectorTest, CollectAndRemoveGoByTheValuesExactType) {
  journal->Collect(std::any());
  journal->Collect(E::Radio);
  journal->Collect(E::Radio);  // the journal clears first; a second copy is kept as given
  journal->Collect(5);         // an int is not an evidence kind
  journal->Collect("Wraith");  // nor is a const char* a name
  EXPECT_EQ(journal->selectedEvidences(), (std::vector<E>{E::Radio, E::Radio}));
  EXPECT_FALSE(journal->selectedGhost);
  journal->Collect(std::string("Wraith"));
  EXPECT_EQ(journal->selectedGhost, "Wraith");

  journal->Collect(E::Sign);
  journal->Remove(E::Radio);
  // One call takes out one copy: {Radio, Radio, Sign} becomes {Radio, Sign}.
  EXPECT_EQ(journal->selectedEvidences(), (std::vector<E>{E::Radio, E::Sign}));
  // Removing a kind that is not marked, or an empty value, leaves both marks in place.
  journal->Remove(E::HandPrints);
  journal->Remove(std::any());
  EXPECT_EQ(journal->selectedEvidences().size(), 2u);
  journal->Remove(std::string("some other name"));
  EXPECT_FALSE(journal->selectedGhost) << "any string clears the chosen kind";
  journal->ClearSelectedEvidences();
  EXPECT_TRUE(journal->selectedEvidences().empty());
}

TEST_F(GameDataCollectorTest, CanKillGhostNeedsBothSettingsExactly) {
  // 34.9 against 35 shows that nothing is rounded or tolerated, and 35/60 that the two settings
  // are not interchangeable.
  struct Case {
    float amplitude, frequency;
    bool kills;
  } cases[] = {{60, 35, true}, {60, 36, false}, {61, 35, false}, {60, 34.9f, false}, {35, 60, false}};
  for (const Case& c : cases) {
    journal->ghostAmplitude = c.amplitude;
    journal->ghostFrequency = c.frequency;
    EXPECT_EQ(journal->CanKillGhost(), c.kills) << c.amplitude << "/" << c.frequency;
  }
  journal->ghostSync = nullptr;
  // The loop ended on 35/60, so the matching pair is set again; now only the missing sync can make
  // the answer false.
  journal->ghostAmplitude = 60;
  journal->ghostFrequency = 35;
  EXPECT_FALSE(journal->CanKillGhost()) << "no ghost set up";
}

TEST_F(GameDataCollectorTest, IsGhostCompleteTable) {
  // The solved row marks the evidence in another order than the profile lists it, so order must
  // not count; "wraith" shows that the name is compared case-sensitively.
  struct Case {
    const char* what;
    std::vector<E> marked;
    const char* name;  // null: none chosen
    bool dead;
    bool complete;
  } cases[] = {
      {"solved", {E::Sign, E::EMFReader, E::Radio}, "Wraith", true, true},
      {"ghost alive", {E::EMFReader, E::Radio, E::Sign}, "Wraith", false, false},
      {"one too few", {E::EMFReader, E::Radio}, "Wraith", true, false},
      {"one too many", {E::EMFReader, E::Radio, E::Sign, E::HandPrints}, "Wraith", true, false},
      {"a wrong one", {E::EMFReader, E::Radio, E::TempBelowZero}, "Wraith", true, false},
      {"wrong name", {E::EMFReader, E::Radio, E::Sign}, "wraith", true, false},
      {"no name", {E::EMFReader, E::Radio, E::Sign}, nullptr, true, false},
  };
  // All rows share one ghost, so it is killed once, just before the first row that needs it dead.
  bool killed = false;
  // Alive cases first: the death cannot be undone.
  std::stable_sort(std::begin(cases), std::end(cases),
                   [](const Case& a, const Case& b) { return a.dead < b.dead; });
  for (const Case& c : cases) {
    if (c.dead && !killed) {
      KillGhost();
      killed = true;
    }
    // The journal is shared as well, so each row resets it. Without the name's removal below, the
    // last row would keep "wraith" from the row before and come out incomplete for the wrong
    // reason.
    journal->ClearSelectedEvidences();
    for (E e : c.marked) journal->Collect(e);
    if (c.name)
      journal->Collect(std::string(c.name));
    else
      journal->Remove(std::string());
    EXPECT_EQ(journal->IsGhostComplete(), c.complete) << c.what;
  }
}

TEST(GameDataCollectorLocation, EveryMemberOfATeamInShadowVORNKeepsAJournalOfItsOwn) {
  auto kind = TestKind();
  // 70/20 differs from the 50/50 of a fresh journal, so an untouched one cannot match by chance.
  kind->amplitude = 70;
  kind->frequency = 20;
  HouseMission m(kind, {.members = 2});
  for (int i = 0; i < m.size(); ++i) {
    auto journals = m.app(i).FindObjectsOfType<GameDataCollector>();
    ASSERT_EQ(journals.size(), 1u) << "member " << i;
    EXPECT_EQ(journals[0]->ghostSync, &m.sync(i)) << "member " << i;
    EXPECT_FALSE(journals[0]->CanKillGhost());
  }
  GameDataCollector* first = m.app(0).FindObjectOfType<GameDataCollector>();
  first->ghostAmplitude = 70;
  first->ghostFrequency = 20;
  first->Collect(EvidenceType::Radio);
  // This leaves time for an update to reach member 1, so that its unchanged journal below shows
  // nothing was sent, not that something was still on its way.
  m.RunFor(0.5);
  EXPECT_TRUE(first->CanKillGhost()) << "the journal reads the kind the set-up gave the ghost";
  GameDataCollector* second = m.app(1).FindObjectOfType<GameDataCollector>();
  EXPECT_FALSE(second->CanKillGhost());
  EXPECT_TRUE(second->selectedEvidences().empty()) << "nothing of a journal travels";
}

}  // namespace
}  // namespace sv::game::test
