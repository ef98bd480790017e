/*
 * Brings the start screen up in two stages: Start waits behind the loading panel or goes straight
 * to Init, which fills the container, ends the old connection and wires the buttons. Both play
 * buttons pass the rest of their work to AfterAdvert as a continuation. Those continuations and
 * the button handlers hold a Ref to the screen and test it when they run, because the screen may
 * be gone by then. Single play ends by loading a location, multiplayer by loading the hub scene
 * once the connector reports a connection.
 */
#include "game/composition/StartScreenIniter.h"

#include <algorithm>

#include "engine/App.h"
#include "game/ads/AdManager.h"
#include "game/core/MissionSeed.h"
#include "game/lobby/NetworkInitializer.h"
#include "game/lobby/RelayAddress.h"
#include "game/lobby/TeamReconnect.h"
#include "game/scene/ContentLoader.h"
#include "game/scene/Locations.h"
#include "game/scene/SceneLoader.h"
#include "net/NetworkClient.h"

namespace sv::game {

void StartScreenIniter::Reflect(Reflector& r) {
  r.Field("canvas", canvas);
  r.Field("windowsManager", windowsManager);
  r.Field("loadingPanel", loadingPanel);
  r.Field("settingsButton", settingsButton);
  r.Field("multiplayerPlayButton", multiplayerPlayButton);
  r.Field("singlePlayButton", singlePlayButton);
  r.Field("feedbackButton", feedbackButton);
  r.Field("connectionMessage", connectionMessage);
  r.Field("feedbackUrl", feedbackUrl);
  // The scene wires the connector's failure to this handler by name, so the string has to stay in
  // step with the scene's data.
  r.Method("ConnectingFailed", &StartScreenIniter::ConnectingFailed);
}

void StartScreenIniter::Awake() {
  saveManager = std::make_unique<SaveManager>(app());
}

void StartScreenIniter::Start() {
  // A new player is on the way to the character menu: nothing of this screen is set up.
  if (app().HasPendingScene()) return;
  if (firstLoad) {
    StartRoutine(ILoadingPanel());
  } else {
    Init();
  }
}

Routine StartScreenIniter::ILoadingPanel() {
  if (GameObject* p = loadingPanel.Get()) p->SetActive(true);
  co_await WaitForSeconds(loadingPanelSeconds);
  // The panel is fetched again instead of being kept across the wait, since it may have been
  // destroyed in the meantime.
  if (GameObject* p = loadingPanel.Get()) p->SetActive(false);
  firstLoad = false;
  Init();
}

void StartScreenIniter::Init() {
  if (initialized_) return;
  initialized_ = true;
  WindowsManager* wm = windowsManager.Get();
  if (wm) injector->Add(wm);
  injector->Add(injector.get());
  if (Canvas* c = canvas.Get()) injector->Add(c);
  injector->Add(saveManager.get());
  // Injection comes after the Add calls, so the windows manager can be given anything registered
  // above.
  if (wm) injector->Inject(wm);

  multiplayer = GetComponent<NetworkInitializer>();
  // The old connection is ended before the buttons are wired, so that a press comes after this
  // call.
  if (NetworkInitializer* n = multiplayer.Get()) n->Disconnect();

  Ref<StartScreenIniter> self(this);
  // The listener outlives Init, so it copies the Ref and the member pointer instead of referring
  // to locals. A button that the scene does not set is skipped.
  auto wire = [&](Ref<Button>& button, void (StartScreenIniter::*handler)()) {
    if (Button* b = button.Get())
      b->onClick.AddListener([self, handler] {
        if (StartScreenIniter* s = self.Get()) (s->*handler)();
      });
  };
  wire(settingsButton, &StartScreenIniter::OpenSettings);
  wire(multiplayerPlayButton, &StartScreenIniter::InitMultiplayer);
  wire(singlePlayButton, &StartScreenIniter::SinglePlay);
  wire(feedbackButton, &StartScreenIniter::OpenFeedbackWebsite);

  // A player who lost its team (its way back refused, or none) is told why.
  if (auto* back = app().FindService<TeamReconnect>())
    if (std::string why = back->TakeStartScreenMessage(); !why.empty())
      if (Text* t = connectionMessage.Get()) t->text = why;

  saveManager->SetInGameStatus(false);

  adManager = app().FindObjectOfType<AdManager>();
  if (AdManager* ads = adManager.Get()) ads->ShowBanner();
}

void StartScreenIniter::AfterAdvert(Advert kind, std::function<void()> next) {
  AdManager* ads = adManager.Get();
  // Without a manager, next runs inside the button's click, before this method returns. With one,
  // the manager decides when it runs, so next must own what it uses and not refer to the caller's
  // locals.
  if (!ads) {
    next();
  } else if (kind == Advert::Interstitial) {
    ads->ShowInterstitial(std::move(next));
  } else {
    ads->ShowRewardedVideo(std::move(next));
  }
}

void StartScreenIniter::SinglePlay() {
  Ref<StartScreenIniter> self(this);
  AfterAdvert(Advert::Interstitial, [self] {
    StartScreenIniter* s = self.Get();
    if (!s) return;
    if (WindowsManager* wm = s->windowsManager.Get())
      wm->Open(WindowType::LoadingScreen, std::string("Loading"));
    NetworkInitializer* n = s->multiplayer.Get();
    if (!n) {
      s->app().log().Error(
          "StartScreenIniter: no NetworkInitializer on the start screen's object; single play stops");
      return;
    }
    // A false result ends single play here. The team's name is read through a pointer just below,
    // so this step has to succeed first.
    if (!n->Offline()) return;
    // A case of its own, as every team's mission has (the offline team's name alone has few values).
    net::NetworkClient& client = s->app().Service<net::NetworkClient>();
    // The seed is set before LoadScene, so it is already in place when the location starts.
    SeedMission(s->app(), client.CurrentTeam()->name, DrawMissionSeed(s->app()));
    // The built-in locations single play may pick, and those the downloaded content brought.
    std::vector<std::string> choice = BuiltInLocations(s->app(), true);
    // Downloaded locations are added only if they are not listed yet, so one present in both lists
    // gets no double chance: built-in A and B with downloaded B and C give A, B, C.
    if (auto* content = s->app().FindService<ContentSettings>())
      for (const std::string& location : content->downloadedLocations)
        if (std::find(choice.begin(), choice.end(), location) == choice.end()) choice.push_back(location);
    if (choice.empty()) {
      s->app().log().Error(
          std::string("StartScreenIniter: no location single play may pick (the content's \"") +
          kLocationsFolder + "\" folder offers none); single play stops");
      return;
    }
    // Both ends of the range are included, hence the minus one: three locations draw 0, 1 or 2. An
    // empty list would ask for 0 to -1, which the check above rules out.
    int pick = s->app().random().RangeInt(0, static_cast<int>(choice.size()) - 1);
    SceneLoader::LoadScene(s->app(), choice[static_cast<size_t>(pick)]);
  });
}

void StartScreenIniter::InitMultiplayer() {
  Ref<StartScreenIniter> self(this);
  AfterAdvert(Advert::Rewarded, [self] {
    StartScreenIniter* s = self.Get();
    if (!s) return;
    // The reason shown for an earlier failure is cleared, so it does not stay up during a new
    // attempt.
    if (Text* t = s->connectionMessage.Get()) t->text.clear();
    if (WindowsManager* wm = s->windowsManager.Get())
      wm->Open(WindowType::LoadingScreen, std::string("Connecting"));
    NetworkInitializer* n = s->multiplayer.Get();
    if (!n) {
      s->app().log().Error(
          "StartScreenIniter: no NetworkInitializer on the start screen's object; cannot connect");
      return;
    }
    // The handle marks that the listener is in place. Without this test, each press after a failed
    // attempt would add another listener, and one connection would load the hub several times.
    if (!s->hubOnConnect_) {
      // The listener captures the app and not the screen, so it touches nothing of this component
      // when it runs.
      App* app = &s->app();
      s->hubOnConnect_ =
          n->OnConnectedToServer.AddListener([app] { SceneLoader::LoadScene(*app, kMultiplayerHubScene); });
    }
    // Connect comes after the listener is added, so even a connection reported at once finds it.
    n->Connect();
  });
}

void StartScreenIniter::OpenSettings() {
  if (WindowsManager* wm = windowsManager.Get()) wm->Open(WindowType::SettingsWindow);
}

void StartScreenIniter::OpenFeedbackWebsite() {
  auto& browser = app().Service<SystemBrowser>();
  browser.opened.push_back(feedbackUrl);
  // Stays false both when no opener is installed and when the opener could not open the link. The
  // player sees the same text in both cases, but only the first is logged.
  bool opened = browser.open && browser.open(feedbackUrl);
  if (!browser.open) app().log().Info("Opening " + feedbackUrl + " in the browser");
  if (Text* t = connectionMessage.Get())
    t->text = opened ? "The store page is open in your browser: thank you for rating the game"
                     : "Rate the game at " + feedbackUrl + " (no browser could be opened here)";
}

void StartScreenIniter::ConnectingFailed() {
  if (WindowsManager* wm = windowsManager.Get()) wm->CLoseAll();
  if (Text* t = connectionMessage.Get())
    t->text = "No connection to the relay at " + RelayAddress::Current(app()) +
              ". Check its address in the settings and try again.";
}

}  // namespace sv::game
