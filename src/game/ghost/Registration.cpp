#include "game/Registration.h"
#include "engine/Registry.h"
#include "game/ghost/Evidence.h"
#include "game/ghost/GhostProfile.h"

namespace sv::game {

void RegisterGhostComponents(ComponentRegistry& r) {
  r.AddAsset<Evidence>();
  r.AddAsset<GhostProfile>();
}

}  // namespace sv::game
