/*
 * Runs the content loader against a ContentServer that hands out tar bundles, a JSON manifest and
 * a detached signature over that manifest, then checks the local folder, the two progress bars,
 * the log and the scene that loads. The fixture builds small bundles and signs them with its own
 * key pair; a derived fixture spoils one thing, expects a single error, then mends it and starts
 * again over the same local folder. The ShippedContent tests serve the project's built bundles and
 * keep the built-in key. Settings have to be filled in before a loader wakes, and loops that wait
 * for a download have a wall-clock bound so that a stuck one fails instead of hanging.
 */
#include <gtest/gtest.h>

#include <archive.h>
#include <archive_entry.h>
#include <sodium.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <utility>

#include "engine/content/Bundle.h"
#include "engine/ui/UI.h"
#include "game/composition/FlowDevice.h"
#include "game/composition/LocationIniter.h"
#include "game/ghost/Ghost.h"
#include "game/interactables/Room.h"
#include "game/player/PlayerBehaviour.h"
#include "game/scene/ContentLoader.h"
#include "game/scene/SceneLoader.h"
#include "game/tools/ToolItem.h"
#include "support/ContentServer.h"
#include "support/TempContent.h"

namespace sv::game {
namespace {

namespace fs = std::filesystem;
using sv::test::ContentServer;
using test::FlowContent;
using test::FlowDevice;

// One member of a test archive. Leaving out the kind makes a regular file; the data is written
// only for that kind, so a link may leave it empty.
struct Entry {
  std::string name;
  std::string data;
  enum Kind { File, Symlink, HardLink } kind = File;
};

// Replaces any archive already at this path, which lets a test swap a served bundle in place. A
// failed ASSERT here returns from this helper only, and the caller carries on.
void WriteTar(const fs::path& file, const std::vector<Entry>& entries) {
  archive* a = archive_write_new();
  // Restricted pax writes plain ustar headers unless an entry needs the extended ones.
  archive_write_set_format_pax_restricted(a);
  ASSERT_EQ(archive_write_open_filename(a, file.c_str()), ARCHIVE_OK);
  for (const Entry& e : entries) {
    archive_entry* en = archive_entry_new();
    archive_entry_set_pathname(en, e.name.c_str());
    archive_entry_set_perm(en, 0644);
    if (e.kind == Entry::Symlink) {
      archive_entry_set_filetype(en, AE_IFLNK);
      archive_entry_set_symlink(en, "/etc/passwd");
      archive_entry_set_size(en, 0);
    } else if (e.kind == Entry::HardLink) {
      archive_entry_set_filetype(en, AE_IFREG);
      // libarchive marks a hard link by its target and not by a file type of its own, so the type
      // stays regular.
      archive_entry_set_hardlink(en, "/etc/passwd");
      archive_entry_set_size(en, 0);
    } else {
      archive_entry_set_filetype(en, AE_IFREG);
      // The size is part of the tar header, so it has to be set before the header is written and
      // must match the data that follows.
      archive_entry_set_size(en, static_cast<la_int64_t>(e.data.size()));
    }
    archive_write_header(a, en);
    if (e.kind == Entry::File) archive_write_data(a, e.data.data(), e.data.size());
    archive_entry_free(en);
  }
  // Closing writes the end-of-archive blocks, so the size and hash that go into the manifest can
  // be taken only after this.
  archive_write_close(a);
  archive_write_free(a);
}

// Reads in binary so that archives and signatures come back byte for byte; a file that cannot be
// opened gives an empty string.
std::string ReadText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A content server's folder with both bundles, their manifest and its signature, made with a key of the
// test's own: the second location is a small scene with a template of its own.
class ContentDownloads : public ::testing::Test {
 protected:
  // The members are built before this body runs, so the site folder and the server already exist.
  // The bundles must be written before signing, which reads their sizes and hashes.
  ContentDownloads() {
    // sodium_init returns 0 the first time, 1 when it has already run in this process and -1 on
    // failure, so later tests in the same run pass too.
    EXPECT_GE(sodium_init(), 0);
    crypto_sign_keypair(publicKey, secretKey);
    fs::create_directories(site.dir() / "bundles");
    WriteTar(Bundle("shaders.tar"), {{"Shaders/Cellar/Damp.frag.txt", "void main() {}\n"}});
    // The scene refers to its template by a path without the .prefab.json ending, and that
    // template lies in the same archive, so CellarRoot can be built only if both entries are
    // found.
    WriteTar(Bundle("scenes.tar"),
             {{"Scenes/Cellar.scene.json",
               R"({"objects": [{"name": "CellarRoot", "template": "Prefabs/Cellar/Barrel"}]})"},
              {"Prefabs/Cellar/Barrel.prefab.json", R"({"name": "Barrel"})"}});
    Sign();
  }
  // Path of the copy the server hands out, not of the one a device keeps.
  fs::path Bundle(const std::string& name) const { return site.dir() / "bundles" / name; }
  // Writes the manifest for the bundles as they are now (or as `lie` says) and signs it.
  void Sign(const std::map<std::string, uint64_t>& lie = {}) {
    nlohmann::json files = nlohmann::json::array();
    for (const char* name : {"shaders.tar", "scenes.tar"}) {
      uint64_t size = fs::file_size(Bundle(name));
      // Only the size can be overridden; the hash is still taken from the file itself.
      if (auto it = lie.find(name); it != lie.end()) size = it->second;
      files.push_back({{"name", name}, {"size", size}, {"sha256", bundle::Sha256File(Bundle(name))}});
    }
    // The signature covers these exact bytes, so the text is made once and the same string is both
    // written and signed.
    std::string text = nlohmann::json{{"format", 1}, {"files", files}}.dump();
    site.Write("bundles/manifest.json", text);
    unsigned char sig[crypto_sign_BYTES];
    // The length output is not wanted, since a detached signature has the fixed size of the
    // buffer.
    crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(text.data()), text.size(),
                         secretKey);
    // The signature is raw bytes and may contain zeros, so the string is built with an explicit
    // length.
    site.Write("bundles/manifest.json.sig", std::string(reinterpret_cast<char*>(sig), sizeof sig));
  }
  std::string KeyHex() const {
    // A 32-byte key gives 64 hex digits, plus one byte for the terminator.
    char hex[65];
    sodium_bin2hex(hex, sizeof hex, publicKey, sizeof publicKey);
    return hex;
  }
  // Makes a fresh app over the same local folder each time, so a second device in a test stands
  // for the next start and finds what the first one left. The settings are filled here, before any
  // loader exists.
  std::unique_ptr<FlowDevice> Device() {
    auto d = std::make_unique<FlowDevice>(content);
    auto& s = d->app->Service<ContentSettings>();
    s.serverUrl = server.url();
    s.publicKeyHex = KeyHex();
    s.folder = local.dir() / "Content";
    return d;
  }
  // A loader with its two bars, as the start screen has it, run until it removes itself. The bars stand
  // beside the loader here so that their last values can be read afterwards.
  void RunLoader(FlowDevice& d) {
    Image* li = &d.app->CreateObject("LocalBar").AddComponent<Image>();
    Image* gi = &d.app->CreateObject("GlobalBar").AddComponent<Image>();
    // The bars start at a half so that an exact 0 or 1 read afterwards must have been written by
    // the loader.
    li->fillAmount = 0.5f;
    gi->fillAmount = 0.5f;
    GameObject& o = d.app->CreateObject("ContentLoader");
    // Turns false once the loader's object is gone, which is how the loop below knows that it has
    // finished.
    Ref<GameObject> alive(&o);
    o.SetActive(false);  // wired first, as a scene file's loader is when it wakes
    auto* loader = &o.AddComponent<ContentLoader>();
    loader->localProgress = li;
    loader->globalProgress = gi;
    o.SetActive(true);
    // The transfer takes real time and not game time, so the bound is on the clock and not on a
    // number of frames.
    auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (alive && std::chrono::steady_clock::now() < bound) d.app->Step();
    // An EXPECT and not an ASSERT, so that the fills are still recorded when the time runs out.
    EXPECT_FALSE(alive) << "the loader did not finish";
    localFill = li->fillAmount;
    globalFill = gi->fillAmount;
  }
  // Names of the regular files directly inside the content folder; folders such as Catalog are
  // skipped.
  std::vector<std::string> Kept() const {
    std::vector<std::string> out;
    std::error_code ec;
    // With the error code a folder that was never made gives an empty list instead of an
    // exception.
    for (auto& e : fs::directory_iterator(local.dir() / "Content", ec))
      if (e.is_regular_file()) out.push_back(e.path().filename().string());
    // Directory order is unspecified, so the names are sorted to compare with a fixed list.
    std::sort(out.begin(), out.end());
    return out;
  }

  unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
  unsigned char secretKey[crypto_sign_SECRETKEYBYTES];
  sv::test::TempContent site;
  sv::test::TempContent local;
  FlowContent content;
  // Declared after the site folder, so it is built once that folder exists and is destroyed before
  // the folder is.
  ContentServer server{site.dir()};
  // -1 lies outside a bar's range and shows that RunLoader has not run yet.
  float localFill = -1, globalFill = -1;
};

TEST_F(ContentDownloads, BothBundlesDownloadAndTheSecondLocationLoadsFromThem) {
  auto d = Device();
  RunLoader(*d);
  EXPECT_EQ(Kept(), (std::vector<std::string>{"scenes.tar", "shaders.tar"}));
  EXPECT_EQ(globalFill, 1.0f);
  EXPECT_GT(localFill, 0.0f);
  EXPECT_EQ(d->app->log().Count("", LogLevel::Error), 0);
  // Cellar is the name of the scene file in scenes.tar without its .scene.json ending.
  EXPECT_EQ(d->app->Service<ContentSettings>().downloadedLocations, std::vector<std::string>{"Cellar"});

  ASSERT_TRUE(SceneLoader::LoadScene(*d->app, "Cellar"));
  d->app->Step();
  EXPECT_EQ(d->scene(), "Cellar");
  EXPECT_NE(d->app->FindObject("CellarRoot"), nullptr);
  // This file comes from the other archive, so the check shows that the shaders bundle is readable
  // as well as the scenes one.
  EXPECT_TRUE(d->app->resources().Exists("Shaders/Cellar/Damp.frag", ".txt"));
}

TEST_F(ContentDownloads, FilesAlreadyPresentAreNotFetchedAgain) {
  {
    auto first = Device();
    RunLoader(*first);
  }
  // Taken after the first device has gone, so any request beyond this number belongs to the second
  // start.
  int before = server.requests();
  auto d = Device();
  RunLoader(*d);
  EXPECT_EQ(server.requests(), before) << "no request when both files are present";
  EXPECT_EQ(globalFill, 1.0f);
  // With nothing to fetch the global bar ends full while the local one, which started at a half,
  // ends empty.
  EXPECT_EQ(localFill, 0.0f);

  // Only the scenes bundle missing: only it is fetched (with the manifest that vouches for it).
  fs::remove(local.dir() / "Content" / "scenes.tar");
  before = server.requests();
  int shaderHits = server.hits("/bundles/shaders.tar");
  auto again = Device();
  RunLoader(*again);
  EXPECT_EQ(server.hits("/bundles/shaders.tar"), shaderHits);
  // One hit from the first start and one from this one; the start in between made none.
  EXPECT_EQ(server.hits("/bundles/scenes.tar"), 2);
  EXPECT_EQ(server.requests() - before, 3);  // manifest, signature, scenes bundle
  EXPECT_EQ(Kept(), (std::vector<std::string>{"scenes.tar", "shaders.tar"}));
}

// One row of the fault table: the name selects the branch in Break and also becomes part of the
// test's name, so the two spellings must agree.
struct ServerFault {
  const char* name;
  const char* says;  // in the one error line
};
// GoogleTest finds this by argument-dependent lookup and prints the name in its messages instead
// of the struct's raw bytes.
void PrintTo(const ServerFault& f, std::ostream* os) {
  *os << f.name;
}

// The base is already a Test, so only the parameter interface is added; TestWithParam would bring
// in Test a second time.
class ContentFaults : public ContentDownloads, public ::testing::WithParamInterface<ServerFault> {
 protected:
  // Sets up one fault before any device exists. A name that matches no branch changes nothing, and
  // the test would then fail for want of an error.
  void Break(const std::string& which) {
    if (which == "down") {
      // A second server is started only to learn a URL and is stopped at once, which leaves an
      // address where it no longer answers. The main server stays up for the second half of the
      // test.
      stoppedPort = std::make_unique<ContentServer>(site.dir());
      downUrl = stoppedPort->url();
      stoppedPort.reset();
    } else if (which == "404") {
      server.SetFault("/bundles/scenes.tar", ContentServer::Fault::NotFound);
    } else if (which == "500") {
      // Set on the folder's path, while the 404 and truncated cases name the scenes bundle alone.
      server.SetFault("/bundles/", ContentServer::Fault::ServerError);
    } else if (which == "truncated") {
      server.SetFault("/bundles/scenes.tar", ContentServer::Fault::Truncated);
    } else if (which == "wrong hash") {
      // The signed size, other bytes: the server's copy changed after the manifest was signed.
      std::string body = ReadText(Bundle("scenes.tar"));
      // XOR with a non-zero value is certain to change the byte, and the length stays the same, so
      // the size check alone cannot notice it.
      body[body.size() / 2] = static_cast<char>(body[body.size() / 2] ^ 0x55);
      std::ofstream(Bundle("scenes.tar"), std::ios::binary | std::ios::trunc) << body;
    } else if (which == "bad signature") {
      std::string sig = ReadText(site.dir() / "bundles/manifest.json.sig");
      // One flipped bit keeps the signature's length and leaves the manifest untouched.
      sig[0] = static_cast<char>(sig[0] ^ 1);
      site.Write("bundles/manifest.json.sig", sig);
    } else if (which == "dot dot") {
      // Signed again afterwards, so size, hash and signature all agree and only the entry's path
      // is left to object to. The ordinary second entry shows that one bad path spoils the whole
      // bundle.
      WriteTar(Bundle("scenes.tar"), {{"../escape.txt", "out"}, {"Scenes/Cellar.scene.json", "{}"}});
      Sign();
    } else if (which == "link") {
      WriteTar(Bundle("scenes.tar"), {{"Scenes/passwd", "", Entry::Symlink}});
      Sign();
    } else if (which == "oversize") {
      // 10 * 4096 is 40960 bytes, ten times the cap set below.
      WriteTar(Bundle("scenes.tar"), {{"Scenes/Huge.scene.json", std::string(10 * 4096, 'x')}});
      Sign();
      // No device exists yet, so the cap is kept here and the test copies it into the settings.
      capBytes = 4096;
    }
  }
  std::unique_ptr<ContentServer> stoppedPort;
  // Empty means that the device keeps the main server's URL.
  std::string downUrl;
  // Zero means that the settings keep their own entry limit.
  uint64_t capBytes = 0;
};

// The first device lives in an inner block and is gone before the server is mended, so the second
// start has only the local folder to go on, with whatever the failed run left there.
TEST_P(ContentFaults, NoFileIsKeptOneErrorSaysWhyAndTheNextStartDownloads) {
  const ServerFault& f = GetParam();
  Break(f.name);
  {
    auto d = Device();
    if (!downUrl.empty()) d->app->Service<ContentSettings>().serverUrl = downUrl;
    if (capBytes) d->app->Service<ContentSettings>().extractLimits.maxEntryBytes = capBytes;
    RunLoader(*d);
    EXPECT_EQ(d->app->log().Count("", LogLevel::Error), 1);
    // Together with the count above, this shows that the single error is the expected one and that
    // no other came with it.
    EXPECT_EQ(d->app->log().Count(f.says, LogLevel::Error), 1) << "expected an error saying: " << f.says;
    std::vector<std::string> kept = Kept();
    // Only the scenes bundle is checked, because the shaders bundle may be sound and rightly stay.
    EXPECT_EQ(std::count(kept.begin(), kept.end(), "scenes.tar"), 0) << "a bad scenes bundle stayed";
    for (const std::string& k : kept) EXPECT_EQ(k.find(".part"), std::string::npos) << k;
    // A single .. leads from Content to the local folder, and from a folder inside Catalog to
    // Catalog itself, so both places are searched for the stray file.
    EXPECT_FALSE(fs::exists(local.dir() / "escape.txt"));
    EXPECT_FALSE(fs::exists(local.dir() / "Content" / "Catalog" / "escape.txt"));
    // The service may not have been registered after a failure; that counts as offering no scene.
    auto* scenes = d->app->FindService<DownloadedScenes>();
    EXPECT_FALSE(scenes && scenes->load) << "no downloaded scene is offered";
  }
  // The fault mended on the server: the next start downloads, and the second location loads.
  server.SetFault("/bundles/", ContentServer::Fault::None);
  // Break uses two paths for its faults, the folder and the scenes bundle, so both are cleared.
  server.SetFault("/bundles/scenes.tar", ContentServer::Fault::None);
  WriteTar(Bundle("scenes.tar"),
           {{"Scenes/Cellar.scene.json",
             R"({"objects": [{"name": "CellarRoot", "template": "Prefabs/Cellar/Barrel"}]})"},
            {"Prefabs/Cellar/Barrel.prefab.json", R"({"name": "Barrel"})"}});
  // Signing after the rewrite also replaces a spoiled signature.
  Sign();
  // A new device takes the main server's URL and the default limits again, which undoes the down
  // and oversize cases.
  auto d = Device();
  RunLoader(*d);
  EXPECT_EQ(d->app->log().Count("", LogLevel::Error), 0);
  ASSERT_TRUE(SceneLoader::LoadScene(*d->app, "Cellar"));
  d->app->Step();
  EXPECT_EQ(d->scene(), "Cellar");
}

// Each row pairs a fault with words its error must contain. The oversize text repeats the 4096
// that Break sets, so the two have to change together.
INSTANTIATE_TEST_SUITE_P(Server, ContentFaults,
                         ::testing::Values(ServerFault{"down", "the bundles could not be fetched"},
                                           ServerFault{"404", "HTTP 404"}, ServerFault{"500", "HTTP 500"},
                                           ServerFault{"truncated", "scenes.tar from"},
                                           ServerFault{"wrong hash", "SHA-256"},
                                           ServerFault{"bad signature", "signature does not match"},
                                           ServerFault{"dot dot", "points outside its folder"},
                                           ServerFault{"link", "is a link or a special file"},
                                           ServerFault{"oversize", "is larger than 4096 bytes"}),
                         [](const auto& info) {
                           // GoogleTest allows only letters, digits and underscores in these
                           // names, so "dot dot" becomes "dot_dot".
                           std::string n = info.param.name;
                           for (char& c : n)
                             if (c == ' ') c = '_';
                           return n;
                         });

}  // namespace
}  // namespace sv::game

namespace sv::game {
namespace {

// No loader has run here, so LoadScene has to accept a location whose bundles are still on the
// server, put a loader on the screen and switch once the download is done.
TEST_F(ContentDownloads, ALocationNotYetDownloadedIsFetchedWithProgressAndThenLoads) {
  auto d = Device();
  ASSERT_TRUE(d->app->LoadScene("CharacterMenu"));
  d->app->Step();
  // Asked for from inside a frame, as a team's start does it.
  bool asked = false, started = false;
  ListenerHandle h = d->app->AddPhaseHook(FramePhase::Input, [&] {
    // The exchange lets the request go out once, even if the hook is called again before it is
    // removed.
    if (!std::exchange(asked, true)) started = SceneLoader::LoadScene(*d->app, "Cellar");
  });
  d->app->Step();
  // The hook captures locals by reference, so it is removed as soon as the frame it was needed for
  // is over.
  d->app->RemovePhaseHook(FramePhase::Input, h);
  ASSERT_TRUE(started);
  auto* loader = d->app->FindObjectOfType<ContentLoader>();
  ASSERT_NE(loader, nullptr) << "the loader and its bars are on the screen";
  EXPECT_NE(loader->globalProgress.Get(), nullptr);
  auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (d->scene() != "Cellar" && std::chrono::steady_clock::now() < bound) d->app->Step();
  EXPECT_EQ(d->scene(), "Cellar");
  EXPECT_EQ(d->app->log().Count("", LogLevel::Error), 0);
}

}  // namespace
}  // namespace sv::game

namespace sv::game {
namespace {

// The start screen's bars over the shipped bundles, with the server holding the scenes bundle back at its
// half: the bars stay at the bytes that came, whatever the frames that pass, and fill once the rest comes.
TEST(ShippedContent, TheDownloadBarsShowTheBytesReceivedOfTheBytesExpected) {
  sv::test::TempContent local;
  FlowContent content;
  FlowDevice d(content);
  // Stopped before the device goes, so that a failing check never leaves the download waiting on it.
  ContentServer server{SV_CONTENT_SERVER_DIR};
  const fs::path bundles = fs::path(SV_CONTENT_SERVER_DIR) / "bundles";
  const auto shaders = static_cast<double>(fs::file_size(bundles / "shaders.tar"));
  const size_t scenes = fs::file_size(bundles / "scenes.tar");
  // Set before the start screen comes up, so the download cannot get past the half before the hold
  // is in place. The division rounds down, and the checks below use the same rounded value.
  server.Hold("/bundles/scenes.tar", scenes / 2);
  auto& settings = d.app->Service<ContentSettings>();
  settings.serverUrl = server.url();
  // The public key is left alone, so the manifest is checked with the built-in one.
  settings.folder = local.dir() / "Content";
  d.StorePlayer();
  GameIniter::InitGame(*d.app);
  auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  ContentLoader* loader = nullptr;
  while (!(loader = d.app->FindObjectOfType<ContentLoader>(true)) && std::chrono::steady_clock::now() < bound)
    d.app->Step();
  ASSERT_NE(loader, nullptr);
  // Refs and not raw pointers, because the bars can go away with the start screen; the loops below
  // test them before each use.
  Ref<Image> localBar = loader->localProgress, globalBar = loader->globalProgress;
  ASSERT_TRUE(localBar && globalBar) << "the start screen's loader has its two bars";
  while (server.heldBytesSent() < scenes / 2 && std::chrono::steady_clock::now() < bound) d.app->Step();
  // Without this check a slow or stalled server would look like bars that fail to move.
  ASSERT_GE(server.heldBytesSent(), scenes / 2) << "the first half of the scenes bundle never went out";
  // The half is on its way or in: the bars reach it and stay there, frame after frame, while the rest is
  // held back.
  const float halfOfAll =
      static_cast<float>((shaders + static_cast<double>(scenes / 2)) / (shaders + scenes));
  int frames = 0, atHalf = 0;
  // Frames before the half arrives do not count towards the 120, but the two upper limits below
  // hold in every frame.
  while (localBar && atHalf < 120 && std::chrono::steady_clock::now() < bound) {
    d.app->Step();
    ++frames;
    ASSERT_LE(localBar->fillAmount, 0.5f + 1e-3f) << "frame " << frames << ": more than the half that came";
    // The shaders bundle counts as fully received: with shaders of 100 bytes and scenes of 300 the
    // limit would be (100 + 150) / 400 = 0.625.
    ASSERT_LE(globalBar->fillAmount, halfOfAll + 1e-3f) << "frame " << frames;
    if (localBar->fillAmount > 0.5f - 1e-3f) ++atHalf;
  }
  EXPECT_EQ(atHalf, 120) << "the half that came never showed";
  EXPECT_NEAR(globalBar->fillAmount, halfOfAll, 1e-3f);
  server.Release("/bundles/scenes.tar");
  // Starting at zero makes the final checks fail if the loop below never runs.
  float lastLocal = 0, lastGlobal = 0;
  while (localBar && d.app->FindObjectOfType<ContentLoader>(true) &&
         std::chrono::steady_clock::now() < bound) {
    // Read before the step, because the step that removes the loader may take the bars with it.
    // The last values kept are therefore those of the last frame in which the loader was still
    // there, and both must be exactly full.
    lastLocal = localBar->fillAmount;
    lastGlobal = globalBar->fillAmount;
    d.app->Step();
  }
  EXPECT_EQ(d.app->FindObjectOfType<ContentLoader>(true), nullptr) << "the loader did not finish";
  EXPECT_EQ(lastLocal, 1.0f);
  EXPECT_EQ(lastGlobal, 1.0f);
  EXPECT_EQ(d.app->log().Count("", LogLevel::Error), 0);
  EXPECT_EQ(settings.downloadedLocations, std::vector<std::string>{"Blackmere"});
}

// The shipped bundles, served as the project builds them and checked against the built-in content key:
// the start screen fetches them, single play may pick the second location, and it sets up like the house.
TEST(ShippedContent, TheStartScreenFetchesBlackmereAndItPlaysLikeTheHouse) {
  ContentServer server{SV_CONTENT_SERVER_DIR};
  sv::test::TempContent local;
  FlowContent content;
  FlowDevice d(content);
  auto& settings = d.app->Service<ContentSettings>();
  settings.serverUrl = server.url();
  settings.folder = local.dir() / "Content";
  // Guards the point of the test: the bundles have to pass with the key that ships, not with one
  // set by a fixture.
  ASSERT_EQ(settings.publicKeyHex, ContentSettings::kDefaultPublicKey);
  d.StorePlayer();
  GameIniter::InitGame(*d.app);
  auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (d.app->FindObjectOfType<ContentLoader>(true) && std::chrono::steady_clock::now() < bound)
    d.app->Step();
  ASSERT_EQ(d.app->FindObjectOfType<ContentLoader>(true), nullptr)
      << "the start screen's loader did not finish";
  EXPECT_EQ(d.app->log().Count("", LogLevel::Error), 0);
  ASSERT_EQ(settings.downloadedLocations, std::vector<std::string>{"Blackmere"});

  // Alone, in an offline team, as single play makes it; the location is the downloaded one.
  d.net().SetOfflineMode(true);
  ASSERT_TRUE(d.net().CreateTeam("1aB"));
  d.app->Step();
  ASSERT_TRUE(SceneLoader::LoadScene(*d.app, "Blackmere"));
  d.app->Step();
  ASSERT_EQ(d.scene(), "Blackmere");
  auto* initer = d.app->FindObjectOfType<LocationIniter>();
  ASSERT_NE(initer, nullptr);
  // At most 3600 frames, a minute of play at 60 frames a second; the set-up runs on frames, so no
  // clock is needed.
  for (int i = 0; i < 60 * 60 && !initer->setupFinished(); ++i) d.app->Step();
  ASSERT_TRUE(initer->setupFinished()) << "Blackmere's set-up did not finish";
  d.Run(1);
  EXPECT_EQ(d.app->log().Count("", LogLevel::Error), 0);
  EXPECT_EQ(d.app->FindObjectsOfType<PlayerBehaviour>().size(), 1u);
  EXPECT_EQ(d.app->FindObjectsOfType<ToolItem>(true).size() >= 8u, true);
  // The ghost lives in one of Blackmere's own rooms.
  Ghost* ghost = d.app->FindObjectOfType<Ghost>();
  ASSERT_NE(ghost, nullptr);
  // Checked before the room's name is read through it.
  ASSERT_NE(ghost->startRoom.Get(), nullptr);
  std::string room = ghost->startRoom->gameObject().name();
  EXPECT_TRUE(room == "Parlour" || room == "DiningRoom" || room == "Library" || room == "Scullery" ||
              room == "MasterBedroom" || room == "Chapel")
      << room;
}

}  // namespace
}  // namespace sv::game
