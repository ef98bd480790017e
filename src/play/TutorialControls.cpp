/*
 * Turns a tutorial action into a check that the caller runs once per frame until it returns true.
 * StartTutorialAction fails with a reason when the scene has no tutorial controller; otherwise the
 * check carries its own state and does the work of the action, such as tapping or aiming, as it is
 * polled.
 */
#include "play/TutorialControls.h"

#include "engine/ui/Tap.h"
#include "engine/ui/UI.h"
#include "game/ghost/GhostPresenter.h"
#include "game/ghost/GhostSync.h"
#include "game/ghost/GhostView.h"
#include "game/player/Inventory.h"
#include "game/player/PlayerBehaviour.h"
#include "game/player/PlayerController.h"
#include "game/player/PlayerUI.h"
#include "game/scene/WindowsManager.h"
#include "game/tutorial/TutorialController.h"
#include "play/Aim.h"

namespace sv::play {

namespace {

constexpr float kPictureReach = 5;  // metres: nearer than the camera's limit, so the picture counts

game::TutorialController* Controller(App& app) {
  return app.FindObjectOfType<game::TutorialController>();
}

}  // namespace

std::function<bool()> StartTutorialAction(App& app, const Action& a, std::string& error) {
  game::TutorialController* c = Controller(app);
  if (!c) {
    error = "this location is not the tutorial";
    return {};
  }
  // Held as a Ref because the check can outlast the controller and has to notice when it is gone.
  Ref<game::TutorialController> controller(c);
  if (const auto* close = std::get_if<CloseTutorialWindow>(&a)) {
    // Waits for the window (it may still be on its way, after a cinematic), then taps its close button.
    App* device = &app;
    std::string name = close->window;
    bool tapped = false;
    return [device, name, tapped]() mutable {
      // True comes one call after the tap was queued, which leaves the input phase between the two
      // frames for the press itself.
      if (tapped) return true;
      auto* wm = device->FindObjectOfType<game::WindowsManager>();
      if (!wm) return false;
      for (game::Window* w : wm->windows()) {
        if (w->gameObject().name() != name) continue;
        for (Button* b : w->gameObject().GetComponentsInChildren<Button>())
          if (b->gameObject().name() == "CloseButton" && b->IsInteractable()) {
            TapNextFrame(*device, b, "the button");
            tapped = true;
          }
      }
      return false;
    };
  }
  if (const auto* await = std::get_if<AwaitTutorialStage>(&a)) {
    int stage = await->stage;
    // A stage already passed counts too: waiting for 3 ends at 3 or at 5. A controller that is
    // gone also ends the wait, so the member is not held for good.
    return [controller, stage] { return !controller || controller->stage() >= stage; };
  }
  if (!std::holds_alternative<PhotographGhost>(a)) {
    error = "not a tutorial action";
    return {};
  }
  App* device = &app;
  return [controller, device] {
    game::GhostSync* sync = device->FindObjectOfType<game::GhostSync>();
    game::GhostPresenter* body = device->FindObjectOfType<game::GhostPresenter>();
    game::PlayerBehaviour* p = controller ? controller->player.Get() : nullptr;
    // The only way the action ends: the ghost is dead, or the ghost, its sync or the player is no
    // longer there.
    if (!sync || !body || !p || sync->isDead()) return true;
    Vector3 aim = body->transform().position() + Vector3{0, 1, 0};
    Face(*p, aim, true);
    game::PlayerUI* ui = p->playerUI();
    bool seen = body->ghostView && body->ghostView->visibility();
    // Without a camera the distance is made huge, so the reach test below fails and no picture is
    // taken.
    float distance = p->camera ? (aim - p->camera->transform().position()).Magnitude() : 1e9f;
    if (seen && distance < kPictureReach && ui && ui->useButton &&
        ui->useButton->gameObject().activeInHierarchy() && p->inventory)
      p->inventory->UseTool();
    // Using the tool does not finish the action; aiming and shooting go on each frame until the
    // test above ends it.
    return false;
  };
}

bool TutorialSetUpDone(App& app) {
  game::TutorialController* c = Controller(app);
  return c && c->setupFinished();
}

}  // namespace sv::play
