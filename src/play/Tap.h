// A tap on a button as a finger makes it, for scripted and bot players: in the next frame's input phase, so
// that what the tap destroys (a closing window and the very button) goes at that frame's end rather than
// under the button's own call.
#pragma once

#include <string>
#include <string_view>

#include "engine/App.h"
#include "engine/ui/UI.h"

namespace sv::play {

// Empty when the tap is on its way; otherwise why not ("there is no ...", "... is hidden or blocked").
std::string TapNextFrame(App& app, Button* button, std::string_view what);

}  // namespace sv::play
