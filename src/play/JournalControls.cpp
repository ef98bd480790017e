#include "play/JournalControls.h"

#include "engine/ui/UI.h"
#include "game/journal/CameraConfig.h"
#include "game/journal/Dashboard.h"
#include "game/journal/Gallery.h"
#include "game/journal/MissionResults.h"
#include "game/scene/WindowsManager.h"
#include "play/Tap.h"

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
  if (wheel.wheelSensivity <= 0) return "the wheel does not turn";
  auto* rt = wheel.gameObject().GetComponent<RectTransform>();
  Vector2 at = rt ? rt->ScreenRect().center() : Vector2{};
  PointerEventData e{0, at, at, {}};
  wheel.OnPointerDown(e);
  float pixels = (to - wheel.value()) / wheel.wheelSensivity;
  (wheel.isHorizontal ? e.position.x : e.position.y) += pixels;
  wheel.OnDrag(e);
  wheel.OnPointerUp(e);
  return wheel.value() == to ? "" : "the wheel stops at " + std::to_string(static_cast<int>(wheel.value()));
}

}  // namespace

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
    game::ConfigWheel* wheel = what == "camera amplitude" ? w->amplitudeWheel.Get() : w->frequencyWheel.Get();
    return wheel ? DragWheel(*wheel, static_cast<float>(a.seconds)) : "the window has no such wheel";
  }
  auto* d = Open<game::Dashboard>(app);
  if (!d) return "the journal is not open";
  game::TasksManager* tasks = d->tasksManager.Get();
  if (what == "journal close") return Tap(app, d->closeButtonComponent(), "journal's close button");
  if (!tasks) return "the journal has no evidence page";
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
        if (g->blocked()) return "the kind \"" + a.argument + "\" is ruled out by the marked evidence";
        return g->isSelected ? "" : Tap(app, g->parts.unselectButton.Get(), "kind's mark");
      }
    return "the journal offers no kind \"" + a.argument + "\"";
  }
  if (what == "journal clear") {
    for (game::GhostSlot* g : tasks->ghostSlots)
      if (g->isSelected) return Tap(app, g->parts.selectButton.Get(), "kind's unmark");
    return "";
  }
  return "unknown journal action";
}

}  // namespace sv::play
