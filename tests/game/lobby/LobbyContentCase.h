// The team case for downloadable locations, on every carrier: three members have the shipped bundles, one
// has none; the leader picks the second location in the hub and starts, the member without it fetches it
// (its progress bars on its screen) before loading, and all four set the location up together.
#pragma once

#include <chrono>
#include <filesystem>

#include "LobbyFixture.h"
#include "game/composition/LocationIniter.h"
#include "game/lobby/LeaveWindow.h"
#include "game/player/PlayerBehaviour.h"
#include "game/scene/ContentLoader.h"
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

namespace sv::game::test {

// How the member without the location misses it.
enum class NoLocation {
  NoServer,             // no content server is set on its device
  ServerDown,           // its content server does not answer
  OlderBundle,          // it has a scenes bundle from before the location
  LeavesWhileFetching,  // it fetches the location but leaves the team before the download ends
};

// The leader picks the downloaded location and starts; member 3 cannot load it (or leaves while it fetches
// it): it ends in the teams window out of the team, saying why when it did not leave by choice, and is
// never loaded into the location alone, while the three others set the location up and play.
inline void AMemberThatCannotLoadTheLocationLeavesTheTeamAndTheRestPlay(NoLocation how,
                                                                        LobbyCarrier carrier) {
  namespace fs = std::filesystem;
  sv::test::ContentServer server{SV_CONTENT_SERVER_DIR};
  sv::test::TempContent folders;
  Lobby lobby(4, carrier);
  for (int i = 0; i < 4; ++i) {
    auto& s = lobby.app(i).Service<ContentSettings>();
    s.serverUrl = server.url();
    s.folder = folders.dir() / ("member" + std::to_string(i)) / "Content";
    fs::create_directories(s.folder);
    if (i == 3 && how != NoLocation::OlderBundle) continue;
    for (const std::string& f : s.files)
      fs::copy_file(fs::path(SV_CONTENT_SERVER_DIR) / "bundles" / f, s.LocalPath(f));
    ContentLoader::RefreshCatalog(lobby.app(i));
  }
  auto& late = lobby.app(3).Service<ContentSettings>();
  if (how == NoLocation::NoServer) late.serverUrl.clear();
  if (how == NoLocation::ServerDown) late.serverUrl = "http://127.0.0.1:9";  // nothing listens there
  if (how == NoLocation::OlderBundle)
    fs::remove(late.CatalogPath("scenes.tar") / "Scenes" / "Blackmere.scene.json");
  lobby.Gather(true);
  ASSERT_TRUE(lobby.InHub(3));
  lobby.Tap(0, "LocationChoice");
  ASSERT_EQ(lobby.hub(0)->chosenLevel(), "Blackmere");
  lobby.Tap(0, "StartButton");

  bool left = false;
  auto setUp = [&] {
    for (int i = 0; i < 3; ++i) {
      auto* setup = lobby.app(i).FindObjectOfType<LocationIniter>();
      if (!setup || !setup->setupFinished()) return false;
    }
    return !lobby.app(3).FindObjectOfType<ContentLoader>(true);
  };
  auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  while (!setUp() && std::chrono::steady_clock::now() < bound) {
    if (how == NoLocation::LeavesWhileFetching && !left && lobby.app(3).FindObjectOfType<ContentLoader>()) {
      left = true;
      lobby.hub(3)->OpenLeaveWindow();
      LeaveWindow* leave = lobby.app(3).FindObjectOfType<LeaveWindow>();
      ASSERT_NE(leave, nullptr);
      leave->LeaveTeam();
    }
    lobby.StepAll();
  }
  ASSERT_TRUE(setUp()) << "the three did not set Blackmere up; member 3: " << lobby.Message(3);
  lobby.RunFor(0.5);
  EXPECT_EQ(lobby.app(3).scene().name(), "MultiplayerHub") << "loaded into the location alone";
  EXPECT_FALSE(lobby.client(3).InTeam());
  EXPECT_NE(lobby.teams(3), nullptr) << "not back in the teams window";
  if (how == NoLocation::LeavesWhileFetching) {
    EXPECT_TRUE(left);
    EXPECT_EQ(lobby.Message(3), "");
    EXPECT_EQ(lobby.app(3).log().Count("is fetched but no longer wanted here"), 1);
  } else {
    EXPECT_EQ(lobby.Message(3).rfind("You left the team: ", 0), 0u) << lobby.Message(3);
    EXPECT_NE(lobby.Message(3).find("Blackmere"), std::string::npos) << lobby.Message(3);
  }
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE("member " + std::to_string(i));
    EXPECT_EQ(lobby.app(i).scene().name(), "Blackmere");
    EXPECT_EQ(lobby.app(i).FindObjectsOfType<PlayerBehaviour>().size(), 3u);
  }
}

}  // namespace sv::game::test
