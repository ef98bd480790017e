// The tutorial's machinery over the shipped scene: the queue and CompleteStep, the real-time waits, the
// stages' watchers at their edges, the highlight and the set-up's refusal of a half-wired scene.
#include <gtest/gtest.h>

#include "TutorialMission.h"

namespace sv::game::test {
namespace {

using namespace TutorialSteps;

// Brings a fresh TutorialMission to a chosen stage with PlayTo, or gives it a short script of its
// own, and then checks what does and does not move the stage on. Steps wait for CompleteStep with
// their own class, while waits end by the clock. Now reads the real-time clock, which runs on at a
// timeScale of zero, so the tests can measure waits during a pause. The last test instead breaks
// the scene before set-up runs.
double Now(TutorialMission& m) {
  return m.app().time().realtimeSinceStartup;
}

TEST(TutorialQueue, StepsAdvanceOnlyOnTheirExactClassAndShowTheirTask) {
  TutorialMission m;
  TutorialController& c = m.controller();
  using Item = std::optional<TutorialItem>;
  // Replaces the shipped script before any step is completed. The three steps are stages 0 to 2,
  // and the empty item at index 3 ends the script.
  c.tutorialQueue = std::make_unique<TutorialQueue>(std::vector<TutorialQueue::Stage>{
      [] { return Item(TutorialItem::Step<CallTheGhostWithCamera>()); },
      [] { return Item(TutorialItem::Step<TutorialStep>()); },
      [] { return Item(TutorialItem::Step<CallTheGhost>()); },
      [] { return Item(std::nullopt); },
  });
  struct Case {
    const char* what;
    void (*complete)(TutorialController&);
    int stage;
  } cases[] = {
      {"the first completion starts the script",
       [](TutorialController& t) { t.CompleteStep<TutorialStep>(); }, 0},
      {"same text, other class", [](TutorialController& t) { t.CompleteStep<CallTheGhost>(); }, 0},
      {"the base class is a step of its own", [](TutorialController& t) { t.CompleteStep<TutorialStep>(); },
       0},
      {"the current step", [](TutorialController& t) { t.CompleteStep<CallTheGhostWithCamera>(); }, 1},
      {"a late second call", [](TutorialController& t) { t.CompleteStep<CallTheGhostWithCamera>(); }, 1},
      {"the plain step", [](TutorialController& t) { t.CompleteStep<TutorialStep>(); }, 2},
      {"a step of another stage", [](TutorialController& t) { t.CompleteStep<KillTheGhost>(); }, 2},
      {"the last step ends the script", [](TutorialController& t) { t.CompleteStep<CallTheGhost>(); }, 3},
  };
  // The cases share one queue and each starts from the stage the last one left, so their order
  // matters. The stages run 0, 0, 0, 1, 1, 2, 2, 3. The first call only starts the script,
  // whatever its class: TutorialStep is not the class of stage 0. The late second call must leave
  // stage 1 alone, or a repeated event would skip a step.
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    k.complete(c);
    EXPECT_EQ(m.stage(), k.stage);
  }
  // The script has ended and its last step stays current.
  EXPECT_TRUE(c.tutorialQueue->ended());
  // Stops here on null, because the next line dereferences the current step.
  ASSERT_NE(c.tutorialQueue->current(), nullptr);
  EXPECT_TRUE(c.tutorialQueue->current()->Is<CallTheGhost>());
  ASSERT_TRUE(m.StepUntil([&] { return m.taskText() == "Call the ghost."; }, 5));
}

TEST(TutorialQueue, WaitsRunOnRealTimeWhilePausedAndNeverStopAtAStep) {
  TutorialMission m;
  m.PlayTo(9);
  ASSERT_EQ(m.stage(), 9);
  double start = Now(m);
  double gameTime = m.app().time().time;
  // With game time frozen, a wait counted in game time would not end, and UntilStage would not see
  // stage 10.
  m.app().time().timeScale = 0;
  m.UntilStage(10, 5);
  EXPECT_NEAR(Now(m) - start, 3, 0.1);
  m.UntilStage(11, 5);
  // Measured from the same start as before: 3 s for stage 9 and 2 s more for stage 10 make 5.
  EXPECT_NEAR(Now(m) - start, 5, 0.1);
  EXPECT_EQ(m.app().time().time, gameTime) << "game time stood still";
  // The task line stays hidden from the journal to the closet.
  EXPECT_EQ(m.controller().playerUIController->taskFader()->alpha, 0);
  m.app().time().timeScale = 1;
  // Ten seconds is twice both waits together. Stage 11 holds a step, so time alone must not end
  // it.
  m.RunFor(10);
  EXPECT_EQ(m.stage(), 11) << "the machine moved past a step by itself";
  EXPECT_TRUE(m.WindowOpen("Hide"));
}

// The line hidden when the house shuts stays hidden through the closet: the next task's fade-out starts
// from what the line shows, which is nothing.
TEST(TutorialTask, TheLineHiddenAtTheJournalNeverShowsAgainOnTheWayThroughTheCloset) {
  TutorialMission m;
  std::string hidden;
  int staleFrames = 0;
  ListenerHandle h = m.app().AddPhaseHook(FramePhase::Input, [&] {
    PlayerUIController* c = m.controller().playerUIController.Get();
    if (!c || m.stage() < 9) return;
    if (hidden.empty()) hidden = m.taskText();
    if (c->taskFader()->alpha > 0 && m.taskText() == hidden) ++staleFrames;
  });
  m.PlayTo(13);
  m.app().RemovePhaseHook(FramePhase::Input, h);
  ASSERT_FALSE(hidden.empty());
  EXPECT_EQ(staleFrames, 0) << "\"" << hidden << "\" came back";
  EXPECT_NE(m.taskText(), hidden);
}

TEST(TutorialStages, TheJournalStagePausesTheGameUntilTheWalkThroughEnds) {
  TutorialMission m;
  m.PlayTo(8);
  EXPECT_EQ(m.app().time().timeScale, 0);
  EXPECT_TRUE(m.ui().tutorialBackground->activeSelf());
  EXPECT_EQ(m.cursor().target(), &m.ui().dashBoardButton->gameObject());
  // Frames still run at a timeScale of zero, so this shows that the stage waits for the journal
  // and not for time to pass.
  m.RunFor(5);
  EXPECT_EQ(m.stage(), 8);
  EXPECT_TRUE(m.cursor().looping()) << "the cursor points while the game is paused";
  m.MarkTheJournal();
  m.UntilStage(9);
  EXPECT_EQ(m.app().time().timeScale, 1);
  EXPECT_FALSE(m.ui().dashBoardButton->gameObject().activeSelf());
  EXPECT_FALSE(m.ui().tutorialBackground->activeSelf());
  for (Door* d : m.app().FindObjectsOfType<Door>())
    if (d->isMain) {
      EXPECT_TRUE(d->locked && !d->isOpened);
    }
}

TEST(TutorialStages, TheToolTableWaitsForTheZoneBeforeItTakesTheDrop) {
  TutorialMission m;
  m.PlayTo(4);
  EXPECT_EQ(m.promptText(), "The ghost is here!");
  EXPECT_TRUE(m.Highlighted(m.Tool<Note>().gameObject(), true));
  // Dropped in the ghost's room: nothing moves until the player is at the table.
  m.inventory().TryDrop();
  m.RunFor(2);
  EXPECT_EQ(m.stage(), 4);
  EXPECT_TRUE(m.Tool<Note>().isLocked());
  // Entering the zone swaps the locks, the notebook free and the reader locked, and switches the
  // zone off. The stage itself moves on only when the notebook is taken.
  m.Place(m.Centre(m.controller().toolsTableBounds));
  m.Step(3);
  EXPECT_FALSE(m.Tool<Note>().isLocked());
  EXPECT_TRUE(m.Tool<EMFReader>().isLocked());
  EXPECT_FALSE(m.controller().toolsTableBounds->gameObject().activeSelf());
  ASSERT_TRUE(m.TakeTool(m.Tool<Note>()));
  m.UntilStage(5);
}

TEST(TutorialStages, TheNotebookMustBeDroppedInsideTheGhostsRoom) {
  TutorialMission m;
  m.PlayTo(5);
  m.Place(m.Centre(m.controller().dropNoteBounds));
  m.RunFor(3);
  EXPECT_EQ(m.stage(), 5) << "entering with the notebook is not enough";
  // Entering the room brings up the drop button and points the cursor at it; the drop is what
  // completes the stage.
  EXPECT_TRUE(m.ui().dropButton->gameObject().activeSelf());
  EXPECT_EQ(m.cursor().target(), &m.ui().dropButton->gameObject());
  m.inventory().TryDrop();
  m.UntilStage(6);
  EXPECT_TRUE(m.Tool<Note>().isLocked());
}

TEST(TutorialStages, LateEventsAndThePanelBetweenItsStagesChangeNothing) {
  TutorialMission m;
  m.PlayTo(6);
  // The reader's switch is still hooked from stage 1; the panel was locked again at stage 3.
  m.Tool<EMFReader>().onToolEnabled.Invoke();
  EXPECT_EQ(m.stage(), 6);
  LeaveGame& panel = *m.controller().leaveGamePanel;
  // Earlier stages have already used the panel, so the count is compared with its value here and
  // not with zero.
  int uses = panel.useCount;
  m.Place({10, 0, -8.5});
  panel.InformToAct();
  m.RunFor(1);
  EXPECT_EQ(panel.useCount, uses);
  EXPECT_EQ(m.stage(), 6);
  // No listener is left on the panel, so a later toggle cannot complete a step of a stage that is
  // over.
  EXPECT_EQ(panel.onTogled.RuntimeListenerCount(), 0u);
}

TEST(TutorialStages, TheSignIsCalledLookedAtAndPromptedInItsOwnTime) {
  TutorialMission m;
  m.PlayTo(6);
  Button* angry = m.PhraseButton(Phrase::AreYouAngry);
  EXPECT_FALSE(angry->IsInteractable());
  ASSERT_TRUE(m.Press(m.controller().phraseContainer->switchButton.Get()));
  EXPECT_FALSE(m.controller().phraseContainer->switchButton->IsInteractable());
  // The stage moves on with the press, before the ghost has answered; the sign is looked for only
  // after another 1.5 s.
  ASSERT_TRUE(m.Press(m.PhraseButton(Phrase::GiveMeASign)));
  EXPECT_EQ(m.stage(), 7) << "saying the phrase completes the call at once";
  m.RunFor(1.5);
  EXPECT_TRUE(m.Tool<Note>().hasSign());
  EXPECT_FALSE(m.ui().phraseContainer->activeSelf());
  // The sign is already in the book, so these 3 s show that only looking at it starts the prompt.
  m.RunFor(3);
  EXPECT_EQ(m.stage(), 7) << "the book has not been looked at";
  m.LookAt(m.Tool<Note>());
  double looked = Now(m);
  ASSERT_TRUE(m.StepUntil(
      [&] { return m.promptText() == "The ghost wrote in the notebook. You got the evidence!"; }, 5));
  // The text is set once the old prompt has faded out, which follows the 0.75 s.
  EXPECT_GE(Now(m) - looked, 0.75);
  ASSERT_TRUE(m.StepUntil([&] { return m.stage() == 8; }, 10));
  // Counted from the look: 0.75 s until the prompt is called for, then 4 s more before stage 8.
  EXPECT_NEAR(Now(m) - looked, 4.75, 0.1);
}

// The first step's pointer rests where the view shows the reader, follows it as the view turns, and
// waits on the screen's edge toward it while it is out of view.
TEST(TutorialStages, ThePointerMarksTheReaderWhereTheViewShowsIt) {
  TutorialMission m;
  m.PlayTo(0);
  ToolItem& reader = m.Tool<EMFReader>();
  m.LookAt(reader);
  ASSERT_EQ(m.cursor().target(), &reader.gameObject());
  auto* rect = m.cursor().GetComponent<RectTransform>();
  ASSERT_NE(rect, nullptr);
  const float w = static_cast<float>(m.app().screenWidth()), h = static_cast<float>(m.app().screenHeight());
  // The delay, the fade in and the glide; then it holds on the target.
  ASSERT_TRUE(m.StepUntil([&] { return m.cursor().alpha() > 0.99f; }, 5));
  m.RunFor(1.2);
  Vector2 at = rect->ScreenRect().center();
  EXPECT_NEAR(at.x, w / 2, 30) << "on the reader, under the crosshair";
  EXPECT_NEAR(at.y, h / 2, 30);
  struct Case {
    const char* view;
    float turn;   // degrees to the right of the reader
    float sideX;  // where the pointer waits, as a share of the width
  };
  const Vector3 eye = m.player().camera->transform().position(), target = reader.transform().position();
  const Vector3 ahead = target - eye;
  for (Case k :
       {Case{"the reader to the left, in view", 20, -1}, Case{"the reader behind, on the left", 120, 0.04f},
        Case{"the reader behind, on the right", -120, 0.96f}}) {
    SCOPED_TRACE(k.view);
    const float a = k.turn * Mathf::kDeg2Rad;
    Vector3 turned{ahead.x * std::cos(a) + ahead.z * std::sin(a), ahead.y,
                   -ahead.x * std::sin(a) + ahead.z * std::cos(a)};
    m.Face(eye + turned);
    ASSERT_TRUE(m.StepUntil([&] { return m.cursor().alpha() > 0.99f; }, 8));
    m.RunFor(1.2);
    at = rect->ScreenRect().center();
    if (k.sideX < 0) {
      EXPECT_LT(at.x, w / 2 - 100) << "left of the crosshair, where the reader shows";
      EXPECT_GT(at.x, w * 0.08f);
    } else {
      EXPECT_NEAR(at.x / w, k.sideX, 0.02) << "on the edge toward it";
      EXPECT_NEAR(at.y, h / 2, 2);
    }
  }
}

TEST(TutorialHighlight, AddsAndRemovesOnlyItsOwnMaterialOverTheOthers) {
  TutorialMission m;
  GameObject& camera = m.Tool<PhotoCamera>().gameObject();
  // The camera's look is its model, a child drawn at the tool's size.
  auto* r = camera.GetComponentInChildren<MeshRendererBase>(true);
  ASSERT_NE(r, nullptr);
  Asset<Material> own = r->material;
  const Material* glow = m.controller().highlightedMaterial.get();
  // Another further material drawn over the camera (its own look, standing in for any other).
  r->overlayMaterials = {own};
  m.controller().SetObjectBlinding(&camera, false, true);
  m.controller().SetObjectBlinding(&camera, false, true);
  ASSERT_EQ(r->overlayMaterials.size(), 2u) << "the highlight once, over the other";
  EXPECT_EQ(r->overlayMaterials[0].get(), own.get());
  EXPECT_EQ(r->overlayMaterials[1].get(), glow);
  EXPECT_EQ(r->material.get(), own.get());
  m.controller().SetObjectBlinding(&camera, false, false);
  ASSERT_EQ(r->overlayMaterials.size(), 1u);
  EXPECT_EQ(r->overlayMaterials[0].get(), own.get()) << "the other stays";
  m.controller().SetObjectBlinding(&camera, false, false);
  EXPECT_EQ(r->overlayMaterials.size(), 1u);
  EXPECT_EQ(r->material.get(), own.get());
}

// A scene that lacks one designer reference: one error naming it, and nothing half set up.
TEST(TutorialSetUp, AMissingReferenceIsNamedOnceAndNothingStarts) {
  struct Case {
    const char* field;
    void (*clear)(TutorialController&);
  } cases[] = {
      {"toolsTableBounds", [](TutorialController& c) { c.toolsTableBounds.Reset(); }},
      {"toiletDoor", [](TutorialController& c) { c.toiletDoor.Reset(); }},
      {"hidingCinematic", [](TutorialController& c) { c.hidingCinematic.Reset(); }},
      {"wardrobe", [](TutorialController& c) { c.wardrobe.Reset(); }},
      {"ghost", [](TutorialController& c) { c.ghost.Reset(); }},
  };
  // Each case has a mission of its own, so the error count starts afresh and one cleared field
  // cannot hide another.
  for (const Case& k : cases) {
    SCOPED_TRACE(k.field);
    // With false, the set-up has not run yet when the constructor returns, which leaves time to
    // clear the reference first.
    TutorialMission m(false);
    k.clear(m.controller());
    m.RunFor(2);
    // Exactly one error after two seconds of frames: the failed set-up must not report again on
    // each frame.
    EXPECT_EQ(m.app().log().Count("TutorialController", LogLevel::Error), 1);
    EXPECT_TRUE(m.app().log().Contains(k.field));
    // The player is absent both from the controller and from the scene, so the set-up gave up
    // before making one.
    EXPECT_EQ(m.controller().player.Get(), nullptr);
    EXPECT_FALSE(m.controller().setupFinished());
    EXPECT_TRUE(m.app().FindObjectsOfType<PlayerBehaviour>().empty());
  }
}

}  // namespace
}  // namespace sv::game::test
