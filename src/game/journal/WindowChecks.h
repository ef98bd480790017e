// Content checks of window templates, run by the tests over the shipped folder so that a broken or
// incomplete layout fails the build instead of a player's mission: each template builds, holds its
// window, holds every part the window's code reaches, and lays its visible parts out inside the screen
// at each supported screen size.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "engine/App.h"
#include "game/core/GhostProfileList.h"
#include "game/core/WindowType.h"

namespace sv::game {

// The screens the layouts are made for: the desktop's window and a wide phone held sideways.
inline const std::vector<std::pair<int, int>> kSupportedScreens = {{1280, 720}, {2400, 1080}};

// Every problem of the template "Windows/" + the kind's name, as "Windows/<kind>: <problem>" lines; empty
// when it is fine. Builds the window under a canvas of its own on `app` and removes it again.
std::vector<std::string> WindowTemplateProblems(App& app, WindowType kind);

// The kinds the camera's wheels can never be set to: an amplitude or frequency that is not a stop of the
// wheel (a multiple of 5 from 5 to 100) leaves the kind unkillable. One line per fault, naming the kind.
std::vector<std::string> CameraWheelProblems(const GhostProfileList& kinds);

}  // namespace sv::game
