#include "engine/Registry.h"
#include "game/Registration.h"

namespace sv::game {

void RegisterCompositionComponents(ComponentRegistry& r) { (void)r; }

}  // namespace sv::game
