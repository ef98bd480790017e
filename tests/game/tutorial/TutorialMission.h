// The shipped tutorial, "Tutorial", played alone in one process as a player would: the tutorial's own
// set-up spawns the player and the ghost, and the test taps the HUD's buttons, walks (by placing the
// player), looks and uses the real tools of the scene.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "../../support/TeamFixture.h"
#include "engine/App.h"
#include "engine/render/MeshRenderer.h"
#include "engine/ui/Tap.h"
#include "game/Registration.h"
#include "game/audio/AudioManager.h"
#include "game/ghost/Ghost.h"
#include "game/ghost/GhostPresenter.h"
#include "game/ghost/GhostSync.h"
#include "game/ghost/GhostView.h"
#include "game/interactables/Door.h"
#include "game/interactables/LeaveGame.h"
#include "game/journal/Dashboard.h"
#include "game/journal/PlayerUIController.h"
#include "game/journal/TasksManager.h"
#include "game/player/Inventory.h"
#include "game/player/PhraseContainer.h"
#include "game/player/PlayerBehaviour.h"
#include "game/player/PlayerController.h"
#include "game/player/PlayerUI.h"
#include "game/player/TutorialCursor.h"
#include "game/scene/WindowsManager.h"
#include "game/tools/EMFReader.h"
#include "game/tools/Note.h"
#include "game/tools/PhotoCamera.h"
#include "game/tutorial/Cinematic.h"
#include "game/tutorial/TutorialController.h"

namespace sv::game::test {

class TutorialMission {
 public:
  explicit TutorialMission(bool start = true) {
    sv::test::TeamFixtureOptions t;
    t.members = 1;
    t.prepareApp = [](App& a, int) { RegisterGame(a); };
    team_ = std::make_unique<sv::test::TeamFixture>(std::move(t));
    app_ = &team_->app(0);
    EXPECT_TRUE(team_->LoadSceneAll("Tutorial"));
    if (!AudioManager::instance(app())) app().Instantiate("Prefabs/AudioManager");
    if (start) Start();
  }
  // A device that has reached the tutorial its own way (the start screen's button).
  explicit TutorialMission(App& device) : app_(&device) {}
  ~TutorialMission() {
    if (::testing::Test::HasFailure())
      for (auto& e : app().log().Entries())
        if (e.level != LogLevel::Info) std::printf("log: %s\n", e.text.c_str());
  }

  App& app() { return *app_; }
  TutorialController& controller() { return *app().FindObjectOfType<TutorialController>(); }
  PlayerBehaviour& player() { return *controller().player; }
  PlayerUI& ui() { return *player().playerUI(); }
  Inventory& inventory() { return *controller().playerInventory; }
  Ghost& ghost() { return *controller().ghost; }
  TutorialCursor& cursor() { return *ui().tutorialCursor; }
  std::string taskText() { return ui().taskView ? ui().taskView->text : ""; }
  std::string promptText() { return ui().extraPrompts ? ui().extraPrompts->text : ""; }
  int stage() { return controller().stage(); }
  template <class T>
  T& Tool() {
    for (auto& t : controller().toolItems)
      if (auto* found = dynamic_cast<T*>(t.Get())) return *found;
    throw std::runtime_error("no such tool in the tutorial");
  }
  std::vector<std::string> Windows() {
    std::vector<std::string> out;
    for (Window* w : app().FindObjectOfType<WindowsManager>()->windows())
      out.push_back(w->gameObject().name());
    return out;
  }
  bool WindowOpen(const std::string& name) {
    for (auto& w : Windows())
      if (w == name) return true;
    return false;
  }
  Window* FindWindow(const std::string& name) {
    for (Window* w : app().FindObjectOfType<WindowsManager>()->windows())
      if (w->gameObject().name() == name) return w;
    return nullptr;
  }
  // Taps the close button of the open window `name`; false when there is none to tap.
  bool CloseWindow(const std::string& name) {
    Window* w = FindWindow(name);
    if (!w) return false;
    for (Button* b : w->gameObject().GetComponentsInChildren<Button>())
      if (b->gameObject().name() == "CloseButton") return Press(b);
    return false;
  }
  bool Highlighted(GameObject& o, bool children) {
    // An object drawn at its size keeps its look on a child.
    MeshRendererBase* r = children ? nullptr : o.GetComponent<MeshRendererBase>();
    if (!r) r = o.GetComponentInChildren<MeshRendererBase>(true);
    return r && !r->overlayMaterials.empty();
  }

  void Step(int frames = 1) {
    for (int f = 0; f < frames; ++f) app_->Step();
  }
  void RunFor(double seconds) { Step(static_cast<int>(seconds * 60.0 + 0.5)); }
  bool StepUntil(const std::function<bool()>& done, double seconds = 30) {
    for (int f = 0; f < static_cast<int>(seconds * 60); ++f) {
      if (done()) return true;
      Step();
    }
    return done();
  }

  // ---- the player's moves ----
  void Place(Vector3 p) {
    player().transform().SetPosition(p);
    Step(2);
  }
  void Face(Vector3 point) {
    PlayerController* c = player().currentPlayer.Get();
    GameObject* cam = player().camera.Get();
    Vector3 eye = cam ? cam->transform().position() : player().transform().position();
    Vector3 d = point - eye;
    float flat = std::sqrt(d.x * d.x + d.z * d.z);
    float yaw = std::atan2(d.x, d.z) * Mathf::kRad2Deg;
    float pitch = -std::atan2(d.y, std::max(flat, 1e-4f)) * Mathf::kRad2Deg;
    if (c) {
      c->Xrotation = c->targetXrotation = yaw;
      c->Yrotation = c->targetYrotation = pitch;
      if (c->head) c->head->transform().SetLocalEulerAngles({pitch, 0, 0});
    }
    player().transform().SetEulerAngles({0, yaw, 0});
  }
  // Stands in front of a tool lying about and looks at it.
  void LookAt(ToolItem& tool) {
    Vector3 at = tool.transform().position();
    Vector3 here = player().transform().position();
    Vector3 flat{at.x - here.x, 0, at.z - here.z};
    if (flat.Magnitude() > 1.5f) Place(Vector3{at.x, 0, at.z} - flat.Normalized() * 1.0f);
    Face(at);
    Step(2);
  }
  bool TakeTool(ToolItem& tool) {
    LookAt(tool);
    bool ok = inventory().TryPickUp(&tool);
    Step(40);
    return ok && inventory().currentTool() == &tool;
  }
  // Taps in a frame's input phase, as a finger does: what the tap destroys goes at that frame's end.
  bool Press(Button* b) {
    if (!b) return false;
    bool pressed = false;
    TapNextFrame(app(), b, "the button", [&](bool p) { pressed = p; });
    Step();
    return pressed;
  }
  Button* PhraseButton(Phrase phrase) {
    PhraseContainer* pc = player().phraseContainer.Get();
    game::PhraseButton* pb = pc ? pc->ButtonFor(phrase) : nullptr;
    return pb ? pb->button.Get() : nullptr;
  }
  Vector3 Centre(const Ref<Collider>& c) { return c->bounds().center - Vector3{0, c->bounds().center.y, 0}; }
  Vector3 Centre(GameObject& o) {
    Vector3 p = o.transform().position();
    return {p.x, 0, p.z};
  }

  // ---- the stages as a player clears them ----
  // Everything the player is shown, in order, without repeats: task lines, prompts, cursor targets.
  struct Seen {
    std::vector<std::string> tasks, prompts, cursor;
  };
  Seen& seen() { return seen_; }
  void Record() {
    auto add = [](std::vector<std::string>& list, const std::string& v) {
      if (!v.empty() && (list.empty() || list.back() != v)) list.push_back(v);
    };
    hook_ = app().AddPhaseHook(FramePhase::Input, [this, add] {
      TutorialController* c = app().FindObjectOfType<TutorialController>();
      if (!c || !c->playerUIController) return;
      add(seen_.tasks, taskText());
      add(seen_.prompts, promptText());
      GameObject* target = cursor().target();
      add(seen_.cursor, target ? target->name() : "");
    });
  }
  void Start() {
    ASSERT_TRUE(StepUntil([&] { return controller().setupFinished(); }))
        << "the tutorial's set-up did not finish";
  }
  void Welcome() {
    ASSERT_TRUE(CloseWindow("Welcome"));
    UntilStage(0);
  }
  // Waits for stage n and, as a player reads it, for its task on the task line.
  void UntilStage(int n, double seconds = 30) {
    ASSERT_TRUE(StepUntil([&] { return stage() >= n; }, seconds)) << "stuck at stage " << stage();
    const TutorialItem* item = controller().tutorialQueue->current();
    std::string task = item && item->isStep() ? item->step->task() : "";
    if (!task.empty()) {
      ASSERT_TRUE(StepUntil([&] { return taskText() == task; }, 5)) << task;
    }
  }
  // Plays from the welcome window until stage `last` has been reached.
  void PlayTo(int last) {
    Welcome();
    if (last <= 0) return;
    ASSERT_TRUE(TakeTool(Tool<EMFReader>()));
    UntilStage(1);
    if (last <= 1) return;
    inventory().UseTool();
    UntilStage(2);
    if (last <= 2) return;
    LeaveGame& panel = *controller().leaveGamePanel;
    Place({10, 0, -8.5});
    panel.InformToAct();
    UntilStage(3);
    RunFor(3);  // the truck's door slides open
    if (last <= 3) return;
    Place(Centre(*app().FindObject("Toilet")));
    UntilStage(4);
    if (last <= 4) return;
    Place(Centre(controller().toolsTableBounds));
    inventory().TryDrop();
    Step(10);
    ASSERT_TRUE(TakeTool(Tool<Note>()));
    UntilStage(5);
    if (last <= 5) return;
    Place(Centre(controller().dropNoteBounds));
    inventory().TryDrop();
    UntilStage(6);
    if (last <= 6) return;
    ASSERT_TRUE(Press(controller().phraseContainer->switchButton.Get()));
    ASSERT_TRUE(Press(PhraseButton(Phrase::GiveMeASign)));
    UntilStage(7);
    if (last <= 7) return;
    RunFor(1.2);  // the ghost writes a second after the call
    LookAt(Tool<Note>());
    UntilStage(8, 10);
    if (last <= 8) return;
    MarkTheJournal();
    UntilStage(9);
    if (last <= 9) return;
    UntilStage(11, 10);
    if (last <= 11) return;
    ASSERT_TRUE(CloseWindow("Hide"));
    Step();
    Place(Centre(*app().FindObject("HidingCinematic")));
    UntilStage(12, 10);
    if (last <= 12) return;
    UntilStage(13, 15);
    if (last <= 13) return;
    Place(Centre(controller().comeOutOfCloset));
    UntilStage(14);
    if (last <= 14) return;
    ASSERT_TRUE(TakeTool(Tool<PhotoCamera>()));
    UntilStage(15);
    if (last <= 15) return;
    Place(Centre(*app().FindObject("Toilet")));
    UntilStage(16);
    if (last <= 16) return;
    ASSERT_TRUE(Press(controller().phraseContainer->switchButton.Get()));
    ASSERT_TRUE(Press(PhraseButton(Phrase::AreYouAngry)));
    RunFor(1.5);
    Place(Centre(*app().FindObject("TakePictureCinematic")));
    UntilStage(17, 10);
  }
  // Takes pictures of the ghost as it comes, until it is dead or `seconds` have passed. A picture only
  // counts with the ghost in sight and near, and there are four: the player waits for it.
  bool PhotographTheGhost(double seconds) {
    GhostSync* sync = app().FindObjectOfType<GhostSync>();
    GhostPresenter* body = app().FindObjectOfType<GhostPresenter>();
    return StepUntil(
        [&] {
          if (sync->isDead()) return true;
          Vector3 aim = body->transform().position() + Vector3{0, 1, 0};
          Face(aim);
          bool seen = body->ghostView && body->ghostView->visibility();
          float distance = (aim - player().camera->transform().position()).Magnitude();
          if (seen && distance < 5 && ui().useButton->gameObject().activeInHierarchy()) inventory().UseTool();
          return false;
        },
        seconds);
  }
  // From the last attack's picture window to the end of the mission.
  void FinishTheTutorial() {
    ASSERT_TRUE(StepUntil([&] { return WindowOpen("TakeThePicture"); }, 10));
    ASSERT_TRUE(CloseWindow("TakeThePicture"));
    ASSERT_TRUE(PhotographTheGhost(20)) << "the ghost did not die";
    UntilStage(18, 5);
    Place({10, 0, -8.5});
    controller().leaveGamePanel->InformToAct();
    UntilStage(19, 5);
    ASSERT_TRUE(StepUntil([&] { return WindowOpen("Gallery"); }, 20)) << "the mission did not end";
  }
  // The journal walk-through as the cursor leads it: EMF, the writing, the kind, close.
  void MarkTheJournal() {
    ASSERT_TRUE(Press(ui().dashBoardButton.Get()));
    Dashboard* d = app().FindObjectOfType<Dashboard>();
    ASSERT_NE(d, nullptr) << "the journal button opened no journal";
    auto slot = [&](EvidenceType type) -> Button* {
      for (EvidenceSlot* e : d->tasksManager->evidenceSlots)
        if (e->evidence == type) return e->parts.unselectButton.Get();
      return nullptr;
    };
    ASSERT_TRUE(Press(slot(EvidenceType::EMFReader)));
    ASSERT_TRUE(Press(slot(EvidenceType::Sign)));
    Button* kind = nullptr;
    for (GhostSlot* g : d->tasksManager->ghostSlots)
      if (g->ghostName() == ghost().profile->name) kind = g->parts.unselectButton.Get();
    ASSERT_TRUE(Press(kind));
    ASSERT_TRUE(Press(d->closeButtonComponent()));
  }

 private:
  std::unique_ptr<sv::test::TeamFixture> team_;
  App* app_ = nullptr;
  Seen seen_;
  ListenerHandle hook_;
};

}  // namespace sv::game::test
