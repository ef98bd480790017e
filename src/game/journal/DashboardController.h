// The tutorial's walk-through of the journal: everything is locked, then the player is led to mark the
// EMF evidence, then the ghost writing, then the mission's kind, then to close the journal. The tutorial
// adds it to the open journal window, injects it and calls Init, then FirstOpen.
//
// The tutorial's cursor and step controller come with the tutorial; until then they reach this class as
// two hooks the tutorial sets: where to point the cursor, and what to do once the journal is closed.
#pragma once

#include <functional>
#include <vector>

#include "engine/Object.h"
#include "engine/ui/UI.h"
#include "game/core/Injector.h"
#include "game/ghost/GhostSync.h"
#include "game/journal/Dashboard.h"
#include "game/journal/PlayerUIController.h"

namespace sv::game {

class DashboardController : public Component, public Injectable {
  SV_COMPONENT(DashboardController, Component)
  SV_INJECTABLE(DashboardController, Injectable)
 public:
  static void InjectFields(InjectAttribute<DashboardController>& a) {
    a.Field(&DashboardController::playerUIController, Access::Public);
    a.Field(&DashboardController::ghostSync, Access::Public);
  }
  static constexpr double kCursorDelay = 1;  // seconds before the cursor moves to the next target

  PlayerUIController* playerUIController = nullptr;
  GhostSync* ghostSync = nullptr;
  // Moves the tutorial cursor to `target` after `secondsDelay` seconds.
  std::function<void(GameObject& target, double secondsDelay)> setCursorTo;
  // Runs after the window's own close once the walk-through is done (the step "MarkTheEvidence").
  std::function<void()> completeStep;

  Ref<Dashboard> dashboard;
  Ref<TasksManager> tasksManager;
  std::vector<Ref<Button>> allButtons;

  void Init();
  void FirstOpen();

 private:
  void CursorTo(GameObject& target);
  EvidenceSlot* FirstEvidence(EvidenceType type) const;
  void BlockAllGhosts();
  static void Open(EvidenceSlot& slot);
};

}  // namespace sv::game
