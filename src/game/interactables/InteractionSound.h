// The one place where the house's objects ask for a sound effect: through the device's audio manager,
// which honours the player's effects switch.
#pragma once

#include "engine/audio/AudioSource.h"
#include "game/audio/Sound.h"

namespace sv::game {

// Plays `sound` once on `source`. Nothing without a source or before the device has an audio manager
// (a scene loaded on its own in a tool or a test).
void PlayInteractionSound(Sound sound, AudioSource* source);

}  // namespace sv::game
