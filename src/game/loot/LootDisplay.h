// What the loot's labels share: the player of this machine, and turning a label in the world so that
// this player reads it from the front.
#pragma once

#include "engine/Math.h"

namespace sv {
class App;
class Transform;
}  // namespace sv

namespace sv::game {

class PlayerBehaviour;

// The player object this machine owns, or null before it has spawned.
PlayerBehaviour* FindLocalPlayer(App& app);
// Points the label's forward along the line from the viewer to the label, kept upright.
void FaceAwayFrom(Transform& label, Vector3 viewer);

}  // namespace sv::game
