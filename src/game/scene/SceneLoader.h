// Loads scenes by name: from the scenes built into the application, or else from the downloaded content
// at the address "Scenes/" + name.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/App.h"

namespace sv::game {

// The scene names of the game's chain; the locations on offer are content (Locations.h).
inline constexpr const char* kStartScreenScene = "StartScreen";
inline constexpr const char* kCharacterMenuScene = "CharacterMenu";
inline constexpr const char* kMultiplayerHubScene = "MultiplayerHub";
inline constexpr const char* kTutorialScene = "Tutorial";

// How scenes that are not built in get loaded. The remote content loader installs `load` once the
// scenes bundle is on the device; until then there is none, and such a scene cannot load.
struct DownloadedScenes : AppService {
  explicit DownloadedScenes(App&) {}
  // Loads the scene at `address` in place of the current one; false (after logging why) when it cannot.
  std::function<bool(const std::string& address)> load;
};

// What a caller that must know how a load ends gives LoadScene. A scene that is not on the device yet loads
// only after the downloadable content is fetched, frames later, so the answer may come late.
struct SceneLoadRequest {
  // Asked once the fetch is done, just before the load: false drops the load (say, the member left the
  // team that was to play there). Unset: the load goes ahead.
  std::function<bool()> stillWanted;
  // The scene cannot be loaded, now or once the fetch is over: why, in words for the player. Runs once,
  // inside LoadScene or from the fetch's end; not when stillWanted dropped the load.
  std::function<void(const std::string& why)> onFailed;
};

class SceneLoader {
 public:
  // The game's build list, in build order: the chain's scenes and the built-in locations. An App
  // configured without its own list uses this one.
  static std::vector<std::string> BuildList(App& app);

  // Loads `sceneName` in place of the current scene (inside a frame, at its end). A name that is not
  // built in is looked up in the downloaded content; when that fails too the current scene stays.
  // Returns whether the load was started.
  static bool LoadScene(const std::string& sceneName);
  static bool LoadScene(App& app, const std::string& sceneName, SceneLoadRequest request = {});
};

}  // namespace sv::game
