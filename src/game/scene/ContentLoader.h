// Downloadable content: the shader bundle and the scenes bundle (a second location and what it alone
// needs), fetched once into the device's "Content" folder with two progress bars, then made known to the
// resources and the scene loader so that "Scenes/" + name loads from them.
//
// Nothing from the server is kept unchecked: the signed manifest (content key below) names each bundle's
// size and SHA-256; a bundle lands in a part file, is checked, and only then takes its name. A failed, short
// or mismatching download leaves no file, logs one error, and is tried again on the next start.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/App.h"
#include "engine/Object.h"
#include "engine/Reflect.h"
#include "engine/Routine.h"
#include "engine/content/Bundle.h"
#include "engine/ui/UI.h"

namespace sv::game {

// Where the content comes from and where it goes. Settings of the device: the server and the content key
// may be changed in the key-value store ("ContentServerUrl", "ContentPublicKey"); the front end, the
// runner and the tests may set the fields before the first loader runs.
class ContentSettings : public AppService {
 public:
  static constexpr const char* kServerUrlKey = "ContentServerUrl";
  static constexpr const char* kPublicKeyKey = "ContentPublicKey";
  // The public half of the key the project signs its bundles with (scripts/make-bundles.sh).
  static constexpr const char* kDefaultPublicKey =
      "b93277924ad9556c2374a6957c33565ee50a5b85af3e968a7764b66401c4c79e";

  explicit ContentSettings(App& app);

  std::string serverUrl;  // e.g. "http://127.0.0.1:8080"; bundles are under <serverUrl>/bundles/
  std::string publicKeyHex;
  std::filesystem::path folder;                                    // the persistent "Content" folder
  std::vector<std::string> files = {"shaders.tar", "scenes.tar"};  // fetched in this order
  uint64_t maxBundleBytes = 64ull << 20;
  bundle::ExtractLimits extractLimits;

  std::string UrlOf(const std::string& file) const { return serverUrl + "/bundles/" + file; }
  std::filesystem::path LocalPath(const std::string& file) const { return folder / file; }
  // Where an extracted bundle lives, searched by the resources after the built-in content.
  std::filesystem::path CatalogPath(const std::string& file) const;

  // The locations that the downloaded scenes bundle holds, by scene name, sorted (empty before it is in).
  std::vector<std::string> downloadedLocations;
};

class ContentLoader : public Component {
  SV_COMPONENT(ContentLoader, Component)
 public:
  static constexpr const char* kTemplate = "Prefabs/ContentProgress";  // the loader with its two bars

  Ref<Image> localProgress;   // the file being downloaded
  Ref<Image> globalProgress;  // over both files
  // Runs once the catalogue is refreshed, just before the loader removes itself (set from code).
  std::function<void()> onDone;

  void Reflect(Reflector& r) override;
  void OnEnable() override;

  // Makes the bundles already on the device known to the resources and the scene loader (extracting a
  // bundle whose extracted copy is missing or stale). Runs at the end of every loader; callable alone.
  static void RefreshCatalog(App& app);

 private:
  Routine IContent();
  bool started_ = false;
};

}  // namespace sv::game
