#include "game/Registration.h"
#include "engine/Registry.h"
#include "game/loot/WeightedItem.h"

namespace sv::game {

void RegisterLootComponents(ComponentRegistry& r) {
  r.Add<WeightedItem>();
}

}  // namespace sv::game
