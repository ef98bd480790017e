/*
 * Puts the four start-up components listed below into the registry that the caller passes in, one
 * Add for each type.
 */
#include "game/core/Registration.h"
#include "engine/Registry.h"
#include "game/composition/CharacterMenuIniter.h"
#include "game/composition/GameIniter.h"
#include "game/composition/LocationIniter.h"
#include "game/composition/StartScreenIniter.h"

namespace sv::game {

void RegisterCompositionComponents(ComponentRegistry& r) {
  r.Add<GameIniter>();
  r.Add<StartScreenIniter>();
  r.Add<CharacterMenuIniter>();
  r.Add<LocationIniter>();
}

}  // namespace sv::game
