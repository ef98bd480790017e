// The journal's controls: the journal, the camera's tuning window, the gallery and the results, worked
// as a player's taps and drags work them.
//
//   journal open | close                     the HUD's journal button, the journal's close button
//   journal mark | unmark EVIDENCE           EMFReader, TempBelowZero, HandPrints, Sign or Radio
//   journal choose KIND NAME... | clear      marks a ghost kind by its name, or unmarks the marked one
//   camera amplitude | frequency VALUE       drags that wheel of the open tuning window to VALUE
//   camera close                             closes the tuning window
//   gallery close, results close             the windows' close buttons
#pragma once

#include <string>

#include "engine/App.h"
#include "play/Action.h"

namespace sv::play {

// Does the action (kind Journal: target "VERB SUB", argument) on the device; empty on success, otherwise
// why it could not be done.
std::string RunJournalAction(App& app, const Action& a);

}  // namespace sv::play
