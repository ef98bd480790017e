// The locations on offer: one data asset under "Locations/" per location built into the game, so a new
// location is its scene and one such file, with no list in code to extend. Single play picks among them,
// the team hub's leader chooses among them; both add what the downloaded content brought.
#pragma once

#include <string>
#include <vector>

#include "engine/App.h"
#include "engine/Reflect.h"
#include "engine/Resources.h"

namespace sv::game {

class Location : public DataAsset {
  SV_DATA_ASSET(Location)
 public:
  std::string scene;       // the location's scene, by name
  bool singlePlay = true;  // single play may pick it (a location made for teams may say no)

  void Reflect(Reflector& r) override {
    r.Field("scene", scene);
    r.Field("singlePlay", singlePlay);
  }
  std::string Validate() const override { return scene.empty() ? "scene is empty" : ""; }
};

inline constexpr const char* kLocationsFolder = "Locations";

// The scene names of the built-in locations, in the order of their files' names; with `singlePlay`,
// only those single play may pick.
std::vector<std::string> BuiltInLocations(App& app, bool singlePlay = false);

}  // namespace sv::game
