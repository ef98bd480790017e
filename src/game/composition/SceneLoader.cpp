/*
 * Turns a scene name into a load by trying sources in order: the built-in list, the loader
 * installed in DownloadedScenes, then a ContentLoader that fetches the content and loads the scene
 * when it is done. The first source that applies decides the result, and later ones are not tried.
 * The one-argument overload only supplies the current App. When no source applies, an error is
 * logged and false returned.
 */
#include "game/composition/SceneLoader.h"

#include <filesystem>

#include "engine/ui/UI.h"
#include "game/composition/ContentLoader.h"

namespace sv::game {

const std::vector<std::string>& SceneLoader::BuildList() {
  static const std::vector<std::string> kList = {kStartScreenScene, kCharacterMenuScene, kMultiplayerHubScene,
                                                 kLocationScene, kTutorialScene};
  return kList;
}

bool SceneLoader::LoadScene(const std::string& sceneName) {
  return LoadScene(App::Current(), sceneName);
}

bool SceneLoader::LoadScene(App& app, const std::string& sceneName) {
  const std::vector<std::string>& built = app.BuiltInScenes().empty() ? BuildList() : app.BuiltInScenes();
  for (const std::string& entry : built) {
    // Entries may be paths ("Scenes/StartScreen.scene.json"): compare the bare file name, exactly.
    std::string stem = std::filesystem::path(entry).filename().string();
    // Cuts at the first dot, so "Scenes/StartScreen.scene.json" becomes "StartScreen.scene.json"
    // and then "StartScreen"; an entry without a dot stays whole.
    if (size_t dot = stem.find('.'); dot != std::string::npos) stem.resize(dot);
    if (stem == sceneName) return app.LoadScene(sceneName);
  }
  app.log().Warning("Scene \"" + sceneName +
                    "\" is not among the built-in scenes; loading it from the downloaded content");
  std::string address = "Scenes/" + sceneName;
  auto* downloaded = app.FindService<DownloadedScenes>();
  if (downloaded && downloaded->load) return downloaded->load(address);

  // Not on this device yet (a team mate picked a location this member has not downloaded): fetch the
  // content first, with its bars on the current screen, and load once it is in.
  if (!app.Service<ContentSettings>().serverUrl.empty() && !app.FindObjectOfType<ContentLoader>(true)) {
    Canvas* canvas = app.FindObjectOfType<Canvas>();
    GameObject* progress =
        app.Instantiate(ContentLoader::kTemplate, canvas ? &canvas->gameObject() : nullptr);
    ContentLoader* loader = progress ? progress->GetComponent<ContentLoader>() : nullptr;
    if (loader) {
      app.log().Info("Scene \"" + sceneName +
                     "\" is not on this device yet; fetching the downloadable content");
      App* a = &app;
      // Runs after this call has returned, so it holds copies of the name and address, and it asks
      // for the service again because `load` may have been installed meanwhile.
      loader->onDone = [a, sceneName, address] {
        auto* d = a->FindService<DownloadedScenes>();
        if (d && d->load)
          d->load(address);
        else
          a->log().Error("Scene \"" + sceneName +
                         "\" cannot be loaded: the downloadable content did not arrive; the "
                         "current scene stays");
      };
      // True here means that the fetch has begun; if the content does not arrive, only the log
      // tells.
      return true;
    }
  }
  app.log().Error("Scene \"" + sceneName + "\" cannot be loaded: no downloaded content holds \"" + address +
                  "\" (the scenes bundle has not been downloaded); the current scene stays");
  return false;
}

}  // namespace sv::game
