// The journal window over the shipped templates in the real location, opened from the HUD's journal
// button as a player opens it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../ghost/HouseMission.h"
#include "game/ghost/GameDataCollector.h"
#include "game/journal/Dashboard.h"
#include "game/journal/DashboardController.h"
#include "game/journal/TasksManager.h"

namespace sv::game::test {
namespace {

using E = EvidenceType;

class JournalWindow : public ::testing::Test {
 protected:
  // Called by each test and not from SetUp because the tests choose the location. record belongs
  // to the mission's app, so it is good only until m is replaced or reset.
  void Start(bool tutorial = false) {
    // Null: the kind is drawn as in a real mission; the journal offers the same list either way.
    m = std::make_unique<HouseMission>(nullptr, HouseMissionOptions{.members = 1, .tutorial = tutorial});
    record = app().FindObjectOfType<GameDataCollector>();
    ASSERT_NE(record, nullptr);
  }
  App& app() { return m->app(0); }
  // Taps inside a frame, as a finger does, so that what a tap destroys goes at the frame's end.
  void Tap(Button* b) {
    ASSERT_NE(b, nullptr);
    // Copied before the press because the press may destroy the button, as the close button does.
    std::string name = b->gameObject().name();
    bool pressed = false;
    // The flag keeps it to one successful press however often the phase runs while the hook is in
    // place.
    ListenerHandle h = app().AddPhaseHook(FramePhase::Input, [&] {
      if (!pressed) pressed = b->Press();
    });
    m->Step();
    app().RemovePhaseHook(FramePhase::Input, h);
    ASSERT_TRUE(pressed) << name << " could not be tapped";
  }
  // Returns null on failure, since a fatal assertion cannot be used in a function with a return
  // value; the callers assert on the result.
  Dashboard* Open() {
    GameObject* journalButton = app().FindObject("DashboardButton");
    EXPECT_NE(journalButton, nullptr);
    if (!journalButton) return nullptr;
    Tap(journalButton->GetComponent<Button>());
    auto* d = app().FindObjectOfType<Dashboard>();
    EXPECT_NE(d, nullptr) << "the journal button opened no journal";
    return d;
  }
  // The tap's own frame destroys the journal, so d and the slots taken from it must not be used
  // after this.
  void Close(Dashboard* d) {
    Tap(d->closeButtonComponent());
    EXPECT_EQ(app().FindObjectOfType<Dashboard>(), nullptr);
  }
  static TasksManager& Tasks(Dashboard* d) { return *d->tasksManager; }
  static EvidenceSlot* Slot(Dashboard* d, E type) {
    for (EvidenceSlot* s : Tasks(d).evidenceSlots)
      if (s->evidence == type) return s;
    return nullptr;
  }
  // Marks or unmarks as a tap does: on the button of the look now shown.
  void Mark(EvidenceSlot* s) { Tap(s->parts.unselectButton.Get()); }
  // The button names tell the look they belong to, not what they do: selectButton sits on a marked
  // slot, and tapping it unmarks.
  void Unmark(EvidenceSlot* s) { Tap(s->parts.selectButton.Get()); }
  void Mark(GhostSlot* s) { Tap(s->parts.unselectButton.Get()); }
  void Unmark(GhostSlot* s) { Tap(s->parts.selectButton.Get()); }
  // Evidence names come first, then ghost names, each in slot order, whatever order they were
  // tapped in.
  static std::vector<std::string> Marked(Dashboard* d) {
    std::vector<std::string> out;
    for (EvidenceSlot* s : Tasks(d).evidenceSlots)
      if (s->isSelected) out.push_back(s->evidenceName());
    for (GhostSlot* g : Tasks(d).ghostSlots)
      if (g->isSelected) out.push_back(g->ghostName());
    return out;
  }
  // An unset reference counts as not shown.
  static bool Shown(const Ref<GameObject>& o) { return o && o->activeSelf(); }

  std::unique_ptr<HouseMission> m;
  GameDataCollector* record = nullptr;
};

TEST_F(JournalWindow, OpensEmptyOnTheEvidencePageWithTheFearOfTheMomentAndFilledCatalogues) {
  Start();
  // The fear is set before opening because the gauge takes it at that moment: 37 shows as "37%"
  // and stays so when the fear goes to 80.
  m->sync(0).SetFearValue(37);
  m->Step();
  Dashboard* d = Open();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->currentPage(), 1);
  for (size_t i = 0; i < d->highlightedButtons.size(); ++i)
    EXPECT_EQ(Shown(d->highlightedButtons[i]), i == 1u) << i;

  std::vector<std::string> names;
  for (EvidenceSlot* s : Tasks(d).evidenceSlots) {
    names.push_back(s->parts.nameText->text);
    EXPECT_FALSE(s->isSelected);
    EXPECT_TRUE(Shown(s->parts.unselectedPanel) && !Shown(s->parts.selectedPanel)) << s->evidenceName();
  }
  EXPECT_EQ(names, (std::vector<std::string>{"EMF Red", "Freezing Temperature", "Fingerprints",
                                             "Ghost Writing", "Spirit Box"}));
  names.clear();
  for (GhostSlot* g : Tasks(d).ghostSlots) {
    names.push_back(g->parts.nameText->text);
    EXPECT_FALSE(g->isSelected || g->blocked()) << g->ghostName();
  }
  std::vector<std::string> offered;
  for (auto& p : m->sync(0).availableGhostProfiles) offered.push_back(p->name);
  EXPECT_FALSE(offered.empty());
  // The slots must follow the order of the mission's own list, not just hold the same kinds.
  EXPECT_EQ(names, offered);

  EXPECT_EQ(Tasks(d).fearValueText->text, "37%");
  m->sync(0).SetFearValue(80);
  m->Step();
  EXPECT_EQ(Tasks(d).fearValueText->text, "37%") << "the gauge is set only at opening";

  // Each catalogue page shows its folder's first two entries and a way on when there are more.
  ASSERT_EQ(d->objectsInfoGenerators.size(), 4u);
  for (auto& g : d->objectsInfoGenerators) {
    SCOPED_TRACE(g->objectsPath);
    // With two entries on a page, a third is what makes the next button show.
    ASSERT_GE(g->objectsInfoList.size(), 3u);
    EXPECT_EQ(g->firstObjectName->text, g->objectsInfoList[0]->objectName);
    EXPECT_EQ(g->secondObjectDescription->text, g->objectsInfoList[1]->objectDescription);
    EXPECT_TRUE(g->nextPageButton->gameObject().activeSelf());
    EXPECT_FALSE(g->lastPageButton->gameObject().activeSelf());
  }
  // A navigation button turns the page.
  Tap(d->navigationButtons[3].Get());
  EXPECT_EQ(d->currentPage(), 3);
}

TEST_F(JournalWindow, GhostWritingRulesOutTheKindsWithoutItAndUnmarkingReopensThemUnmarked) {
  Start();
  Dashboard* d = Open();
  ASSERT_NE(d, nullptr);
  GhostSlot *without = nullptr, *with = nullptr;
  // The conditional picks which pointer is assigned, so each ends on the last offered kind of its
  // sort, and stays null when there is none.
  for (GhostSlot* g : Tasks(d).ghostSlots) (g->ghostProfile->HasEvidenceType(E::Sign) ? with : without) = g;
  ASSERT_TRUE(with && without) << "the offered kinds must differ in ghost writing for this case";
  // Marked before the evidence, so that ruling a kind out is tried on one already chosen.
  Mark(without);
  EXPECT_TRUE(without->isSelected);

  Mark(Slot(d, E::Sign));
  for (GhostSlot* g : Tasks(d).ghostSlots) {
    bool lacks = !g->ghostProfile->HasEvidenceType(E::Sign);
    EXPECT_EQ(g->blocked(), lacks) << g->ghostName();
    EXPECT_EQ(Shown(g->parts.blockPanel), lacks) << g->ghostName();
  }
  EXPECT_FALSE(without->isSelected) << "a chosen kind that is ruled out is unmarked";
  EXPECT_TRUE(Shown(without->parts.unselectedPanel));

  Unmark(Slot(d, E::Sign));
  for (GhostSlot* g : Tasks(d).ghostSlots) EXPECT_FALSE(g->blocked() || g->isSelected) << g->ghostName();
}

TEST_F(JournalWindow, OneKindAtMostAndClosingWritesBackWhatReopeningRestores) {
  Start();
  Dashboard* d = Open();
  ASSERT_NE(d, nullptr);
  // The reference reaches into the open journal, so it is used only before Close.
  auto& ghosts = Tasks(d).ghostSlots;
  ASSERT_GE(ghosts.size(), 2u);
  Mark(ghosts[0]);
  Mark(ghosts[1]);
  EXPECT_FALSE(ghosts[0]->isSelected) << "a second kind unmarks the first";
  EXPECT_TRUE(ghosts[1]->isSelected);
  Unmark(ghosts[1]);
  EXPECT_EQ(Marked(d), std::vector<std::string>{});
  record->selectedGhost = "stale";  // closing with no kind marked clears whatever the record held
  Close(d);
  EXPECT_FALSE(record->selectedGhost);

  d = Open();
  ASSERT_NE(d, nullptr);
  // Marked out of slot order: the record keeps slot order.
  Mark(Slot(d, E::Radio));
  Mark(Slot(d, E::EMFReader));
  // Marked and unmarked again, so the record must show no trace of it.
  Mark(Slot(d, E::HandPrints));
  Unmark(Slot(d, E::HandPrints));
  GhostSlot* fits = nullptr;
  // The kind has to have both marked evidences, or it would be blocked and could not be marked.
  for (GhostSlot* g : Tasks(d).ghostSlots)
    if (g->ghostProfile->HasEvidenceType(E::EMFReader) && g->ghostProfile->HasEvidenceType(E::Radio))
      fits = g;
  ASSERT_NE(fits, nullptr) << "an offered kind with EMF and spirit box";
  // A copy, because the slot goes with the journal on Close and the name is compared afterwards.
  std::string kind = fits->ghostName();
  Mark(fits);
  Close(d);
  EXPECT_EQ(record->selectedEvidences(), (std::vector<E>{E::EMFReader, E::Radio}));
  EXPECT_EQ(record->selectedGhost, kind);

  d = Open();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(Marked(d), (std::vector<std::string>{"EMF Red", "Spirit Box", kind}));
  Close(d);
  EXPECT_EQ(record->selectedEvidences(), (std::vector<E>{E::EMFReader, E::Radio}))
      << "a close without changes";
}

TEST_F(JournalWindow, TheTutorialKindIsOfferedOnlyInTheTutorialLocation) {
  for (bool tutorial : {false, true}) {
    SCOPED_TRACE(tutorial ? "tutorial" : "mission");
    Start(tutorial);
    Dashboard* d = Open();
    ASSERT_NE(d, nullptr);
    bool offered = false;
    for (GhostSlot* g : Tasks(d).ghostSlots) offered |= g->ghostProfile->isTutorial;
    EXPECT_EQ(offered, tutorial);
    Close(d);
    // The old mission is taken down before the next Start; otherwise the new one would be built
    // while the old still stood, as the assignment in Start destroys it only afterwards.
    m.reset();
  }
}

// The tutorial's walk-through: everything locked, then EMF, then ghost writing, then the mission's kind,
// then the close button, each stage pointing the cursor at what is to be tapped next.
TEST_F(JournalWindow, TheTutorialWalkThroughOpensOneTargetAtATimeAndCompletesOnClose) {
  Start(true);
  Dashboard* d = Open();
  ASSERT_NE(d, nullptr);
  // The controller is added by hand and gets its mission and callbacks before Init and FirstOpen,
  // which start the walk and point the cursor at the first target.
  auto& walk = d->gameObject().AddComponent<DashboardController>();
  walk.ghostSync = &m->sync(0);
  std::vector<std::string> cursor;
  int completed = 0;
  // Records the target names in order instead of moving a cursor; each call must ask for a delay
  // of 1.
  walk.setCursorTo = [&](GameObject& target, double delay) {
    EXPECT_EQ(delay, 1);
    cursor.push_back(target.name());
  };
  walk.completeStep = [&] { ++completed; };
  walk.Init();
  walk.FirstOpen();
  ASSERT_FALSE(walk.allButtons.empty());
  EXPECT_FALSE(d->closeButtonComponent()->IsInteractable());
  EXPECT_FALSE(d->navigationButtons[0]->IsInteractable());
  // Reads the slots afresh on each call, so one check serves each stage: the list must hold just
  // the slot due next.
  auto openSlots = [&] {
    std::vector<std::string> out;
    for (EvidenceSlot* e : Tasks(d).evidenceSlots)
      if (!e->blocked()) out.push_back(e->evidenceName());
    for (GhostSlot* g : Tasks(d).ghostSlots)
      if (!g->blocked()) out.push_back(g->ghostName());
    return out;
  };
  EXPECT_EQ(openSlots(), std::vector<std::string>{"EMF Red"});
  EXPECT_FALSE(Slot(d, E::Sign)->parts.unselectButton->IsInteractable());

  Mark(Slot(d, E::EMFReader));
  EXPECT_EQ(openSlots(), std::vector<std::string>{"Ghost Writing"});
  Mark(Slot(d, E::Sign));
  // The last slot to open depends on the mission, so its name is taken from the current profile.
  const std::string kind = m->sync(0).currentProfile->name;
  EXPECT_EQ(openSlots(), std::vector<std::string>{kind});
  GhostSlot* target = nullptr;
  for (GhostSlot* g : Tasks(d).ghostSlots)
    if (g->ghostName() == kind) target = g;
  ASSERT_NE(target, nullptr);
  Mark(target);
  EXPECT_EQ(openSlots(), std::vector<std::string>{});
  EXPECT_TRUE(d->closeButtonComponent()->IsInteractable());
  EXPECT_EQ(completed, 0);
  // Four targets: the EMF slot at the start, then one more after each of the three marks, the last
  // being the close button.
  ASSERT_EQ(cursor.size(), 4u);
  EXPECT_EQ(cursor[3], d->closeButtonComponent()->gameObject().name());
  Close(d);
  // Completion comes from closing, not from the last mark, where the count was still 0.
  EXPECT_EQ(completed, 1);
  EXPECT_EQ(record->selectedGhost, kind);
  EXPECT_EQ(record->selectedEvidences(), (std::vector<E>{E::EMFReader, E::Sign}));
}

}  // namespace
}  // namespace sv::game::test
