// The on-screen joystick: horizontal and vertical axes from -1 to 1. A finger that comes down inside the
// joystick's rectangle steers it (its offset from the centre over half the rectangle's width); without
// one, the device's joystick input (the desktop's WASD, a bot's injected axes) is the answer. A hidden
// joystick gives no axes.
#pragma once

#include "engine/Math.h"
#include "engine/Object.h"

namespace sv::game {

class Joystick : public Component {
  SV_COMPONENT(Joystick, Component)

 public:
  Vector2 axes() const;
  float Horizontal() const { return axes().x; }
  float Vertical() const { return axes().y; }

  void Update() override;

 private:
  int finger_ = -1;  // the finger steering the stick, or -1
  Vector2 touchAxes_;
};

}  // namespace sv::game
