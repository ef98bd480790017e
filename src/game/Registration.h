// Registers every game component and data-asset class with an App, so its content files can name them.
#pragma once

#include "game/core/Registration.h"

namespace sv {
class App;
class ComponentRegistry;
}  // namespace sv

namespace sv::game {

// Call once per App before loading game content.
void RegisterGame(App& app);
// The component and data-asset classes alone, for an App that only reads content (the runner reading a
// scene's names) and must not start the services a playing device runs.
void RegisterGameTypes(ComponentRegistry& r);

}  // namespace sv::game
