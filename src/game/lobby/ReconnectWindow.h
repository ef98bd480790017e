// The question after this device's link to its team dropped, "Reconnect to your team?": yes gets back
// into the same team and mission in place, no leaves the team for the start screen (TeamReconnect acts).
#pragma once

#include <any>

#include "engine/ui/UI.h"
#include "game/scene/Window.h"
#include "game/scene/WindowsManager.h"

namespace sv::game {

class ReconnectWindow : public Window {
  SV_COMPONENT(ReconnectWindow, Window)
 public:
  Ref<Button> reconnectButton, leaveButton;

  void Reflect(Reflector& r) override {
    Super::Reflect(r);
    r.Field("reconnectButton", reconnectButton);
    r.Field("leaveButton", leaveButton);
  }
  void Show(const std::any& data) override;
};

}  // namespace sv::game
