/*
 * Fetches the bundles that the content folder lacks, checks them and hands their extracted copies
 * to the resources. An enabled loader starts one routine, which reads the signed manifest,
 * downloads the missing bundles in turn, refreshes the catalogue, calls onDone and destroys its
 * own object. A failed fetch does not cut the routine short, so bundles already on the device
 * still become usable. The settings and the scene-loading function live in app services, and so
 * outlast the loader.
 */
#include "game/scene/ContentLoader.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <system_error>

#include "engine/KeyValueStore.h"
#include "engine/Log.h"
#include "engine/Resources.h"
#include "engine/content/WebDownload.h"
#include "game/scene/SceneLoader.h"

namespace sv::game {

namespace fs = std::filesystem;

namespace {

// An empty variable counts as unset. With only HOME=/home/me set, the result is
// /home/me/.local/share/shadowvorn/Content.
fs::path DefaultContentFolder() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
    return fs::path(xdg) / "shadowvorn" / "Content";
  if (const char* home = std::getenv("HOME"); home && *home)
    return fs::path(home) / ".local" / "share" / "shadowvorn" / "Content";
  return fs::temp_directory_path() / "shadowvorn" / "Content";
}

bool ReadAll(const fs::path& file, std::vector<uint8_t>& out) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  // Reaching the end of the file is the normal way out, so only bad() counts as a failed read.
  return !in.bad();
}

// One small file from the server into memory, through a part file that never stays.
Routine IFetchSmall(App& app, std::string url, fs::path scratch, uint64_t maxBytes, std::vector<uint8_t>& out,
                    std::string& error) {
  (void)app;
  auto dl = std::make_unique<WebDownload>(WebDownloadDef{url, scratch, maxBytes});
  while (!dl->done()) co_await NextFrame{};
  // On success `error` stays untouched, so the caller must pass it in empty and test it
  // afterwards.
  if (!dl->ok()) {
    error = url + ": " + dl->error();
  } else if (!ReadAll(dl->partFile(), out)) {
    error = "cannot read the download of " + url;
  }
  // Runs on success too: the bytes are in `out` by now, and the part file is not needed again.
  dl->Discard();
}

}  // namespace

ContentSettings::ContentSettings(App& app) {
  KeyValueStore& store = app.store();
  serverUrl = store.GetString(kServerUrlKey, "");
  publicKeyHex = store.GetString(kPublicKeyKey, kDefaultPublicKey);
  folder = DefaultContentFolder();
}

fs::path ContentSettings::CatalogPath(const std::string& file) const {
  // "scenes.tar" is extracted to Catalog/scenes inside the content folder, apart from the bundle
  // itself.
  std::string stem = fs::path(file).stem().string();
  return folder / "Catalog" / stem;
}

void ContentLoader::Reflect(Reflector& r) {
  r.Field("localProgress", localProgress);
  r.Field("globalProgress", globalProgress);
}

void ContentLoader::OnEnable() {
  // Enabling the object again must not start a second download beside the first.
  if (started_) return;
  started_ = true;
  StartRoutine(IContent());
}

Routine ContentLoader::IContent() {
  App& a = app();
  ContentSettings& settings = a.Service<ContentSettings>();
  auto setFill = [](Ref<Image>& image, float value) {
    if (Image* i = image.Get()) i->fillAmount = value > 1 ? 1 : value;
  };
  setFill(localProgress, 0);
  setFill(globalProgress, 0);
  // The rest runs in a later frame, which leaves the code that instantiated this loader time to
  // set onDone.
  co_await NextFrame{};

  std::vector<std::string> missing;
  std::error_code ec;
  for (const std::string& f : settings.files)
    if (!fs::exists(settings.LocalPath(f), ec)) missing.push_back(f);

  // The manifest is read only when something is to be fetched, and nothing is fetched without it.
  bundle::Manifest manifest;
  bool haveManifest = false;
  if (!missing.empty()) {
    std::string why;
    auto key = bundle::ParsePublicKey(settings.publicKeyHex);
    if (settings.serverUrl.empty()) {
      // A choice of the device, not a failure: without a content server there is no downloadable content.
      a.log().Info("Content: no content server is set (\"" + std::string(ContentSettings::kServerUrlKey) +
                   "\"); the downloadable locations stay off");
      // Emptying the list also keeps the error below from being logged for a device that simply
      // has no server.
      missing.clear();
    } else if (!key) {
      why = "the content key \"" + settings.publicKeyHex + "\" is not 64 hex digits";
    } else {
      fs::create_directories(settings.folder, ec);
      std::vector<uint8_t> text, sig;
      std::string error;
      co_await IFetchSmall(a, settings.UrlOf("manifest.json"), settings.folder / ".manifest", 1 << 20, text,
                           error);
      // The signature is fetched only once the manifest has arrived; haveManifest turns true only
      // after the two verify against the key.
      if (error.empty())
        co_await IFetchSmall(a, settings.UrlOf("manifest.json.sig"), settings.folder / ".manifest-sig", 4096,
                             sig, error);
      if (!error.empty())
        why = error;
      else if (bundle::VerifyManifest(text, sig, *key, manifest, &why))
        haveManifest = true;
    }
    if (!haveManifest && !missing.empty())
      a.log().Error("Content: the bundles could not be fetched: " + why +
                    "; the game goes on without them and tries again on the next start");
  }

  // The bars show bytes received of bytes expected, as the manifest states them: the one for the file
  // on its way, the other over every file this loader fetches.
  uint64_t totalExpected = 0, totalDone = 0;
  if (haveManifest)
    for (const std::string& f : missing)
      if (auto entry = manifest.files.find(f); entry != manifest.files.end())
        totalExpected += std::min(entry->second.size, settings.maxBundleBytes);
  // A total of 0 gives an empty bar instead of a division by zero.
  auto share = [](uint64_t part, uint64_t whole) {
    return whole > 0 ? static_cast<float>(static_cast<double>(part) / static_cast<double>(whole)) : 0.0f;
  };

  const int count = static_cast<int>(settings.files.size());
  for (int i = 0; i < count; ++i) {
    const std::string& name = settings.files[static_cast<size_t>(i)];
    fs::path local = settings.LocalPath(name);
    if (!fs::exists(local, ec) && haveManifest) {
      auto entry = manifest.files.find(name);
      std::string url = settings.UrlOf(name);
      if (entry == manifest.files.end()) {
        a.log().Error("Content: " + name +
                      " is not in the server's manifest; it is tried again on the next start");
      } else {
        // The same cap went into totalExpected, so the parts add up to the whole. It is also the
        // most the download may receive.
        uint64_t expected = std::min(entry->second.size, settings.maxBundleBytes);
        WebDownloadDef def{url, local, expected};
        auto dl = std::make_unique<WebDownload>(def);
        auto show = [&] {
          setFill(localProgress, share(dl->bytes(), expected));
          setFill(globalProgress, share(totalDone + std::min(dl->bytes(), expected), totalExpected));
        };
        while (!dl->done()) {
          show();
          co_await NextFrame{};
        }
        show();
        // Counted whether or not the file is kept, so the overall bar never steps back: with
        // bundles of 10 and 30 MB it stands at 0.25 after the first.
        totalDone += expected;
        std::string why;
        bool kept = false;
        if (!dl->ok())
          why = dl->error();
        else if (bundle::MatchesEntry(dl->partFile(), entry->second, &why))
          kept = dl->Commit(&why);
        // A file takes its final name only through Commit, after the manifest entry matched.
        // Otherwise the next start finds it missing and fetches it again.
        if (!kept) {
          dl->Discard();
          a.log().Error("Content: " + name + " from " + url + " was not kept: " + why +
                        "; it is tried again on the next start");
        } else {
          a.log().Info("Content: " + name + " downloaded (" + std::to_string(dl->bytes()) + " bytes)");
        }
        co_await NextFrame{};
      }
    }
  }
  setFill(globalProgress, 1);

  RefreshCatalog(a);
  // The refresh comes first because onDone may load a scene from the new content. The callback is
  // moved to a local, so it runs at most once.
  if (auto done = std::move(onDone)) done();
  a.Destroy(gameObject());
}

void ContentLoader::RefreshCatalog(App& app) {
  ContentSettings& settings = app.Service<ContentSettings>();
  std::error_code ec;
  bool scenes = false;
  for (const std::string& name : settings.files) {
    fs::path local = settings.LocalPath(name);
    if (!fs::is_regular_file(local, ec)) continue;
    fs::path catalog = settings.CatalogPath(name);
    // The extracted copy is stamped with its bundle's hash, so a bundle is unpacked once.
    std::string sha = bundle::Sha256File(local);
    std::string stamp;
    {
      std::ifstream in(catalog / ".bundle-sha256");
      std::getline(in, stamp);
    }
    // The stamp is written only after a full extraction, so an interrupted one leaves no matching
    // stamp and is repeated. A bundle that cannot be hashed is never taken as up to date.
    if (stamp != sha || sha.empty()) {
      std::string why;
      if (!bundle::Extract(local, catalog, settings.extractLimits, &why)) {
        app.log().Error("Content: " + name + " could not be unpacked: " + why +
                        "; it is removed and fetched again on the next start");
        // Without the bundle file, the next loader lists it as missing, which is what triggers the
        // new fetch.
        fs::remove(local, ec);
        continue;
      }
      std::ofstream(catalog / ".bundle-sha256") << sha << "\n";
    }
    app.resources().AddRoot(catalog);
    if (fs::is_directory(catalog / "Scenes", ec)) scenes = true;
  }
  // With no Scenes folder in any extracted bundle, the location list and the load function stay as
  // they were.
  if (!scenes) return;

  settings.downloadedLocations.clear();
  for (const std::string& path : app.resources().List("Scenes", ".scene.json")) {
    std::string sceneName = path.substr(path.rfind('/') + 1);
    // List also returns scenes from the resources' own root; those are built in and do not count
    // as downloaded.
    if (!fs::exists(app.resources().root() / (path + ".scene.json"), ec))
      settings.downloadedLocations.push_back(sceneName);
  }
  App* a = &app;
  // The function stays in the service after this call, so it holds the App pointer and resolves
  // the file at each load. "Scenes/Harbor" loads under the scene name "Harbor".
  app.Service<DownloadedScenes>().load = [a](const std::string& address) {
    fs::path file = a->resources().FileFor(address, ".scene.json");
    if (!fs::is_regular_file(file)) {
      a->log().Error("Content: the downloaded content holds no scene \"" + address +
                     "\"; the current scene stays");
      return false;
    }
    return a->LoadSceneFile(file, address.substr(address.rfind('/') + 1));
  };
}

}  // namespace sv::game
