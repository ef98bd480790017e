/*
 * Checks now that a button can be tapped, then leaves the press to a one-shot input hook.
 */
#include "play/Tap.h"

#include <memory>

namespace sv::play {

std::string TapNextFrame(App& app, Button* b, std::string_view what) {
  if (!b) return "there is no " + std::string(what);
  if (!b->IsInteractable()) return std::string(what) + " is hidden or blocked";
  // Shared with the hook, which is created before its handle is known and needs it to remove
  // itself.
  auto handle = std::make_shared<ListenerHandle>();
  Ref<Button> target(b);
  App* device = &app;
  *handle = app.AddPhaseHook(FramePhase::Input, [device, target, handle] {
    device->RemovePhaseHook(FramePhase::Input, *handle);
    // The button may be destroyed before the hook runs; the tap then does nothing.
    if (Button* button = target.Get()) button->Press();
  });
  return "";
}

}  // namespace sv::play
