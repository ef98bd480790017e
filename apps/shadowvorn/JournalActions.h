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
#include <set>
#include <string>
#include <vector>

#include "engine/App.h"
#include "engine/EventBus.h"
#include "engine/Object.h"
#include "engine/Ref.h"
#include "play/Actions.h"

namespace sv::runner {

enum class JournalParse { NotJournal, Ok, Error };

// Reads a journal verb into `a`. NotJournal for other verbs.
JournalParse ParseJournalAction(const std::string& verb, const std::vector<std::string>& args,
                                play::Action& a, std::string& error);

// Watches one member's windows and reports, once each: the journal record when the journal closes
// ("journal"), the gallery's count when it opens ("gallery"), the results' lines when they open
// ("results") and the stored difficulty once the results close ("difficulty").
// The journal's lines: what it held when it was closed, the gallery and the results as each opens, and
// the difficulty stored once the results close. The windows' opening and closing come as game events;
// the watch keeps what it heard and writes the lines at the log's point of the frame (Report).
class JournalWatch {
 public:
  using EmitFn = std::function<void(const std::string& event, nlohmann::json fields)>;
  explicit JournalWatch(App& app);
  void Report(App& app, const EmitFn& emit);

 private:
  std::set<uint64_t> journals_, results_;   // open now, by instance id
  Ref<GameObject> gallery_, shownResults_;  // the windows opened since the last report
  bool journalOpen_ = false;                // as the last report found it
  bool resultsOpen_ = false;
  std::vector<Subscription> subscriptions_;
};

}  // namespace sv::runner
