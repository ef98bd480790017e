// The shipped game driven as a player drives it, for screenshots, the headless fallback of the desktop
// game and the front end's tests: the start-up hook, taps on the start screen's buttons, single play.
#pragma once

#include <functional>
#include <string>

#include "engine/App.h"

namespace sv {
class Button;
}

namespace sv::client {

// The start-up hook of the game (the audio manager, then the start screen or, on a first run, the
// character menu). The App's game components must be registered.
void StartGame(App& app);

// What the desktop game's device does unlike a headless member: when its link to the team drops, it asks
// the player "Reconnect to your team?" instead of rejoining by itself.
void PreparePlayersDevice(App& app);

// Steps until `done` or `maxSeconds` of fixed frames; true when it came.
bool RunUntil(App& app, const std::function<bool()>& done, double maxSeconds);

// Taps a button (engine/ui/Tap.h) and steps the frame the tap lands in. False when the button is
// missing, hidden or blocked.
bool Tap(App& app, Button* button);

// Brings a freshly started device to a scene the way a player gets there: "StartScreen" (with a stored
// player), "CharacterMenu" (a first run), or a location through single play. False with the reason.
bool GoToScene(App& app, const std::string& scene, std::string& error);

}  // namespace sv::client
