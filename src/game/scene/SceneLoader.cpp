/*
 * Resolves a scene name in three steps: the built-in list, the downloaded content, then a fetch of
 * that content. The first two answer at once; the fetch answers frames later through the loader's
 * onDone, which carries the caller's request with it.
 */
#include "game/scene/SceneLoader.h"

#include <filesystem>

#include "engine/ui/UI.h"
#include "game/scene/ContentLoader.h"
#include "game/scene/Locations.h"

namespace sv::game {

std::vector<std::string> SceneLoader::BuildList(App& app) {
  std::vector<std::string> list = {kStartScreenScene, kCharacterMenuScene, kMultiplayerHubScene};
  for (std::string& location : BuiltInLocations(app)) list.push_back(std::move(location));
  list.emplace_back(kTutorialScene);
  return list;
}

bool SceneLoader::LoadScene(const std::string& sceneName) {
  return LoadScene(App::Current(), sceneName);
}

bool SceneLoader::LoadScene(App& app, const std::string& sceneName, SceneLoadRequest request) {
  // Reports the reason and returns false, so it can end a load expression after ||.
  auto fail = [&request](const std::string& why) {
    if (request.onFailed) request.onFailed(why);
    return false;
  };
  const std::vector<std::string> built = app.BuiltInScenes().empty() ? BuildList(app) : app.BuiltInScenes();
  for (const std::string& entry : built) {
    // Entries may be paths ("Scenes/StartScreen.scene.json"): compare the bare file name, exactly.
    std::string stem = std::filesystem::path(entry).filename().string();
    // Cuts at the first dot, since "StartScreen.scene.json" has two extensions and must compare as
    // "StartScreen".
    if (size_t dot = stem.find('.'); dot != std::string::npos) stem.resize(dot);
    if (stem == sceneName)
      return app.LoadScene(sceneName) || fail("\"" + sceneName + "\" could not be loaded on this device");
  }
  app.log().Warning("Scene \"" + sceneName +
                    "\" is not among the built-in scenes; loading it from the downloaded content");
  std::string address = "Scenes/" + sceneName;
  const std::string missing = "this device's downloaded content has no \"" + sceneName + "\"";
  auto* downloaded = app.FindService<DownloadedScenes>();
  // Once the load function is installed its answer is final: a scene it lacks starts no new fetch.
  if (downloaded && downloaded->load) return downloaded->load(address) || fail(missing);

  // Not on this device yet (a team mate picked a location this member has not downloaded): fetch the
  // content first, with its bars on the current screen, and load once it is in.
  if (app.Service<ContentSettings>().serverUrl.empty()) {
    app.log().Error("Scene \"" + sceneName + "\" cannot be loaded: no downloaded content holds \"" + address +
                    "\" and no content server is set to fetch it from; the current scene stays");
    return fail("\"" + sceneName + "\" is not on this device and no content server is set to fetch it from");
  }
  // Only one loader runs at a time; while one exists, a further request fails below.
  if (!app.FindObjectOfType<ContentLoader>(true)) {
    Canvas* canvas = ScreenCanvas(app);
    GameObject* progress =
        app.Instantiate(ContentLoader::kTemplate, canvas ? &canvas->gameObject() : nullptr);
    ContentLoader* loader = progress ? progress->GetComponent<ContentLoader>() : nullptr;
    if (loader) {
      app.log().Info("Scene \"" + sceneName +
                     "\" is not on this device yet; fetching the downloadable content");
      App* a = &app;
      // The request moves into the callback, so `fail` must not be used on this path afterwards.
      loader->onDone = [a, sceneName, address, missing, request = std::move(request)] {
        if (request.stillWanted && !request.stillWanted()) {
          a->log().Info("Scene \"" + sceneName + "\" is fetched but no longer wanted here; it is not loaded");
          return;
        }
        // Looked up again, because the loader's refresh may have installed the load function since
        // the check above.
        auto* d = a->FindService<DownloadedScenes>();
        bool fetched = d && d->load;
        if (fetched && d->load(address)) return;
        if (!fetched)
          a->log().Error("Scene \"" + sceneName +
                         "\" cannot be loaded: the downloadable content did not arrive; the "
                         "current scene stays");
        if (request.onFailed)
          request.onFailed(
              fetched ? missing : "the downloadable content with \"" + sceneName + "\" could not be fetched");
      };
      // True here means the fetch has begun. A later failure reaches the caller only through
      // onFailed.
      return true;
    }
  }
  app.log().Error("Scene \"" + sceneName + "\" cannot be loaded: no downloaded content holds \"" + address +
                  "\" (the scenes bundle has not been downloaded); the current scene stays");
  return fail(missing);
}

}  // namespace sv::game
