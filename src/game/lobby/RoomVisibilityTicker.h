// A tick box made of two objects, one shown when ticked and one when not, and a button that flips it.
// Ticked means visible to random joining (a public team).
#pragma once

#include "engine/Event.h"
#include "engine/Object.h"
#include "engine/ui/UI.h"

namespace sv::game {

class RoomVisibilityTicker : public Component {
  SV_COMPONENT(RoomVisibilityTicker, Component)
 public:
  Event<bool> onTicked;  // the new state, raised now by Tick
  Ref<GameObject> tickOn, tickOff;
  Button* button = nullptr;  // on this component's own object, taken by Init

  void Reflect(Reflector& r) override {
    r.Field("tickOn", tickOn);
    r.Field("tickOff", tickOff);
  }
  // Takes the button of its own object; a click calls Tick. Calling it again adds no second handler.
  void Init();
  void Tick();
  // Shows the state without raising onTicked.
  void SetTick(bool isTicked);
  bool isVisible() const;

 private:
  ListenerHandle click_;
};

}  // namespace sv::game
