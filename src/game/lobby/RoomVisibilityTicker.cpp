/*
 * Keeps the tick in the active flag of the tickOn object rather than in a field. A click reaches
 * Tick, which reads that flag, shows the opposite through SetTick and then tells the listeners.
 */
#include "game/lobby/RoomVisibilityTicker.h"

#include "engine/App.h"

namespace sv::game {

void RoomVisibilityTicker::Init() {
  button = GetComponent<Button>();
  if (!button) {
    app().log().Error("RoomVisibilityTicker on \"" + gameObject().name() + "\" has no button on its object");
    return;
  }
  if (click_) return;
  Ref<RoomVisibilityTicker> self(this);
  // The handler holds a Ref, so a click after this component is gone does nothing.
  click_ = button->onClick.AddListener([self] {
    if (RoomVisibilityTicker* t = self.Get()) t->Tick();
  });
}

void RoomVisibilityTicker::Tick() {
  bool ticked = !isVisible();
  SetTick(ticked);
  onTicked.Invoke(ticked);
}

void RoomVisibilityTicker::SetTick(bool isTicked) {
  if (GameObject* on = tickOn.Get()) on->SetActive(isTicked);
  if (GameObject* off = tickOff.Get()) off->SetActive(!isTicked);
}

bool RoomVisibilityTicker::isVisible() const {
  GameObject* on = tickOn.Get();
  return on && on->activeSelf();
}

}  // namespace sv::game
