// The start screen: its loading panel on every entry, then the scene's container, the end of any network
// connection, the four buttons, the player marked out of a game, and the banner advert.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/Object.h"
#include "engine/ui/UI.h"
#include "game/core/Injector.h"
#include "game/persistence/SaveManager.h"
#include "game/scene/WindowsManager.h"

namespace sv::game {

class NetworkInitializer;
class AdManager;

// Where the system browser is asked to open a link. The desktop front end installs `open` (true when a
// browser took the link); without one the request is only logged, so headless runs show what would have
// opened. Either way the player is told on the screen where the link leads.
struct SystemBrowser : AppService {
  explicit SystemBrowser(App&) {}
  std::function<bool(const std::string& url)> open;
  std::vector<std::string> opened;  // every link asked for, in order
};

class StartScreenIniter : public Component {
  SV_COMPONENT(StartScreenIniter, Component)
 public:
  // Seconds of game time the loading panel covers the start screen on each entry.
  static constexpr double loadingPanelSeconds = 7.0;

  Ref<Canvas> canvas;
  Ref<WindowsManager> windowsManager;
  Ref<GameObject> loadingPanel;
  Ref<Button> settingsButton, multiplayerPlayButton, singlePlayButton, feedbackButton;
  // Why the last connection failed, or why the player is back from a team; empty while neither happened.
  Ref<Text> connectionMessage;
  std::unique_ptr<Injector> injector = std::make_unique<Injector>();
  std::unique_ptr<SaveManager> saveManager;  // made when the component wakes (it needs the device)
  Ref<NetworkInitializer> multiplayer;       // found in Init on the same object
  Ref<AdManager> adManager;                  // found in Init; null on a device without adverts
  bool firstLoad = true;
  std::string feedbackUrl;  // the store page; a setting of the scene

  void Reflect(Reflector& r) override;
  void Awake() override;
  void Start() override;

  // Sets the screen up; runs once per entry however many start-up paths reach it (the start-up hook at
  // once, the loading panel when it ends), so each button gets its handler once.
  void Init();
  bool initialized() const { return initialized_; }

  void SinglePlay();
  void InitMultiplayer();
  void OpenSettings();
  void OpenFeedbackWebsite();
  // Wired in the scene to the connector's failure: the loading window goes and the message says where the
  // game tried to connect, so the player can mend the address in the settings and try again.
  void ConnectingFailed();

 private:
  Routine ILoadingPanel();
  enum class Advert { Interstitial, Rewarded };
  // Shows the advert first when the device has an advert manager, and goes on when it closes (or on the
  // next frame when none is ready); without a manager it goes on at once.
  void AfterAdvert(Advert kind, std::function<void()> next);
  bool initialized_ = false;
  ListenerHandle hubOnConnect_;
};

}  // namespace sv::game
