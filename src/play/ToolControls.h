// The controls of the held tool: its use through the HUD's use button, and dropping it.
#pragma once

#include <string>

#include "play/Action.h"

namespace sv::game {
class PlayerBehaviour;
}

namespace sv::play {

// Acts on the player's held tool (Use or Drop); an empty string when done, else why not.
std::string ToolAction(game::PlayerBehaviour& player, ActionKind kind);

}  // namespace sv::play
