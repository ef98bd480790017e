// The pointing hand on the player's HUD: it glides again and again from the middle of the display to
// the control the player should tap next; or it marks where the player's view shows the thing in the
// world to take, use or reach (following it as the view turns, on the screen's edge toward it while out
// of view, and through the next doorway or round the next corner while walls stand between), and stays
// until stopped.
// Everything runs on real time, so it keeps pointing while the game is paused.
#pragma once

#include "engine/Object.h"
#include "engine/Routine.h"
#include "engine/ui/UI.h"

namespace sv::game {

class PlayerBehaviour;

class TutorialCursor : public Component {
  SV_COMPONENT(TutorialCursor, Component)

 public:
  static constexpr double kHold = 1;      // real seconds at the target
  static constexpr double kNextLoop = 1;  // real seconds of nothing before the next loop

  // Takes its position and transparency from its own object (adds a transparency control if missing).
  void Init();
  // Replaces any loop with one towards `target`, which starts after `secondsDelay` whole seconds.
  void SetCursorTo(GameObject& target, double secondsDelay);
  // Ends the loop: fully transparent, at the middle.
  void Stop();

  GameObject* target() const { return target_.Get(); }
  bool looping() const;
  float alpha() const { return fader_ ? fader_->alpha : 0; }
  Vector2 position() const { return rect_ ? rect_->anchoredPosition : Vector2{}; }

 private:
  Routine ISetCursorTo(Ref<GameObject> target, double secondsDelay);
  Vector2 PositionOf(GameObject& target) const;
  Vector2 ScreenPointOf(GameObject& target) const;
  Vector3 WorldPointOf(GameObject& target, const PlayerBehaviour& player, Vector3 eye) const;
  void SetPosition(Vector2 p);
  void SetAlpha(float a);

  Ref<RectTransform> rect_;
  Ref<CanvasGroup> fader_;
  Ref<GameObject> target_;
  RoutineHandle loop_;
};

}  // namespace sv::game
