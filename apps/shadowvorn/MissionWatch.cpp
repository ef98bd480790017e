/*
 * Keeps what the game announces about placed items, windows, deaths and the ghost until the
 * matching Report method is called. The handlers store only references, ids or a flag; names,
 * positions and states are read from the live objects at the report. Each Report empties what it
 * used, so an event is considered once, whether or not it led to a line.
 */
#include "MissionWatch.h"

#include <cmath>

#include "Script.h"
#include "engine/App.h"
#include "game/core/GameEvents.h"
#include "game/ghost/Ghost.h"
#include "game/player/PlayerBehaviour.h"
#include "game/scene/Window.h"
#include "game/scene/WindowsManager.h"
#include "net/NetworkView.h"

namespace sv::runner {

using nlohmann::json;

namespace {
double Tenths(double v) {
  return std::round(v * 10) / 10;
}
}  // namespace

MissionWatch::MissionWatch(App& app) {
  EventBus& events = app.events();
  subscriptions_.push_back(events.Listen<game::ItemPlaced>([this](const game::ItemPlaced& e) {
    // Holds a reference, not the position, because the item may be gone or moved by the time
    // ReportPlaced reads it.
    placed_.push_back({Ref<GameObject>(&e.item), e.loot, e.templatePath});
  }));
  // The set holds each id once, so a window that opens twice between reports gives one line.
  subscriptions_.push_back(events.Listen<game::WindowOpened>(
      [this](const game::WindowOpened& e) { opened_.insert(e.window.gameObject().instanceId()); }));
  subscriptions_.push_back(events.Listen<game::PlayerDied>(
      [this](const game::PlayerDied& e) { caught_.insert(e.player.gameObject().instanceId()); }));
  subscriptions_.push_back(events.Listen<game::GhostStateChanged>(
      [this](const game::GhostStateChanged&) { ghostSwitched_ = true; }));
}

void MissionWatch::ReportPlaced(const Emit& emit) {
  for (const Placed& p : placed_) {
    GameObject* item = p.item.Get();
    if (!item) continue;
    // An item without a NetworkView is still logged, with a null view.
    auto* view = item->GetComponent<net::NetworkView>();
    emit("placed", {{"kind", p.loot ? "loot" : "tool"},
                    {"view", view ? json(view->viewId) : json(nullptr)},
                    {"template", p.templatePath},
                    {"name", item->name()},
                    {"position", PointJson(item->transform().position())}});
  }
  placed_.clear();
}

void MissionWatch::ReportWindows(App& app, const Emit& emit) {
  if (opened_.empty()) return;
  // A window closed again before now was never on the screen the log describes.
  if (auto* wm = app.FindObjectOfType<game::WindowsManager>())
    for (game::Window* w : wm->windows())
      if (opened_.erase(w->gameObject().instanceId()))
        emit("window_opened", {{"window", w->gameObject().name()}});
  opened_.clear();
}

void MissionWatch::ReportDeaths(App& app, const Emit& emit) {
  if (caught_.empty()) return;
  // Goes through the players in the scene, not the ids, so a caught player whose object is gone
  // gets no line.
  for (game::PlayerBehaviour* p : app.FindObjectsOfType<game::PlayerBehaviour>(true))
    if (caught_.count(p->gameObject().instanceId()) && p->isDead)
      emit("death", {{"actor", p->ownerActor()},
                     {"local", p->isLocal()},
                     {"position", PointJson(p->transform().position())}});
  caught_.clear();
}

void MissionWatch::ReportGhostState(App& app, const Emit& emit) {
  if (!ghostSwitched_) return;
  // Cleared before the checks below, so a switch heard while no ghost runs here is dropped, not
  // kept for later.
  ghostSwitched_ = false;
  // The member that runs the ghost reports it; the others hold it only to take it over.
  auto* ghost = app.FindObjectOfType<game::Ghost>();
  if (!ghost || !ghost->running()) return;
  std::string state = game::ToString(ghost->state->kind());
  // Only the state at the report counts: a ghost that switches away and back between two reports
  // writes nothing.
  if (state == ghostState_) return;
  ghostState_ = state;
  emit("ghost_state",
       {{"state", state}, {"fear", Tenths(ghost->fear)}, {"activity", Tenths(ghost->activity)}});
}

}  // namespace sv::runner
