/*
 * Collects scene names from the location assets, skipping those closed to single play when the
 * caller asks for that.
 */
#include "game/scene/Locations.h"

namespace sv::game {

std::vector<std::string> BuiltInLocations(App& app, bool singlePlay) {
  std::vector<std::string> scenes;
  for (const auto& location : app.resources().LoadAll<Location>(kLocationsFolder))
    if (!singlePlay || location->singlePlay) scenes.push_back(location->scene);
  return scenes;
}

}  // namespace sv::game
