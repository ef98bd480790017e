#include "game/player/TutorialCursor.h"

#include <algorithm>
#include <cmath>

#include "engine/App.h"
#include "engine/camera/Camera.h"
#include "engine/navigation/NavMesh.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "game/player/PlayerBehaviour.h"

namespace sv::game {

void TutorialCursor::Init() {
  rect_ = GetComponent<RectTransform>();
  fader_ = GetComponent<CanvasGroup>();
  if (!fader_) fader_ = &gameObject().AddComponent<CanvasGroup>();
  // A pointer, not a control: it never takes the taps meant for what it points at.
  fader_->blocksRaycasts = false;
  SetAlpha(0);
  SetPosition({0, 0});
}

bool TutorialCursor::looping() const {
  return loop_ && app().routines().IsRunning(loop_.id());
}

void TutorialCursor::SetCursorTo(GameObject& target, double secondsDelay) {
  Stop();
  target_ = &target;
  loop_ = StartRoutine(ISetCursorTo(Ref<GameObject>(&target), secondsDelay));
}

void TutorialCursor::Stop() {
  StopRoutine(loop_);
  target_.Reset();
  SetAlpha(0);
  SetPosition({0, 0});
}

void TutorialCursor::SetPosition(Vector2 p) {
  if (rect_)
    rect_->anchoredPosition = p;
  else
    transform().SetLocalPosition({p.x, p.y, 0});
}

void TutorialCursor::SetAlpha(float a) {
  if (fader_) fader_->alpha = a;
}

Vector2 TutorialCursor::PositionOf(GameObject& target) const {
  if (!rect_) {
    Vector3 p = target.transform().position();
    return {p.x, p.y};
  }
  // The cursor's anchored position is its offset from its anchor point on the screen.
  Vector2 anchor = rect_->ScreenRect().center() - rect_->anchoredPosition;
  if (auto* there = target.GetComponent<RectTransform>()) return there->ScreenRect().center() - anchor;
  return ScreenPointOf(target) - anchor;
}

Vector3 TutorialCursor::WorldPointOf(GameObject& target, const PlayerBehaviour& player, Vector3 eye) const {
  // The part the crosshair must rest on to take or use it: its solid shape.
  Vector3 goal = target.transform().position();
  if (auto* solid = target.GetComponentInChildren<Collider>();
      solid && solid->gameObject().activeInHierarchy())
    goal = solid->bounds().center;
  // In plain sight, the thing itself.
  Vector3 toGoal = goal - eye;
  RaycastHit hit;
  const float distance = toGoal.Magnitude();
  if (distance < 1e-3f || !Physics::Raycast(app(), eye, toGoal / distance, hit, distance - 0.05f))
    return goal;
  for (const GameObject* o = hit.gameObject(); o; o = o->parent())
    if (o == &target) return goal;
  // Behind a wall or a shut door, the way there: the next turn of the walk the navigation mesh gives (a
  // doorway, a corner), at eye height, so that the player who follows the pointer comes round walls.
  const Vector3 feet = player.transform().position();
  NavMesh& mesh = app().scene().Service<NavMesh>();
  NavMeshPath path;
  if (!mesh.EnsureBuilt() || !mesh.CalculatePath(feet, goal, path) || path.corners.size() <= 2) return goal;
  constexpr float kPassed = 0.6f;  // metres from a turn at which it counts as reached
  for (size_t i = 1; i + 1 < path.corners.size(); ++i) {
    Vector3 c = path.corners[i];
    Vector3 flat{c.x - feet.x, 0, c.z - feet.z};
    if (flat.Magnitude() > kPassed) return {c.x, eye.y, c.z};
  }
  return goal;
}

Vector2 TutorialCursor::ScreenPointOf(GameObject& target) const {
  // A thing in the world: where the player's view shows it (or the way to it), kept on the screen's edge
  // on its side while it is out of view, so that the pointer shows which way to turn.
  const PlayerBehaviour* player = nullptr;
  const Camera* eye = nullptr;
  for (PlayerBehaviour* p : app().FindObjectsOfType<PlayerBehaviour>())
    if (p->isLocal() && p->camera && p->camera->GetComponent<Camera>()) {
      player = p;
      eye = p->camera->GetComponent<Camera>();
    }
  const float w = static_cast<float>(app().screenWidth()), h = static_cast<float>(app().screenHeight());
  if (!eye) return {w * 0.5f, h * 0.5f};
  Vector3 world = WorldPointOf(target, *player, eye->transform().position());
  Vector3 s = eye->WorldToScreenPoint(world);
  const float margin = std::min(w, h) * 0.08f;
  if (s.z <= 0) {
    // Behind the player: toward the side it lies on, at the middle of the height.
    Vector3 local = eye->transform().InverseTransformPoint(world);
    return {local.x >= 0 ? w - margin : margin, h * 0.5f};
  }
  return {std::clamp(s.x, margin, w - margin), std::clamp(s.y, margin, h - margin)};
}

Routine TutorialCursor::ISetCursorTo(Ref<GameObject> target, double secondsDelay) {
  auto dt = [this] { return app().time().unscaledDeltaTime; };
  // In front of whatever opened since: windows go on the same canvas.
  transform().SetAsLastSibling();
  SetPosition({0, 0});
  co_await WaitForSecondsRealtime(std::floor(secondsDelay));

  for (float i = 0; i <= 1; i += dt()) {
    SetAlpha(Mathf::Clamp01(i));
    co_await NextFrame{};
  }
  SetAlpha(1);

  if (!target) co_return;
  // The end is looked up again each frame: a thing in the world moves on the screen as the player turns.
  Vector2 start = position();
  for (float i = 0; i < 1 && target; i += dt()) {
    SetPosition(start + (PositionOf(*target) - start) * Mathf::Clamp01(i));
    co_await NextFrame{};
  }
  // A control of the HUD is pointed at again and again; a thing in the world stays marked until the
  // step is done, as the player may need a while to get there.
  const bool inTheWorld = !target->GetComponent<RectTransform>();
  for (double held = 0; (held < kHold || inTheWorld) && target; held += dt()) {
    SetPosition(PositionOf(*target));
    co_await NextFrame{};
  }
  if (!target) co_return;

  for (float i = 1; i >= 0; i -= dt()) {
    SetAlpha(i);
    co_await NextFrame{};
  }
  SetAlpha(0);
  // The next loop owns the handle from here; this one ends at its next wait.
  loop_ = StartRoutine(ISetCursorTo(target, kNextLoop));
}

}  // namespace sv::game
