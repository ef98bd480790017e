/*
 * Makes the advert manager known to the component registry.
 */
#include "game/core/Registration.h"
#include "engine/Registry.h"
#include "game/ads/AdManager.h"

namespace sv::game {

void RegisterAdsComponents(ComponentRegistry& r) {
  r.Add<AdManager>();
}

}  // namespace sv::game
