#include "game/composition/SceneLoader.h"

#include <filesystem>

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
    if (size_t dot = stem.find('.'); dot != std::string::npos) stem.resize(dot);
    if (stem == sceneName) return app.LoadScene(sceneName);
  }
  app.log().Warning("Scene \"" + sceneName +
                    "\" is not among the built-in scenes; loading it from the downloaded content");
  std::string address = "Scenes/" + sceneName;
  auto* downloaded = app.FindService<DownloadedScenes>();
  if (!downloaded || !downloaded->load) {
    app.log().Error("Scene \"" + sceneName + "\" cannot be loaded: no downloaded content holds \"" + address +
                    "\" (the scenes bundle has not been downloaded); the current scene stays");
    return false;
  }
  return downloaded->load(address);
}

}  // namespace sv::game
