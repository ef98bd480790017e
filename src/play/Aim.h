// Turning a player to look at a point, as a drag of the look control would, for scripted and bot players.
#pragma once

#include "engine/Math.h"
#include "game/player/PlayerBehaviour.h"

namespace sv::play {

// Turns the body towards `point` and, with `pitchToo`, the head up or down to it (within the
// controller's pitch limit).
void Face(game::PlayerBehaviour& p, Vector3 point, bool pitchToo);

}  // namespace sv::play
