#include "game/tutorial/TutorialCursor.h"

#include <cmath>

#include "engine/App.h"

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
  auto* there = target.GetComponent<RectTransform>();
  if (!there || !rect_) {
    Vector3 p = target.transform().position();
    return {p.x, p.y};
  }
  // The cursor's anchored position is its offset from its anchor point on the screen.
  Vector2 anchor = rect_->ScreenRect().center() - rect_->anchoredPosition;
  return there->ScreenRect().center() - anchor;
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
  Vector2 start = position(), end = PositionOf(*target);
  for (float i = 0; i < 1; i += dt()) {
    SetPosition(start + (end - start) * Mathf::Clamp01(i));
    co_await NextFrame{};
  }
  SetPosition(end);
  co_await WaitForSecondsRealtime(kHold);

  for (float i = 1; i >= 0; i -= dt()) {
    SetAlpha(i);
    co_await NextFrame{};
  }
  SetAlpha(0);
  // The next loop owns the handle from here; this one ends at its next wait.
  loop_ = StartRoutine(ISetCursorTo(target, kNextLoop));
}

}  // namespace sv::game
