/*
 * Reads a script's journal, camera, gallery and results verbs into play actions, and reports what
 * those windows recorded as event-log lines. The two halves share no state: the parser turns words
 * into an action or an error, while the watcher follows one App. Window events only note what
 * opened or closed; Report later compares those notes with its previous call and emits the lines.
 * Whatever opens and closes between two reports therefore leaves no line.
 */
#include "JournalActions.h"

#include <charconv>
#include <cmath>

#include "engine/ui/UI.h"
#include "game/core/GameEvents.h"
#include "game/ghost/GameDataCollector.h"
#include "game/journal/Dashboard.h"
#include "game/journal/Gallery.h"
#include "game/journal/MissionResults.h"
#include "game/persistence/SaveManager.h"
#include "game/scene/Window.h"

namespace sv::runner {

using nlohmann::json;

namespace {

// Puts a name of several words back together with single spaces; no words give an empty text.
std::string Join(const std::vector<std::string>& words) {
  std::string out;
  for (auto& w : words) out += (out.empty() ? "" : " ") + w;
  return out;
}

}  // namespace

// Writes `a` only on Ok and `error` only on Error. NotJournal touches neither, so the caller can
// go on to try other verbs.
JournalParse ParseJournalAction(const std::string& verb, const std::vector<std::string>& args,
                                play::Action& a, std::string& error) {
  if (verb != "journal" && verb != "camera" && verb != "gallery" && verb != "results")
    return JournalParse::NotJournal;
  auto fail = [&](std::string why) {
    error = std::move(why);
    return JournalParse::Error;
  };
  auto ok = [&](play::Action action) {
    a = std::move(action);
    return JournalParse::Ok;
  };
  std::string sub = args.empty() ? "" : args[0];
  // Without arguments the range must start at begin() itself, since one further would be past the
  // end.
  std::vector<std::string> rest(args.begin() + (args.empty() ? 0 : 1), args.end());
  std::string argument = Join(rest);
  if (verb == "journal") {
    if (rest.empty() && sub == "open") return ok(play::OpenJournal{});
    if (rest.empty() && sub == "close") return ok(play::CloseJournal{});
    if (rest.empty() && sub == "clear") return ok(play::ClearKind{});
    if (sub == "mark" || sub == "unmark") {
      // None belongs to the enum too, so it is refused by value. "mark Radio" gives
      // MarkEvidence{Radio, true}, and "unmark Radio" the same with false.
      game::EvidenceType e;
      if (rest.size() == 1 && EnumFromName(rest[0], e) && e != game::EvidenceType::None)
        return ok(play::MarkEvidence{e, sub == "mark"});
      return fail("journal " + sub +
                  " expects an evidence: EMFReader, TempBelowZero, HandPrints, Sign or Radio");
    }
    // Checks only that a name is there; whether such a ghost kind exists is not decided here.
    if (sub == "choose" && !rest.empty()) return ok(play::ChooseKind{argument});
    return fail("journal expects open, close, mark EVIDENCE, unmark EVIDENCE, choose KIND or clear");
  }
  if (verb == "camera") {
    if (sub == "close" && rest.empty()) return ok(play::CloseWindow{play::JournalWindow::Camera});
    double v = 0;
    const char* end = argument.data() + argument.size();
    // The number must fill the whole argument: "0.5x" stops before the x, so p is not end. "inf"
    // is read as a number, which is why isfinite is asked as well. An empty argument sets ec and
    // falls through to the error.
    auto [p, ec] = std::from_chars(argument.data(), end, v);
    if ((sub == "amplitude" || sub == "frequency") && rest.size() == 1 && ec == std::errc() && p == end &&
        std::isfinite(v))
      return ok(play::DialCamera{
          sub == "amplitude" ? play::CameraWheel::Amplitude : play::CameraWheel::Frequency, v});
    return fail("camera expects amplitude VALUE, frequency VALUE or close");
  }
  if (sub == "close" && rest.empty())
    return ok(
        play::CloseWindow{verb == "gallery" ? play::JournalWindow::Gallery : play::JournalWindow::Results});
  return fail(verb + " expects close");
}

// The listeners capture this, so a watch must stay at the address where it was built.
JournalWatch::JournalWatch(App& app) {
  EventBus& events = app.events();
  subscriptions_.push_back(events.Listen<game::WindowOpened>([this](const game::WindowOpened& e) {
    uint64_t id = e.window.gameObject().instanceId();
    if (e.name == EnumName(game::WindowType::Dashboard)) journals_.insert(id);
    if (e.name == EnumName(game::WindowType::MissionResults)) {
      results_.insert(id);
      shownResults_ = &e.window.gameObject();
    }
    if (e.name == EnumName(game::WindowType::Gallery)) gallery_ = &e.window.gameObject();
  }));
  // Erasing an id that a set does not hold does nothing, so the window's type need not be checked.
  // The references are cleared only if they point at the window now closing, not at a newer one.
  subscriptions_.push_back(events.Listen<game::WindowClosed>([this](const game::WindowClosed& e) {
    uint64_t id = e.window.gameObject().instanceId();
    journals_.erase(id);
    results_.erase(id);
    if (gallery_.Get() == &e.window.gameObject()) gallery_.Reset();
    if (shownResults_.Get() == &e.window.gameObject()) shownResults_.Reset();
  }));
}

void JournalWatch::Report(App& app, const EmitFn& emit) {
  bool journal = !journals_.empty();
  // Only the change from open to closed writes the line, and only once no journal is left open.
  // Without a GameDataCollector nothing is written, and the change still counts as seen.
  if (journalOpen_ && !journal)
    if (auto* record = app.FindObjectOfType<game::GameDataCollector>()) {
      json evidence = json::array();
      for (game::EvidenceType e : record->selectedEvidences()) evidence.push_back(EnumName(e));
      emit("journal", {{"evidence", evidence},
                       {"ghost", record->selectedGhost ? json(*record->selectedGhost) : json(nullptr)},
                       {"amplitude", record->ghostAmplitude},
                       {"frequency", record->ghostFrequency}});
    }
  journalOpen_ = journal;
  if (game::Gallery* g = gallery_ ? gallery_->GetComponent<game::Gallery>() : nullptr) {
    // Cleared before the line is written, so one opening gives one line. The results below work
    // the same way.
    gallery_.Reset();
    int ghosted = 0;
    for (auto& p : g->photos) ghosted += p.ghosted ? 1 : 0;
    emit("gallery", {{"count", g->photosCountField ? g->photosCountField->text : ""},
                     {"photos", g->photos.size()},
                     {"ghosted", ghosted}});
  }
  if (game::MissionResults* r =
          shownResults_ ? shownResults_->GetComponent<game::MissionResults>() : nullptr) {
    shownResults_.Reset();
    json lines = json::array();
    for (game::ResultLine* l : r->lines)
      lines.push_back({{"title", l->titleText ? l->titleText->text : ""},
                       {"description", l->titleDesriptionText ? l->titleDesriptionText->text : ""},
                       {"complete", l->isComplete()}});
    emit("results", {{"lines", lines}});
  }
  // Unlike the results' lines, which are written on opening, this waits until the last results
  // window has closed and then reads the difficulty from the saved player data.
  bool results = !results_.empty();
  if (resultsOpen_ && !results)
    emit("difficulty", {{"stored", EnumName(game::SaveManager(app).GetPlayerData().difficulty)}});
  resultsOpen_ = results;
}

}  // namespace sv::runner
