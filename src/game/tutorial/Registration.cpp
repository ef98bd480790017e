#include "game/Registration.h"
#include "engine/Registry.h"

namespace sv::game {

void RegisterTutorialComponents(ComponentRegistry& r) {
  (void)r;
}

}  // namespace sv::game
