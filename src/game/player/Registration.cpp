#include "game/Registration.h"
#include "engine/Registry.h"
#include "game/player/PlayerBehaviour.h"

namespace sv::game {

void RegisterPlayerComponents(ComponentRegistry& r) {
  r.Add<PlayerBehaviour>();
}

}  // namespace sv::game
