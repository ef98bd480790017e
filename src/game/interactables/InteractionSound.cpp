/*
 * Reaches the audio manager through the source's own app, so the null check on the source has to
 * come first.
 */
#include "game/interactables/InteractionSound.h"

#include "game/audio/AudioManager.h"

namespace sv::game {

void PlayInteractionSound(Sound sound, AudioSource* source) {
  if (!source) return;
  if (AudioManager* manager = AudioManager::instance(source->app())) manager->PlaySound(sound, *source);
}

}  // namespace sv::game
