/*
 * Works the journal and its windows through their own buttons and wheels. Each Act looks its
 * window up anew, so nothing is held between actions, and answers with a string: a reason when the
 * window, slot, kind or wheel is not there, otherwise what the tap or drag gave back. The evidence
 * and kind actions share EvidencePage, which needs the journal open first.
 */
#include "play/JournalControls.h"

#include "engine/ui/Tap.h"
#include "engine/ui/UI.h"
#include "game/journal/CameraConfig.h"
#include "game/journal/Dashboard.h"
#include "game/journal/Gallery.h"
#include "game/journal/MissionResults.h"
#include "game/scene/WindowsManager.h"

namespace sv::play {

namespace {

template <class T>
T* Open(App& app) {
  return app.FindObjectOfType<T>();
}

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
  // Checked first because the sensitivity divides below; zero or a negative value is refused.
  if (wheel.wheelSensivity <= 0) return "the wheel does not turn";
  auto* rt = wheel.gameObject().GetComponent<RectTransform>();
  Vector2 at = rt ? rt->ScreenRect().center() : Vector2{};
  PointerEventData e{0, at, at, {}};
  wheel.OnPointerDown(e);
  // Sensitivity is value per pixel: going from 10 to 30 at 0.5 takes 40 pixels, and a lower target
  // gives a negative distance.
  float pixels = (to - wheel.value()) / wheel.wheelSensivity;
  (wheel.isHorizontal ? e.position.x : e.position.y) += pixels;
  wheel.OnDrag(e);
  wheel.OnPointerUp(e);
  // The value is read back because the wheel decides where it ends. The match must be exact, and
  // the message drops the fraction, so a stop at 29.6 is told as 29.
  return wheel.value() == to ? "" : "the wheel stops at " + std::to_string(static_cast<int>(wheel.value()));
}

}  // namespace

std::string Act(App& app, const OpenJournal&) {
  GameObject* b = app.FindObject("DashboardButton", true);
  return Tap(app, b ? b->GetComponent<Button>() : nullptr, "journal button");
}

std::string Act(App& app, const CloseWindow& a) {
  switch (a.window) {
    case JournalWindow::Gallery: {
      auto* g = Open<game::Gallery>(app);
      return g ? Tap(app, CloseButtonOf(*g), "gallery's close button") : "the gallery is not open";
    }
    case JournalWindow::Results: {
      auto* r = Open<game::MissionResults>(app);
      return r ? Tap(app, CloseButtonOf(*r), "results' close button") : "the results are not open";
    }
    case JournalWindow::Camera: {
      auto* w = Open<game::CameraConfig>(app);
      if (!w) return "the camera's tuning window is not open";
      return Tap(app, CloseButtonOf(*w), "tuning window's close button");
    }
  }
  return "no such window";
}

// One action turns one wheel, so tuning both takes two. Any wheel other than Amplitude means the
// frequency wheel.
std::string Act(App& app, const DialCamera& a) {
  auto* w = Open<game::CameraConfig>(app);
  if (!w) return "the camera's tuning window is not open";
  game::ConfigWheel* wheel =
      a.wheel == CameraWheel::Amplitude ? w->amplitudeWheel.Get() : w->frequencyWheel.Get();
  return wheel ? DragWheel(*wheel, static_cast<float>(a.value)) : "the window has no such wheel";
}

namespace {

// The journal's evidence page, or why it cannot be worked.
game::TasksManager* EvidencePage(App& app, std::string& why) {
  auto* d = Open<game::Dashboard>(app);
  if (!d) {
    why = "the journal is not open";
    return nullptr;
  }
  // A missing page sets the reason and still returns null below; callers test the pointer, not the
  // text.
  if (!d->tasksManager) why = "the journal has no evidence page";
  return d->tasksManager.Get();
}

}  // namespace

std::string Act(App& app, const CloseJournal&) {
  auto* d = Open<game::Dashboard>(app);
  if (!d) return "the journal is not open";
  return Tap(app, d->closeButtonComponent(), "journal's close button");
}

std::string Act(App& app, const MarkEvidence& a) {
  std::string why;
  game::TasksManager* tasks = EvidencePage(app, why);
  if (!tasks) return why;
  // The button names run opposite to the effect: unselectButton is tapped to mark and selectButton
  // to unmark, as with the kinds below.
  for (game::EvidenceSlot* s : tasks->evidenceSlots)
    if (s->evidence == a.evidence)
      return a.mark ? Tap(app, s->parts.unselectButton.Get(), "slot's mark")
                    : Tap(app, s->parts.selectButton.Get(), "slot's unmark");
  return std::string("no slot for ") + EnumName(a.evidence);
}

std::string Act(App& app, const ChooseKind& a) {
  std::string why;
  game::TasksManager* tasks = EvidencePage(app, why);
  if (!tasks) return why;
  for (game::GhostSlot* g : tasks->ghostSlots)
    if (g->ghostName() == a.kind) {
      // Tested before isSelected, so a ruled-out kind is refused even when it is already chosen.
      if (g->blocked()) return "the kind \"" + a.kind + "\" is ruled out by the marked evidence";
      // A kind already chosen counts as done without a tap, so repeating the action changes
      // nothing.
      return g->isSelected ? "" : Tap(app, g->parts.unselectButton.Get(), "kind's mark");
    }
  return "the journal offers no kind \"" + a.kind + "\"";
}

std::string Act(App& app, const ClearKind&) {
  std::string why;
  game::TasksManager* tasks = EvidencePage(app, why);
  if (!tasks) return why;
  // Having no kind chosen is a success too, with nothing tapped.
  for (game::GhostSlot* g : tasks->ghostSlots)
    if (g->isSelected) return Tap(app, g->parts.selectButton.Get(), "kind's unmark");
  return "";
}

}  // namespace sv::play
