// The headless runner's journal: reading the script's journal verbs (played by play/JournalControls.h),
// and the event-log lines that show what they recorded. Kept apart from the runner's core so the
// journal's verbs live in one place.
//
//   journal open | close                     the HUD's journal button, the journal's close button
//   journal mark | unmark EVIDENCE           EMFReader, TempBelowZero, HandPrints, Sign or Radio
//   journal choose KIND NAME... | clear      marks a ghost kind by its name, or unmarks the marked one
//   camera amplitude | frequency VALUE       drags that wheel of the open tuning window to VALUE
//   camera close                             closes the tuning window
//   gallery close, results close             the windows' close buttons
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/App.h"
#include "play/Actions.h"

namespace sv::runner {

enum class JournalParse { NotJournal, Ok, Error };

// Reads a journal verb into `a`. NotJournal for other verbs.
JournalParse ParseJournalAction(const std::string& verb, const std::vector<std::string>& args,
                                play::Action& a, std::string& error);

// Watches one member's windows and reports, once each: the journal record when the journal closes
// ("journal"), the gallery's count when it opens ("gallery"), the results' lines when they open
// ("results") and the stored difficulty once the results close ("difficulty").
class JournalWatch {
 public:
  using EmitFn = std::function<void(const std::string& event, nlohmann::json fields)>;
  void Observe(App& app, const EmitFn& emit);

 private:
  bool journalOpen_ = false;
  bool resultsOpen_ = false;
  uint64_t gallerySeen_ = 0;
  uint64_t resultsSeen_ = 0;
};

}  // namespace sv::runner
