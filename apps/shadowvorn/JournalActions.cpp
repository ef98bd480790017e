/*
 * Turns script lines such as "journal mark Radio" into taps and drags on the game's own windows,
 * and reports what those windows recorded. ParseJournalAction checks the words early and packs
 * them into an Action; RunJournalAction later finds the open window by its component type and acts
 * on it, giving back an empty string or a reason. Both sides must agree on the target, which is
 * the verb, a space and the sub-verb. JournalWatch is separate: it compares the windows of one app
 * with what it saw on its last call and emits an event on a change.
 */
#include "JournalActions.h"

#include "Tap.h"

#include <charconv>
#include <cmath>

#include "engine/ui/UI.h"
#include "game/composition/WindowsManager.h"
#include "game/journal/CameraConfig.h"
#include "game/journal/Dashboard.h"
#include "game/journal/Gallery.h"
#include "game/journal/GameDataCollector.h"
#include "game/journal/MissionResults.h"
#include "game/persistence/SaveManager.h"

namespace sv::runner {

using nlohmann::json;

namespace {

// Puts single spaces between the words, so a ghost kind whose name has several words comes back as
// one string to compare with the slot's name.
std::string Join(const std::vector<std::string>& words) {
  std::string out;
  for (auto& w : words) out += (out.empty() ? "" : " ") + w;
  return out;
}

// A window counts as open when its component can be found in the app; null is how the callers
// below learn that it is not.
template <class T>
T* Open(App& app) {
  return app.FindObjectOfType<T>();
}

// Matches by object name because a window may hold other buttons. The null for a window without
// one is passed on to Tap, not handled here.
Button* CloseButtonOf(Component& window) {
  for (Button* b : window.gameObject().GetComponentsInChildren<Button>())
    if (b->gameObject().name() == "CloseButton") return b;
  return nullptr;
}

std::string Tap(App& app, Button* b, const std::string& what) {
  return TapNextFrame(app, b, what);
}

// Drags a wheel as a finger would: down on it, along its axis, up.
std::string DragWheel(game::ConfigWheel& wheel, float to) {
  // Checked first because the sensitivity divides the distance below.
  if (wheel.wheelSensivity <= 0) return "the wheel does not turn";
  auto* rt = wheel.gameObject().GetComponent<RectTransform>();
  Vector2 at = rt ? rt->ScreenRect().center() : Vector2{};
  PointerEventData e{0, at, at, {}};
  wheel.OnPointerDown(e);
  // Turns the wanted change of value into finger travel: from 2 to 5 at a sensitivity of 0.1 is 30
  // pixels. A lower target gives a negative travel, so the drag runs the other way.
  float pixels = (to - wheel.value()) / wheel.wheelSensivity;
  (wheel.isHorizontal ? e.position.x : e.position.y) += pixels;
  wheel.OnDrag(e);
  wheel.OnPointerUp(e);
  // The wheel has the last word on its value, so the result is read back. If it did not land
  // exactly on the target, the message tells where it stopped, with the fraction cut off.
  return wheel.value() == to ? "" : "the wheel stops at " + std::to_string(static_cast<int>(wheel.value()));
}

}  // namespace

// Sorts out foreign verbs before touching `a`, so the caller can offer the same words to another
// parser. After that the kind, target and argument are filled in even when the result is Error, so
// `a` is meaningful only on Ok.
JournalParse ParseJournalAction(const std::string& verb, const std::vector<std::string>& args, Action& a,
                                std::string& error) {
  if (verb != "journal" && verb != "camera" && verb != "gallery" && verb != "results")
    return JournalParse::NotJournal;
  a.kind = ActionKind::Journal;
  auto fail = [&](std::string why) {
    error = std::move(why);
    return JournalParse::Error;
  };
  // A verb with no words after it gets an empty sub-verb, which matches no case below and so ends
  // in that verb's error text.
  std::string sub = args.empty() ? "" : args[0];
  std::vector<std::string> rest(args.begin() + (args.empty() ? 0 : 1), args.end());
  a.target = verb + " " + sub;
  a.argument = Join(rest);
  if (verb == "journal") {
    if ((sub == "open" || sub == "close" || sub == "clear") && rest.empty()) return JournalParse::Ok;
    if (sub == "mark" || sub == "unmark") {
      game::EvidenceType e;
      // None is a name the enum may accept but no evidence a player can mark, so it is refused
      // along with unknown names.
      if (rest.size() == 1 && EnumFromName(rest[0], e) && e != game::EvidenceType::None)
        return JournalParse::Ok;
      return fail("journal " + sub +
                  " expects an evidence: EMFReader, TempBelowZero, HandPrints, Sign or Radio");
    }
    // The kind's name is not checked here; whether the journal offers it is known only when the
    // action runs.
    if (sub == "choose" && !rest.empty()) return JournalParse::Ok;
    return fail("journal expects open, close, mark EVIDENCE, unmark EVIDENCE, choose KIND or clear");
  }
  if (verb == "camera") {
    if (sub == "close" && rest.empty()) return JournalParse::Ok;
    double v = 0;
    const char* end = a.argument.data() + a.argument.size();
    // The whole word must be a number: "1.5" passes, while "1.5x" leaves p short of the end and an
    // empty argument gives an error code. from_chars also reads "inf" and "nan", hence the
    // isfinite test.
    auto [p, ec] = std::from_chars(a.argument.data(), end, v);
    if ((sub == "amplitude" || sub == "frequency") && rest.size() == 1 && ec == std::errc() && p == end &&
        std::isfinite(v)) {
      a.seconds = v;  // the value to dial
      return JournalParse::Ok;
    }
    return fail("camera expects amplitude VALUE, frequency VALUE or close");
  }
  // Gallery and results share this ending, since closing is the one thing a script can do with
  // them.
  if (sub == "close" && rest.empty()) return JournalParse::Ok;
  return fail(verb + " expects close");
}

// Each branch looks its window up afresh, because windows come and go between actions. The
// gallery, results and camera branches return before the Dashboard lookup, so they work without an
// open journal.
std::string RunJournalAction(App& app, const Action& a) {
  const std::string& what = a.target;
  if (what == "journal open") {
    GameObject* b = app.FindObject("DashboardButton", true);
    return Tap(app, b ? b->GetComponent<Button>() : nullptr, "journal button");
  }
  if (what == "gallery close") {
    auto* g = Open<game::Gallery>(app);
    return g ? Tap(app, CloseButtonOf(*g), "gallery's close button") : "the gallery is not open";
  }
  if (what == "results close") {
    auto* r = Open<game::MissionResults>(app);
    return r ? Tap(app, CloseButtonOf(*r), "results' close button") : "the results are not open";
  }
  if (what.starts_with("camera ")) {
    auto* w = Open<game::CameraConfig>(app);
    if (!w) return "the camera's tuning window is not open";
    if (what == "camera close") return Tap(app, CloseButtonOf(*w), "tuning window's close button");
    // Anything that is not amplitude counts as frequency here; the parser has already refused
    // other words.
    game::ConfigWheel* wheel = what == "camera amplitude" ? w->amplitudeWheel.Get() : w->frequencyWheel.Get();
    return wheel ? DragWheel(*wheel, static_cast<float>(a.seconds)) : "the window has no such wheel";
  }
  auto* d = Open<game::Dashboard>(app);
  if (!d) return "the journal is not open";
  game::TasksManager* tasks = d->tasksManager.Get();
  // Comes before the test for the evidence page, so a journal without one can still be closed.
  if (what == "journal close") return Tap(app, d->closeButtonComponent(), "journal's close button");
  if (!tasks) return "the journal has no evidence page";
  // The button names run opposite to the verbs: marking taps the slot's unselectButton and
  // unmarking its selectButton. The same holds for the ghost kinds further down.
  if (what == "journal mark" || what == "journal unmark") {
    game::EvidenceType e = game::EvidenceType::None;
    EnumFromName(a.argument, e);
    for (game::EvidenceSlot* s : tasks->evidenceSlots)
      if (s->evidence == e)
        return what == "journal mark" ? Tap(app, s->parts.unselectButton.Get(), "slot's mark")
                                      : Tap(app, s->parts.selectButton.Get(), "slot's unmark");
    return "no slot for " + a.argument;
  }
  if (what == "journal choose") {
    for (game::GhostSlot* g : tasks->ghostSlots)
      if (g->ghostName() == a.argument) {
        // A ruled-out kind is reported as a failure before its selection is looked at. A kind that
        // is already selected counts as done without a tap.
        if (g->blocked()) return "the kind \"" + a.argument + "\" is ruled out by the marked evidence";
        return g->isSelected ? "" : Tap(app, g->parts.unselectButton.Get(), "kind's mark");
      }
    return "the journal offers no kind \"" + a.argument + "\"";
  }
  if (what == "journal clear") {
    // Unmarks the first selected kind and leaves the evidence marks alone. With nothing selected
    // there is nothing to do, which counts as success.
    for (game::GhostSlot* g : tasks->ghostSlots)
      if (g->isSelected) return Tap(app, g->parts.selectButton.Get(), "kind's unmark");
    return "";
  }
  return "unknown journal action";
}

// Works by comparing with the last call, so it must be called regularly: a journal opened and
// closed between two calls leaves no event.
void JournalWatch::Observe(App& app, const EmitFn& emit) {
  bool journal = Open<game::Dashboard>(app) != nullptr;
  // Reports on the change from open to closed, when the player's choices are final. They are read
  // from the GameDataCollector, as the window itself is already gone; without a collector no event
  // is sent.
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
  // Remembers the window's instance id, not just that one is open, so a new gallery object is
  // reported again while the same one is reported once.
  if (auto* g = Open<game::Gallery>(app); g && g->gameObject().instanceId() != gallerySeen_) {
    gallerySeen_ = g->gameObject().instanceId();
    int ghosted = 0;
    for (auto& p : g->photos) ghosted += p.ghosted ? 1 : 0;
    // "count" is the text the player sees, and "photos" is the real number held, so a log reader
    // can compare the two.
    emit("gallery", {{"count", g->photosCountField ? g->photosCountField->text : ""},
                     {"photos", g->photos.size()},
                     {"ghosted", ghosted}});
  }
  auto* r = Open<game::MissionResults>(app);
  if (r && r->gameObject().instanceId() != resultsSeen_) {
    resultsSeen_ = r->gameObject().instanceId();
    json lines = json::array();
    for (game::ResultLine* l : r->lines)
      lines.push_back({{"title", l->titleText ? l->titleText->text : ""},
                       {"description", l->titleDesriptionText ? l->titleDesriptionText->text : ""},
                       {"complete", l->isComplete()}});
    emit("results", {{"lines", lines}});
  }
  // The stored difficulty is read from the save once the results are gone, which needs the flag
  // from the previous call; the flag is therefore updated last.
  if (resultsOpen_ && !r)
    emit("difficulty", {{"stored", EnumName(game::SaveManager(app).GetPlayerData().difficulty)}});
  resultsOpen_ = r != nullptr;
}

}  // namespace sv::runner
