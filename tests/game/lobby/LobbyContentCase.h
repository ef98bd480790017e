// The team case for downloadable locations, on every carrier: three members have the shipped bundles, one
// has none; the leader picks the second location in the hub and starts, the member without it fetches it
// (its progress bars on its screen) before loading, and all four set the location up together.
#pragma once

#include <chrono>
#include <filesystem>

#include "LobbyFixture.h"
#include "game/composition/ContentLoader.h"
#include "game/composition/LocationIniter.h"
#include "game/player/PlayerBehaviour.h"
#include "support/ContentServer.h"
#include "support/TempContent.h"

namespace sv::game::test {

inline void TheLeaderPicksADownloadedLocationAndAMemberWithoutItFetchesItFirst(LobbyCarrier carrier) {
  namespace fs = std::filesystem;
  sv::test::ContentServer server{SV_CONTENT_SERVER_DIR};
  sv::test::TempContent folders;
  Lobby lobby(4, carrier);
  for (int i = 0; i < 4; ++i) {
    auto& s = lobby.app(i).Service<ContentSettings>();
    s.serverUrl = server.url();
    s.folder = folders.dir() / ("member" + std::to_string(i)) / "Content";
    fs::create_directories(s.folder);
    if (i == 3) continue;  // this one has never downloaded anything
    for (const std::string& f : s.files)
      fs::copy_file(fs::path(SV_CONTENT_SERVER_DIR) / "bundles" / f, s.LocalPath(f));
    ContentLoader::RefreshCatalog(lobby.app(i));
    ASSERT_EQ(s.downloadedLocations, std::vector<std::string>{"Blackmere"});
  }
  lobby.Gather(true);
  ASSERT_TRUE(lobby.InHub(0));
  EXPECT_EQ(lobby.hub(0)->chosenLevel(), "ShadowVORN");
  lobby.Tap(0, "LocationChoice");
  EXPECT_EQ(lobby.hub(0)->chosenLevel(), "Blackmere");
  EXPECT_EQ(lobby.hub(0)->locationName->text, "Blackmere");
  EXPECT_EQ(lobby.app(1).FindObject("LocationChoice"), nullptr) << "only the leader picks";
  lobby.Tap(0, "StartButton");

  bool sawProgress = false;
  auto setUp = [&] {
    auto* setup = lobby.app(0).FindObjectOfType<LocationIniter>();
    return setup && setup->setupFinished();
  };
  auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  while (!setUp() && std::chrono::steady_clock::now() < bound) {
    if (auto* loader = lobby.app(3).FindObjectOfType<ContentLoader>())
      sawProgress = sawProgress || loader->globalProgress.Get() != nullptr;
    lobby.StepAll();
  }
  ASSERT_TRUE(setUp()) << "the team did not set Blackmere up";
  EXPECT_TRUE(sawProgress) << "the member without the bundle showed no progress while fetching it";
  EXPECT_EQ(lobby.app(3).log().Count("is not on this device yet; fetching the downloadable content"), 1);
  EXPECT_EQ(lobby.app(3).log().Count("Content: scenes.tar downloaded"), 1);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE("member " + std::to_string(i));
    EXPECT_EQ(lobby.app(i).scene().name(), "Blackmere");
    EXPECT_EQ(lobby.app(i).FindObjectsOfType<PlayerBehaviour>().size(), 4u);
    EXPECT_EQ(lobby.app(i).log().Count("", LogLevel::Error), 0);
  }
}

}  // namespace sv::game::test
