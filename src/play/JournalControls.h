// The journal's controls: the journal (the HUD's journal button, its close button, the evidence and kind
// marks), the camera's tuning window (its wheels dragged as a finger drags them), the gallery and the
// results (their close buttons), worked as a player's taps and drags work them.
#pragma once

#include <string>

#include "engine/App.h"
#include "play/Actions.h"

namespace sv::play {

// Each does the action on the device: empty on success, otherwise why it could not be done.
std::string Act(App& app, const OpenJournal& a);
std::string Act(App& app, const CloseJournal& a);
std::string Act(App& app, const MarkEvidence& a);
std::string Act(App& app, const ChooseKind& a);
std::string Act(App& app, const ClearKind& a);
std::string Act(App& app, const DialCamera& a);
std::string Act(App& app, const CloseWindow& a);

}  // namespace sv::play
