/*
 * Turns a tap asked for by code into a one-shot input-phase hook that presses the button.
 */
#include "engine/ui/Tap.h"

#include <memory>

namespace sv {

std::string TapNextFrame(App& app, Button* b, std::string_view what, std::function<void(bool)> landed) {
  if (!b) return "there is no " + std::string(what);
  if (!b->IsInteractable()) return std::string(what) + " is hidden or blocked";
  auto handle = std::make_shared<ListenerHandle>();
  Ref<Button> target(b);
  App* device = &app;
  *handle = app.AddPhaseHook(FramePhase::Input, [device, target, handle, landed = std::move(landed)] {
    // The handle is shared because AddPhaseHook returns it only after this callback, which needs
    // it, is built.
    device->RemovePhaseHook(FramePhase::Input, *handle);
    Button* button = target.Get();
    bool pressed = button && button->Press();
    if (landed) landed(pressed);
  });
  return "";
}

}  // namespace sv
