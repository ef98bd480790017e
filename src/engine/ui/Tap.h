// The one way code taps a button (the headless runner's scripts, bots, the desktop game's own flows,
// tests): as a finger's tap lands, in the next frame's input phase, where the UI's event system clicks
// what a touch let go of. What the tap destroys (a closing window, the very button, a scene it leaves)
// then goes at that frame's end rather than under the button's own call, and a scene load it asks for
// waits for the frame's end as a person's would.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "engine/App.h"
#include "engine/ui/UI.h"

namespace sv {

// Empty when the tap is on its way; otherwise why not ("there is no `what`", "`what` is hidden or
// blocked"). `landed`, when given, hears in that frame whether the button still took the press (it may
// have gone or been blocked since).
std::string TapNextFrame(App& app, Button* button, std::string_view what,
                         std::function<void(bool pressed)> landed = {});

}  // namespace sv
