/*
 * Drives the game by stepping the App and tapping its buttons, without touching scenes directly.
 * GoToScene builds on the other helpers: it starts the game, then waits with RunUntil for each
 * stage before acting on it. Time here is counted in fixed steps, not by the clock.
 */
#include "client/Session.h"

#include "engine/ui/Tap.h"

#include <SDL.h>

#include "engine/ui/UI.h"
#include "game/composition/GameIniter.h"
#include "game/composition/LocationIniter.h"
#include "game/composition/StartScreenIniter.h"
#include "game/persistence/SaveManager.h"
#include "net/NetworkClient.h"

namespace sv::client {

void StartGame(App& app) {
  game::GameIniter::InitGame(app);
}

void PreparePlayersDevice(App& app) {
  app.Service<net::NetworkClient>().settings().askBeforeRejoin = true;
  // "Rate the game" opens the store page in the desktop's browser (SDL asks the system's opener).
  app.Service<game::SystemBrowser>().open = [](const std::string& url) {
    // SDL reports success as 0.
    return SDL_OpenURL(url.c_str()) == 0;
  };
}

bool RunUntil(App& app, const std::function<bool()>& done, double maxSeconds) {
  // The count is cut to whole steps: 1.1 seconds at a step of 0.25 gives 4. `done` is tested
  // before each step and once after the last, so even a zero limit asks it once.
  int frames = static_cast<int>(maxSeconds / app.time().fixedStep);
  for (int i = 0; i < frames; ++i) {
    if (done()) return true;
    app.Step();
  }
  return done();
}

bool Tap(App& app, Button* button) {
  bool pressed = false;
  // An empty string means the tap was accepted; the callback fills `pressed` during the step
  // below.
  if (!TapNextFrame(app, button, "the button", [&pressed](bool p) { pressed = p; }).empty()) return false;
  app.Step();
  return pressed;
}

bool GoToScene(App& app, const std::string& scene, std::string& error) {
  game::SaveManager save(app);
  // A stored player is left as it is. Without one the game would open the character menu, so a
  // default is written before the start.
  if (scene != "CharacterMenu" && !save.playerDataExists())
    save.SetPlayerData({"Hunter", 0, game::Difficulty::Easy, "Male", false}, true);
  StartGame(app);
  auto inScene = [&app](const std::string& name) {
    // A scene counts as reached only when no other load is waiting.
    return app.scene().name() == name && !app.HasPendingScene();
  };
  const std::string first = scene == "CharacterMenu" ? "CharacterMenu" : "StartScreen";
  if (!RunUntil(
          app, [&] { return inScene(first); }, 10)) {
    error = "the game did not reach " + first + " (it is in \"" + app.scene().name() + "\")";
    return false;
  }
  app.RunFor(0.5);  // the start screen's loading panel comes up in its first frames
  if (scene == "StartScreen" || scene != first) {
    // The start screen's loading panel covers it for its first seconds; a player waits for the buttons.
    auto* start = app.FindObjectOfType<game::StartScreenIniter>();
    auto tappable = [&app, start] {
      const Button* b = start ? start->singlePlayButton.Get() : nullptr;
      auto* rt = b ? b->gameObject().GetComponent<RectTransform>() : nullptr;
      // Tests the button's centre as a real tap would, so a panel lying over it keeps this false.
      return rt && HitTest(app, rt->ScreenRect().center()) == b;
    };
    if (!RunUntil(app, tappable, 15)) {
      error = "the start screen's single-play button never became tappable";
      return false;
    }
  }
  if (scene == first) return true;
  // A wrong name fails here at once instead of after the 20 second wait below.
  if (scene != "StartScreen" && scene != "CharacterMenu" &&
      !app.resources().Exists("Scenes/" + scene, ".scene.json")) {
    error = "there is no scene \"" + scene + "\"";
    return false;
  }
  auto* start = app.FindObjectOfType<game::StartScreenIniter>();
  // The tap does not pass the scene's name on; if single play leads elsewhere, the wait below runs
  // out and reports where it ended.
  if (!start || !Tap(app, start->singlePlayButton.Get())) {
    error = "the start screen has no single-play button to tap";
    return false;
  }
  if (!RunUntil(
          app, [&] { return inScene(scene); }, 20)) {
    error = "single play did not reach \"" + scene + "\" (it is in \"" + app.scene().name() + "\")";
    return false;
  }
  auto setUp = [&app] {
    auto* l = app.FindObjectOfType<game::LocationIniter>();
    // A scene without a LocationIniter has nothing to wait for.
    return !l || l->setupFinished();
  };
  if (!RunUntil(app, setUp, 30)) {
    error = "the location's set-up did not finish";
    return false;
  }
  return true;
}

}  // namespace sv::client
