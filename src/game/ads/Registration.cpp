#include "game/Registration.h"
#include "engine/Registry.h"

namespace sv::game {

void RegisterAdsComponents(ComponentRegistry& r) {
  (void)r;
}

}  // namespace sv::game
