// The controls of the held tool: its use through the HUD's use button, and dropping it.
#pragma once

#include <string>

#include "play/Actions.h"

namespace sv::game {
class PlayerBehaviour;
}

namespace sv::play {

// Act on the player's held tool; an empty string when done, else why not.
std::string Act(game::PlayerBehaviour& player, const Use& a);
std::string Act(game::PlayerBehaviour& player, const Drop& a);

}  // namespace sv::play
