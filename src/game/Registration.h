// Registers every game component and data-asset class with an App, so its content files can name them.
#pragma once

#include "game/core/Registration.h"

namespace sv {
class App;
}  // namespace sv

namespace sv::game {

// Call once per App before loading game content.
void RegisterGame(App& app);

}  // namespace sv::game
