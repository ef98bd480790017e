#include "game/Registration.h"
#include "engine/Registry.h"
#include "game/lobby/NetworkInitializer.h"

namespace sv::game {

void RegisterLobbyComponents(ComponentRegistry& r) {
  r.Add<NetworkInitializer>();
}

}  // namespace sv::game
