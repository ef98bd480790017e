#include "game/interactables/InteractionSound.h"

#include "engine/App.h"

namespace sv::game {

void PlayInteractionSound(std::string_view soundName, AudioSource* source) {
  if (!source) return;
  auto clip = source->app().resources().Load<AudioClip>("GameSounds/" + std::string(soundName), true);
  source->PlayOneShot(clip);
}

}  // namespace sv::game
