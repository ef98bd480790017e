/*
 * Adds the audio components to the given registry, one call for each type.
 */
#include "game/core/Registration.h"
#include "engine/Registry.h"
#include "game/audio/AudioManager.h"
#include "game/audio/SoundBed.h"

namespace sv::game {

void RegisterAudioComponents(ComponentRegistry& r) {
  r.Add<AudioManager>();
  r.Add<Music>();
  r.Add<Sfx>();
  r.Add<SoundBed>();
}

}  // namespace sv::game
