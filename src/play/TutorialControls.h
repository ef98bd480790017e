// What only the tutorial asks of a player, as controls: closing its windows as they come, waiting for a
// stage of its script, photographing the ghost until it dies.
#pragma once

#include <functional>
#include <string>

#include "engine/App.h"
#include "play/Actions.h"

namespace sv::play {

// The windows "tutorial close" waits for.
inline constexpr const char* kTutorialWindows[] = {"Welcome", "Hide", "TakeThePicture", "TutorialRevive"};

// Starts the action (CloseTutorialWindow, AwaitTutorialStage or PhotographGhost) on the device. Returns what
// keeps the member busy: a check run once per frame, true when the action is over (empty when it is over at
// once). `error` says why it could not start.
std::function<bool()> StartTutorialAction(App& app, const Action& a, std::string& error);

// Whether the device plays the tutorial and its set-up is over (the welcome window waits).
bool TutorialSetUpDone(App& app);

}  // namespace sv::play
