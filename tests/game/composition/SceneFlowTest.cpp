#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "engine/audio/AudioSystem.h"
#include "engine/camera/Camera.h"
#include "game/audio/AudioManager.h"
#include "game/composition/FlowDevice.h"
#include "game/composition/StartScreenIniter.h"
#include "game/journal/CharacterSelection.h"
#include "game/lobby/MultiplayerStartScreenIniter.h"
#include "game/lobby/NetworkInitializer.h"
#include "game/scene/Locations.h"

namespace sv::game {
namespace {

using test::FlowContent;
using test::FlowDevice;

// A window that only keeps what it was shown with, standing in for the lobby's own windows.
class RecordingWindow : public Window {
  SV_COMPONENT(RecordingWindow, Window)
 public:
  std::any shown;
  void Show(const std::any& data) override { shown = data; }
};

const char* kRecordingWindow = R"({"name": "W", "components": [{"type": "RecordingWindow"}]})";

class SceneFlow : public ::testing::Test {
 protected:
  SceneFlow() {
    // The location comes later; a stand-in lets single play arrive somewhere.
    content.Write("Scenes/ShadowVORN.scene.json", R"({"objects": [{"name": "HouseStandIn"}]})");
  }
  std::unique_ptr<FlowDevice> Device() {
    auto d = std::make_unique<FlowDevice>(content);
    d->app->registry().Add<RecordingWindow>();
    return d;
  }
  StartScreenIniter* StartScreen(FlowDevice& d) { return d.app->FindObjectOfType<StartScreenIniter>(true); }
  FlowContent content;
};

TEST_F(SceneFlow, AFirstStartGoesStraightToTheCharacterMenu) {
  auto d = Device();
  GameIniter::InitGame(*d->app);
  ASSERT_EQ(d->scene(), "StartScreen");
  d->app->Step();
  EXPECT_EQ(d->scene(), "CharacterMenu");
  // Nothing of the start screen ran: no record was written, no loading panel or error on the way.
  EXPECT_FALSE(d->app->store().HasKey("PlayerData"));
  EXPECT_EQ(d->app->log().Count("SetInGameStatus"), 0);
  EXPECT_EQ(d->app->log().Count("", LogLevel::Error), 0);
  // The audio manager from the start-up hook lives on.
  ASSERT_NE(AudioManager::instance(*d->app), nullptr);
  EXPECT_EQ(AudioManager::instance(*d->app)->gameObject().scene(), &d->app->persistentScene());

  d->app->Step();  // the character menu's start-up opens the character window
  auto* window = d->app->FindObjectOfType<CharacterSelection>();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->characters.size(), 4u);
}

TEST_F(SceneFlow, AStoredPlayerIsAppliedAndTheLoadingPanelCoversSevenSeconds) {
  auto d = Device();
  d->StorePlayer();
  d->net().SetNickName("someone else");
  GameIniter::InitGame(*d->app);
  d->app->Step();
  ASSERT_EQ(d->scene(), "StartScreen");
  EXPECT_EQ(d->net().NickName(), "Mira");  // applied again without storing
  EXPECT_EQ(d->net().LocalProperties().at("SkinID"), net::PropertyValue(int32_t{1}));
  StartScreenIniter* s = StartScreen(*d);
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(s->initialized());
  EXPECT_FALSE(d->save().GetPlayerData().isInGame);  // marked out of a game, and stored
  GameObject* panel = d->app->FindObject("LoadingPanel", true);
  ASSERT_NE(panel, nullptr);
  EXPECT_TRUE(panel->activeSelf());
  d->Run(6.9);
  EXPECT_TRUE(panel->activeSelf());
  d->Run(0.2);
  EXPECT_FALSE(panel->activeSelf());
  EXPECT_FALSE(s->firstLoad);

  // Init ran on both paths, but each button has one handler: one press, one settings window.
  d->Press(d->FindButton("SettingsButton"));
  EXPECT_EQ(d->app->FindObjectsOfType<Window>().size(), 1u);

  // Coming back to the start screen shows the panel again, and ends the team of the last game.
  ASSERT_TRUE(d->net().Connect({.carrier = net::Carrier::Offline}));
  ASSERT_TRUE(d->net().CreateTeam("1aA"));
  ASSERT_TRUE(SceneLoader::LoadScene(*d->app, "StartScreen"));
  d->app->Step();
  panel = d->app->FindObject("LoadingPanel", true);
  ASSERT_NE(panel, nullptr);
  EXPECT_TRUE(panel->activeSelf());
  EXPECT_FALSE(d->net().InTeam());
  d->Run(7.1);
  EXPECT_FALSE(panel->activeSelf());
}

// "Rate the game" asks the system's browser for the store page and says on the screen where it leads,
// whether a browser took it or not.
TEST_F(SceneFlow, RateTheGameOpensTheStorePageAndSaysSo) {
  auto d = Device();
  d->StorePlayer();
  GameIniter::InitGame(*d->app);
  d->Run(7.2);
  auto& browser = d->app->Service<SystemBrowser>();
  StartScreenIniter* s = StartScreen(*d);
  ASSERT_NE(s, nullptr);
  d->Press(d->FindButton("FeedbackButton"));
  ASSERT_EQ(browser.opened, std::vector<std::string>{s->feedbackUrl});
  EXPECT_EQ(s->connectionMessage->text,
            "Rate the game at " + s->feedbackUrl + " (no browser could be opened here)");
  std::string asked;
  browser.open = [&](const std::string& url) {
    asked = url;
    return true;
  };
  d->Press(d->FindButton("FeedbackButton"));
  EXPECT_EQ(asked, s->feedbackUrl);
  EXPECT_EQ(s->connectionMessage->text,
            "The store page is open in your browser: thank you for rating the game");
}

// The line that says why the relay could not be reached (or where the store page is) sits between the
// title and the buttons at every window shape, so it never covers the top of "Play alone". The window
// lays its UI out 1080 high, as wide as its shape makes it.
TEST_F(SceneFlow, TheConnectionMessageCoversNoButton) {
  auto d = Device();
  d->StorePlayer();
  GameIniter::InitGame(*d->app);
  d->Run(7.2);
  StartScreenIniter* s = StartScreen(*d);
  ASSERT_NE(s, nullptr);
  ASSERT_NE(s->connectionMessage, nullptr);
  auto overlap = [](const Rect& a, const Rect& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
  };
  for (auto [w, h] : {std::pair{1920, 1080}, {1440, 1080}, {2400, 1080}}) {
    d->app->SetScreenSize(w, h);
    d->app->Step();
    Rect message = s->connectionMessage->gameObject().GetComponent<RectTransform>()->ScreenRect();
    int buttons = 0;
    for (Button* b : d->app->FindObjectsOfType<Button>()) {
      if (!b->gameObject().activeInHierarchy()) continue;
      ++buttons;
      Rect r = b->gameObject().GetComponent<RectTransform>()->ScreenRect();
      EXPECT_FALSE(overlap(message, r)) << b->gameObject().name() << " at " << w << "x" << h;
    }
    EXPECT_GE(buttons, 6) << w << "x" << h;  // Play alone, with friends, Settings, Rate, Tutorial, Ghosts
  }
}

TEST_F(SceneFlow, SinglePlayOpensAnOfflineTeamAndLoadsTheLocation) {
  auto d = Device();
  d->StorePlayer();
  GameIniter::InitGame(*d->app);
  d->Run(7.2);
  d->Press(d->FindButton("SinglePlayButton"));
  EXPECT_TRUE(d->net().IsOffline());
  ASSERT_TRUE(d->net().InTeam());
  const std::string& name = d->net().CurrentTeam()->name;
  ASSERT_EQ(name.size(), 3u);
  EXPECT_TRUE(name[0] >= '0' && name[0] <= '8');
  EXPECT_TRUE(name[1] >= 'a' && name[1] <= 'y');
  EXPECT_TRUE(name[2] >= 'A' && name[2] <= 'Y');
  EXPECT_TRUE(d->net().IsMasterClient());
  EXPECT_EQ(d->scene(), "ShadowVORN");
  EXPECT_NE(d->app->FindObject("HouseStandIn"), nullptr);
}

// The locations on offer are the content's Locations folder, no list in code: a copy that offers
// another location in the house's place plays there, one offered to teams alone is never picked, and a
// listed location is loaded as a built-in scene.
TEST_F(SceneFlow, SinglePlayPicksAmongTheLocationsTheContentOffers) {
  content.Remove("Locations/ShadowVORN.asset.json");
  content.Write("Scenes/Attic.scene.json", R"({"objects": [{"name": "AtticStandIn"}]})");
  content.Write("Locations/Attic.asset.json", R"({"type": "Location", "fields": {"scene": "Attic"}})");
  content.Write("Locations/Cellar.asset.json",
                R"({"type": "Location", "fields": {"scene": "Cellar", "singlePlay": false}})");
  auto d = Device();
  EXPECT_EQ(BuiltInLocations(*d->app), (std::vector<std::string>{"Attic", "Cellar"}));
  EXPECT_EQ(BuiltInLocations(*d->app, true), std::vector<std::string>{"Attic"});
  d->StorePlayer();
  GameIniter::InitGame(*d->app);
  d->Run(7.2);
  d->Press(d->FindButton("SinglePlayButton"));
  EXPECT_EQ(d->scene(), "Attic");
  EXPECT_NE(d->app->FindObject("AtticStandIn"), nullptr);
  EXPECT_EQ(d->app->log().Count("is not among the built-in scenes", LogLevel::Warning), 0);
}

TEST_F(SceneFlow, WithNoLocationOnOfferSinglePlayStaysOnTheStartScreenAndSaysWhy) {
  content.Remove("Locations/ShadowVORN.asset.json");
  auto d = Device();
  d->StorePlayer();
  GameIniter::InitGame(*d->app);
  d->Run(7.2);
  d->Press(d->FindButton("SinglePlayButton"));
  d->Run(0.5);
  EXPECT_EQ(d->scene(), "StartScreen");
  EXPECT_EQ(d->app->log().Count("no location single play may pick", LogLevel::Error), 1);
}

// A new window is its template and, for behaviour of its own, its class: a button that content gives a
// WindowOpener opens it through the scene's window manager, with no kind in code and no line that opens it.
TEST_F(SceneFlow, AWindowThatOnlyContentOpensOpensFromItsButton) {
  content.Write("Windows/Notes.prefab.json",
                R"({"name": "Notes", "components": [{"type": "RecordingWindow"}]})");
  std::filesystem::path startScreen = content.dir() / "Scenes/StartScreen.scene.json";
  Json scene = Json::parse(std::ifstream(startScreen));
  scene["objects"].push_back(Json::parse(R"({"name": "NotesButton", "id": "notesButton", "components": [
      {"type": "WindowOpener", "window": "Notes"},
      {"type": "Button", "onClick": [{"target": "#notesButton", "component": "WindowOpener", "method": "Open"}]}]})"));
  std::ofstream(startScreen) << scene.dump(1);
  auto d = Device();
  d->StorePlayer();
  GameIniter::InitGame(*d->app);
  d->Run(7.2);
  ASSERT_EQ(d->scene(), "StartScreen");
  d->Press(d->FindButton("NotesButton"));
  auto* notes = d->app->FindObjectOfType<RecordingWindow>();
  ASSERT_NE(notes, nullptr);
  EXPECT_EQ(notes->gameObject().name(), "Notes");
  ASSERT_NE(notes->manager(), nullptr);
  const auto& open = notes->manager()->windows();
  EXPECT_NE(std::find(open.begin(), open.end(), notes), open.end());
}

TEST_F(SceneFlow, MultiplayerConnectsAfterTheDelayAndEntersTheLobby) {
  net::Hub hub;
  content.Write("Windows/MultiplayerTeamsManager.prefab.json", kRecordingWindow);
  auto d = Device();
  d->net().settings().carrier = net::Carrier::Hub;
  d->net().settings().hub = &hub;
  d->StorePlayer();
  GameIniter::InitGame(*d->app);
  d->Run(7.2);
  d->Press(d->FindButton("MultiplayerButton"));
  auto* loading = d->app->FindObjectOfType<LoadingScreen>();
  ASSERT_NE(loading, nullptr);
  EXPECT_EQ(loading->text, "Connecting");
  d->Run(1.9);
  EXPECT_FALSE(d->net().IsConnecting() || d->net().IsConnected());  // the request waits 2 s
  d->Run(0.5);
  EXPECT_EQ(d->scene(), "MultiplayerHub");
  EXPECT_TRUE(d->net().IsConnected());
  d->app->Step();
  // Not in a team: the teams window, with the background behind it.
  auto* teams = d->app->FindObjectOfType<RecordingWindow>();
  ASSERT_NE(teams, nullptr);
  EXPECT_FALSE(teams->shown.has_value());
  EXPECT_TRUE(d->app->FindObject("Background")->activeSelf());
}

TEST_F(SceneFlow, MultiplayerWithAConnectionAlreadyUpLoadsTheLobbyAtOnce) {
  net::Hub hub;
  auto d = Device();
  d->net().settings().carrier = net::Carrier::Hub;
  d->net().settings().hub = &hub;
  d->StorePlayer();
  GameIniter::InitGame(*d->app);
  d->Run(7.2);
  ASSERT_TRUE(d->net().Connect());
  d->Run(0.1);
  ASSERT_TRUE(d->net().IsConnected());
  d->Press(d->FindButton("MultiplayerButton"));
  EXPECT_EQ(d->scene(), "MultiplayerHub");
}

TEST_F(SceneFlow, AConnectionTimeOutClosesTheLoadingWindowThroughTheSceneWiring) {
  net::HubSettings slow;
  slow.delay = 1000;  // the service never answers within the time-out
  net::Hub hub(slow);
  auto d = Device();
  d->net().settings().carrier = net::Carrier::Hub;
  d->net().settings().hub = &hub;
  d->net().settings().timeoutSeconds = 1000;
  d->StorePlayer();
  GameIniter::InitGame(*d->app);
  d->Run(7.2);
  d->Press(d->FindButton("MultiplayerButton"));
  d->Run(21.8);  // 2 s before the request, then 20 s of time-out
  EXPECT_NE(d->app->FindObjectOfType<LoadingScreen>(), nullptr);
  EXPECT_EQ(d->app->log().Count("No connection", LogLevel::Warning), 0);
  d->Run(0.4);
  EXPECT_EQ(d->app->log().Count("No connection", LogLevel::Warning), 1);
  EXPECT_EQ(d->app->FindObjectOfType<LoadingScreen>(), nullptr);
  EXPECT_EQ(d->scene(), "StartScreen");
}

TEST_F(SceneFlow, TheLobbyOpensTheTeamHubForAPlayerStillInATeam) {
  net::Hub hub;
  content.Write("Windows/MultiplayerHub.prefab.json", kRecordingWindow);
  content.Write("Prefabs/PlayersRoom.prefab.json", R"({"name": "PlayersRoom"})");
  auto d = Device();
  ASSERT_TRUE(d->net().Connect({.carrier = net::Carrier::Hub, .hub = &hub}));
  d->Run(0.1);
  ASSERT_TRUE(d->net().CreateTeam("QRS47"));
  d->Run(0.1);
  ASSERT_TRUE(d->net().InTeam());
  ASSERT_TRUE(SceneLoader::LoadScene(*d->app, "MultiplayerHub"));
  ASSERT_NE(d->app->FindObjectOfType<Camera>(), nullptr);
  d->app->Step();
  auto* hubWindow = d->app->FindObjectOfType<RecordingWindow>();
  ASSERT_NE(hubWindow, nullptr);
  auto* data = std::any_cast<MultiplayerHubData>(&hubWindow->shown);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->teamCode, "QRS47");
  ASSERT_TRUE(data->playersRoom);
  EXPECT_EQ(data->playersRoom->name(), "PlayersRoom");
  EXPECT_FALSE(d->app->FindObject("Background", true)->activeSelf());
  d->app->Step();
  EXPECT_EQ(d->app->FindObject("Main Camera"), nullptr);  // the room brings its own
}

TEST_F(SceneFlow, ASceneThatIsNotBuiltInIsLookedUpInTheDownloadedContent) {
  auto d = Device();
  GameIniter::InitGame(*d->app);
  ASSERT_EQ(d->scene(), "StartScreen");
  EXPECT_FALSE(SceneLoader::LoadScene(*d->app, "Attic"));
  EXPECT_EQ(d->app->log().Count("\"Attic\" is not among the built-in scenes", LogLevel::Warning), 1);
  EXPECT_EQ(d->app->log().Count("no downloaded content holds \"Scenes/Attic\"", LogLevel::Error), 1);
  EXPECT_EQ(d->scene(), "StartScreen");
  // Names compare exactly: another case is another scene.
  EXPECT_FALSE(SceneLoader::LoadScene(*d->app, "startscreen"));
  // Once the remote content is on the device, the address goes to it.
  std::vector<std::string> asked;
  d->app->Service<DownloadedScenes>().load = [&](const std::string& address) {
    asked.push_back(address);
    return true;
  };
  EXPECT_TRUE(SceneLoader::LoadScene(*d->app, "Attic"));
  EXPECT_EQ(asked, (std::vector<std::string>{"Scenes/Attic"}));
}

}  // namespace
}  // namespace sv::game
