#include "game/tutorial/TutorialCursor.h"

#include <algorithm>
#include <cmath>

#include "engine/App.h"
#include "engine/camera/Camera.h"
#include "engine/physics/Collider.h"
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

Vector2 TutorialCursor::ScreenPointOf(GameObject& target) const {
  // A thing in the world: where the player's view shows the part the crosshair must rest on to take or
  // use it (its solid shape), kept on the screen's edge on its side while it is out of view, so that the
  // hand shows which way to turn.
  Vector3 world = target.transform().position();
  if (auto* solid = target.GetComponentInChildren<Collider>();
      solid && solid->gameObject().activeInHierarchy())
    world = solid->bounds().center;
  const Camera* eye = nullptr;
  for (PlayerBehaviour* p : app().FindObjectsOfType<PlayerBehaviour>())
    if (p->isLocal() && p->camera) eye = p->camera->GetComponent<Camera>();
  const float w = static_cast<float>(app().screenWidth()), h = static_cast<float>(app().screenHeight());
  if (!eye) return {w * 0.5f, h * 0.5f};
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
  for (double held = 0; held < kHold && target; held += dt()) {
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
