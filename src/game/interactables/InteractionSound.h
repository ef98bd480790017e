// The one place where the house's objects ask for a sound effect, so they all go through the game's
// audio manager (which honours the player's effects setting) the same way.
#pragma once

#include <string_view>

#include "engine/audio/AudioSource.h"

namespace sv::game {

// Plays the effect "GameSounds/<name>" once on `source`; nothing when the source is missing.
void PlayInteractionSound(std::string_view soundName, AudioSource* source);

}  // namespace sv::game
