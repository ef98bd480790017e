/*
 * Plays the tutorial's scripted scenes, in which a timeline switches off the player's controller,
 * moves body and camera itself and sets the ghost's state. A scene starts at once through a forced
 * Activate, or when the player enters the trigger that an unforced Activate switched on; both ways
 * lead to Run, which stops an earlier timeline first. A timeline that plays to its end hands the
 * controls back and finishes in IBaseTimeLine, which invokes OnComplete. The movement loops count
 * t from 0 to 1 in shares of `duration`, one step a frame.
 */
#include "game/tutorial/Cinematic.h"

#include <cmath>

#include "engine/App.h"
#include "engine/navigation/NavMeshAgent.h"
#include "game/ghost/Ghost.h"
#include "game/ghost/GhostPresenter.h"
#include "game/ghost/GhostSync.h"
#include "game/ghost/HuntState.h"
#include "game/ghost/IdleState.h"
#include "game/interactables/Door.h"
#include "game/journal/PlayerUIController.h"
#include "game/player/PlayerController.h"
#include "game/player/PlayerUI.h"
#include "game/player/TutorialCursor.h"
#include "game/scene/WindowsManager.h"
#include "game/tutorial/TutorialController.h"

namespace sv::game {

namespace {
// Null for a player without a head; the timelines then skip the camera steps and still move the
// body.
Transform* CameraOf(PlayerController& c) {
  return c.head ? &c.head->transform() : nullptr;
}
// Hands the controls back: the controller starts again from the pose the timeline left.
void GiveControls(PlayerController& c) {
  c.SetEnabled(true);
  c.Init();
}
// The clamp lets callers pass a factor beyond 1 to finish early: 3 * t at t = 0.5 gives 1.5, which
// is held at 1, the end rotation.
Quaternion Lerp(Quaternion a, Quaternion b, float t) {
  return Quaternion::Slerp(a, b, Mathf::Clamp01(t));
}
}  // namespace

// ---- base ----

void Cinematic::Awake() {
  // The trigger starts switched off, so walking through it does nothing until Activate arms it.
  trigger = GetComponent<Collider>();
  if (trigger) trigger->SetEnabled(false);
}

bool Cinematic::running() const {
  // The handle may outlast its routine, so the scheduler is asked as well.
  return timeline_ && app().routines().IsRunning(timeline_.id());
}

void Cinematic::Activate(bool force) {
  if (!force) {
    if (trigger) trigger->SetEnabled(true);
    return;
  }
  PlayerController* controller = app().FindObjectOfType<PlayerController>();
  if (!controller) {
    app().log().Error(std::string(TypeName()) + ": no player to run the cinematic with");
    return;
  }
  Run(*controller);
}

void Cinematic::OnTriggerEnter(Collider& other) {
  if (!armed()) return;
  PlayerController* controller = other.GetComponent<PlayerController>();
  if (!controller) return;
  // Switched off before the run, so that stepping out and in again does not restart the scene.
  trigger->SetEnabled(false);
  Run(*controller);
}

void Cinematic::Run(PlayerController& controller) {
  StopRoutine(timeline_);
  timeline_ = StartRoutine(ITimeLine(Ref<PlayerController>(&controller)));
}

Routine Cinematic::ITimeLine(Ref<PlayerController>) {
  co_await IBaseTimeLine();
}

Routine Cinematic::IBaseTimeLine() {
  // Listeners of OnComplete run a frame later at the earliest, not in the step that ended the
  // scene.
  co_await NextFrame{};
  OnComplete.Invoke();
}

// ---- the closet ----

void HidingCinematic::Reflect(Reflector& r) {
  Super::Reflect(r);
  r.Field("wardrobe", wardrobe);
  r.Field("point", point);
  r.Field("duration", duration);
  r.Field("doors", doors);
}

Routine HidingCinematic::ITimeLine(Ref<PlayerController> controller) {
  // With no player or no point the scene ends here, before any control is taken, and OnComplete is
  // not invoked.
  if (!controller || !point) co_return;
  // The share of `duration` that one frame covers: with a duration of 2 seconds and a frame of
  // 0.02 the step is 0.01, or about 100 frames a loop. The three loops below run one after
  // another, so the whole movement takes about three durations.
  auto dt = [this] { return app().time().deltaTime / duration; };
  if (tutorialController) {
    tutorialController->SetObjectBlinding(wardrobe.Get(), false, false);
    if (TutorialCursor* pointer = tutorialController->cursor()) pointer->Stop();  // the spot is reached
  }
  controller->SetEnabled(false);
  Transform& body = controller->transform();
  Transform* camera = CameraOf(*controller);
  Quaternion look = camera ? camera->localRotation() : Quaternion::Identity();

  for (float t = 0; t < 1; t += dt()) {
    if (camera) camera->SetLocalRotation(Lerp(look, Quaternion::Identity(), t));
    co_await NextFrame{};
  }
  // The loop's last pose is drawn with t still below 1, at 0.99 for instance, so the exact end is
  // set afterwards. The walk and the turn below do the same.
  if (camera) camera->SetLocalRotation(Quaternion::Identity());

  Vector3 from = body.position(), to = point->transform().position();
  for (float t = 0; t < 1; t += dt()) {
    body.SetPosition(Vector3::Lerp(from, to, t));
    co_await NextFrame{};
  }
  body.SetPosition(to);

  Quaternion turnFrom = body.rotation(), turnTo = point->transform().rotation();
  for (float t = 0; t < 1; t += dt()) {
    body.SetRotation(Lerp(turnFrom, turnTo, t));
    co_await NextFrame{};
  }
  body.SetRotation(turnTo);

  // A copy: the list is designer data and must not change under the loop.
  std::vector<Ref<Door>> shut = doors;
  for (auto& ref : shut) {
    Door* door = ref.Get();
    if (!door) continue;
    // A door that is already shut is only locked.
    if (door->isOpened) door->Action(false);
    door->locked = true;
    co_await WaitForSeconds(kDoorPause);
  }

  if (tutorialController) tutorialController->CompleteStep<TutorialSteps::TutorialStep>();
  GiveControls(*controller);
  // This pause counts real time, while the hunt after it is measured in game seconds.
  co_await WaitForSecondsRealtime(kBeforeHunt);

  if (ghost) ghost->SetState<HuntState>();
  co_await WaitForSeconds(kHuntSeconds);

  // The ghost is tested again because it may have gone during the wait. Sound and panic are
  // stopped through its GhostSync, apart from the change of state.
  if (ghost) {
    ghost->SetState<IdleState>();
    if (GhostSync* sync = ghost->ghostSync.Get()) {
      sync->StopSound();
      sync->StopPlayersPanic();
    }
  }
  if (tutorialController) tutorialController->CompleteStep<TutorialSteps::HideInCloset>();
  // Goes through the copy made above, so the doors released are the ones that were locked, even if
  // the designer list has changed since.
  for (auto& ref : shut)
    if (Door* door = ref.Get()) door->locked = false;
  co_await IBaseTimeLine();
}

// ---- the picture ----

void TakePictureCinematic::Reflect(Reflector& r) {
  Super::Reflect(r);
  r.Field("onStepComplete", onStepComplete);
  r.Field("spawnPoint", spawnPoint);
  r.Field("point", point);
  r.Field("point2", point2);
  r.Field("duration", duration);
}

void TakePictureCinematic::StopTimeLines() {
  StopAllRoutines();
  // With the handle cleared, running() answers false at once.
  timeline_.Clear();
}

Routine TakePictureCinematic::ITimeLine(Ref<PlayerController> controller) {
  if (!controller || !point || !point2) co_return;
  auto dt = [this] { return app().time().deltaTime / duration; };
  if (ghost) ghost->SetState<IdleState>();
  if (tutorialController) {
    if (TutorialCursor* pointer = tutorialController->cursor()) pointer->Stop();  // the spot is reached
    tutorialController->CompleteStep<TutorialSteps::CallTheGhostWithCamera>();
  }
  controller->SetEnabled(false);
  Transform& body = controller->transform();
  Transform* camera = CameraOf(*controller);
  Quaternion look = camera ? camera->localRotation() : Quaternion::Identity();
  Quaternion startRotation = body.rotation();
  Vector3 start = body.position();
  // Facing away from the point's forward: the player flees with the ghost behind.
  Quaternion endRotation = point->transform().rotation() * Quaternion::Euler(0, 180, 0);
  Vector3 end = point->transform().position();

  for (float t = 0; t < 1; t += dt()) {
    // The factor 3 * t brings the camera level and turns the body within the first third of the
    // run; the remaining two thirds only move it.
    if (camera) camera->SetLocalRotation(Lerp(look, Quaternion::Identity(), 3 * t));
    body.SetRotation(Lerp(startRotation, endRotation, 3 * t));
    // Sways up to 0.2 units sideways and 0.1 up or down, about one and a half swings sideways and
    // three vertically over the run. The offset is added to the point on the straight line, not to
    // the last position, so it does not build up.
    Vector3 stagger = (body.right() * (2 * std::sin(10 * t)) + body.up() * std::sin(20 * t)) / 10;
    body.SetPosition(Vector3::Lerp(start, end, t) + stagger);
    co_await NextFrame{};
  }
  body.SetRotation(endRotation);
  if (camera) camera->SetLocalRotation(Quaternion::Identity());

  Quaternion turnFrom = body.rotation(), turnTo = point2->transform().rotation();
  // The step is doubled, so this turn takes half of `duration`.
  for (float t = 0; t < 1; t += 2 * dt()) {
    // The nod is laid over the turn: its sine is 0 at t = 0, reaches the full kNodDegrees at t =
    // 0.5 and is back near 0 at the end, where it meets turnTo without a jump.
    Quaternion turned = Lerp(turnFrom, turnTo, t);
    // A nod about the player's own side axis, down and back up.
    body.SetRotation(turned * Quaternion::AngleAxis(std::sin(3.14f * t) * kNodDegrees, Vector3::Right()));
    co_await NextFrame{};
  }
  body.SetRotation(turnTo);

  onStepComplete.Invoke();
  if (windowsManager) {
    auto* prompt = dynamic_cast<PromptWindow*>(windowsManager->Open(WindowType::TakeThePicture));
    // A window of another type, or none, makes the cast null, and no listener is added.
    if (Button* close = prompt ? prompt->_closeButton() : nullptr) {
      // The button may be clicked after this scene is gone, so the listener holds a Ref and tests
      // it instead of keeping `this`.
      Ref<TakePictureCinematic> self(this);
      close->onClick.AddListener([self] {
        TakePictureCinematic* c = self.Get();
        if (!c) return;
        if (c->playerUIController)
          if (PlayerUI* ui = c->playerUIController->playerUI(); ui && ui->useButton)
            ui->useButton->gameObject().SetActive(true);
        // The hunt begins with the player's click on the close button; the timeline itself does
        // not wait for that click.
        if (c->ghost) c->ghost->SetState<HuntState>();
      });
    }
  }
  co_await WaitForSecondsRealtime(kAfterWindow);

  // The agent is reached only after hasAgent() has confirmed it.
  if (ghost && ghost->presenter && ghost->presenter->hasAgent())
    ghost->presenter->agent().speed = kGhostSpeed;
  // The ghost's own component goes when it dies; its synchronisation stays.
  Ref<GhostSync> sync(ghost ? ghost->ghostSync.Get() : nullptr);
  // Named before the wait: GCC 12 destroys a lambda written inside a co_await expression twice, and a
  // Ref captured there let go of its target's life token once too often (the token's block was freed
  // under the Refs still holding it, and the heap corrupted when the last of them let go).
  auto dead = [sync] { return sync && sync->isDead(); };
  // The player's controller stays off until GhostSync reports the death.
  co_await WaitUntil(dead);

  // Turns the player to the point's own forward, a half turn from the direction of the flight. It
  // comes before GiveControls because the controller starts from the pose it finds.
  body.SetRotation(point->transform().rotation());
  GiveControls(*controller);
  if (playerUIController)
    if (PlayerUI* ui = playerUIController->playerUI()) ui->StopPanic();
  if (tutorialController) tutorialController->CompleteStep<TutorialSteps::KillTheGhost>();
  co_await IBaseTimeLine();
}

}  // namespace sv::game
