/*
 * Adds the view and transform sync components to the registry the caller passes in.
 */
#include "net/Registration.h"

#include "engine/Registry.h"
#include "net/NetworkTransform.h"
#include "net/NetworkView.h"

namespace sv::net {

void RegisterNetComponents(ComponentRegistry& registry) {
  registry.Add<NetworkView>();
  registry.Add<NetworkTransform>();
}

}  // namespace sv::net
