/*
 * Update ties one touch to the stick by its finger id and stores that finger's offset; axes()
 * chooses at each call between the stored offset and the device's own input.
 */
#include "game/player/Joystick.h"

#include <algorithm>

#include "engine/App.h"
#include "engine/ui/UI.h"

namespace sv::game {

Vector2 Joystick::axes() const {
  if (!isActiveAndEnabled()) return {};
  if (finger_ >= 0) return touchAxes_;
  return app().input().joystick();
}

void Joystick::Update() {
  auto* rect = GetComponent<RectTransform>();
  const Input& input = app().input();
  if (finger_ >= 0) {
    const Touch* t = input.FindTouch(finger_);
    if (!t || t->phase == TouchPhase::Ended || t->phase == TouchPhase::Cancelled) {
      finger_ = -1;
      touchAxes_ = {};
      return;
    }
  } else if (rect && input.touchScreen()) {  // a mouse's clicks are for the buttons
    for (const Touch& t : input.touches())
      if (t.phase == TouchPhase::Began && rect->ScreenRect().Contains(t.position)) {
        finger_ = t.fingerId;
        break;
      }
  }
  if (finger_ < 0 || !rect) return;
  Rect r = rect->ScreenRect();
  // Both axes divide by half the width: on a rectangle 200 wide, an offset of 50 and 150 gives 0.5
  // and 1. The floor of 1 prevents division by zero.
  float half = std::max(1.0f, r.width * 0.5f);
  Vector2 d = input.FindTouch(finger_)->position - r.center();
  touchAxes_ = {Mathf::Clamp(d.x / half, -1, 1), Mathf::Clamp(d.y / half, -1, 1)};
}

}  // namespace sv::game
