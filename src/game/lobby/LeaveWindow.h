// Asks the player to confirm leaving the team; on confirming, leaves it and returns to the teams window.
#pragma once

#include <any>

#include "engine/ui/UI.h"
#include "game/lobby/MultiplayerStartScreenIniter.h"
#include "game/lobby/TeamHubPresenter.h"
#include "game/scene/Window.h"
#include "game/scene/WindowsManager.h"

namespace sv::game {

class LeaveWindow : public Window {
  SV_COMPONENT(LeaveWindow, Window)
  SV_INJECTABLE(LeaveWindow, Window)
 public:
  static void InjectFields(InjectAttribute<LeaveWindow>& a) {
    a.Field(&LeaveWindow::multiplayerIniter, Access::Public);
  }
  MultiplayerStartScreenIniter* multiplayerIniter = nullptr;
  Ref<Button> leaveTeam;
  Ref<TeamHubPresenter> teamHubPresenter;  // the scene's, found when the window opens

  void Reflect(Reflector& r) override {
    Super::Reflect(r);
    r.Field("leaveTeam", leaveTeam);
  }
  void Show(const std::any& data) override;
  void LeaveTeam();
};

}  // namespace sv::game
