/*
 * Adds SkinData to the component registry, the one type registered here.
 */
#include "game/core/Registration.h"
#include "engine/Registry.h"
#include "game/persistence/SkinDataBase.h"

namespace sv::game {

void RegisterPersistenceComponents(ComponentRegistry& r) {
  r.Add<SkinData>();
}

}  // namespace sv::game
