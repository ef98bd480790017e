// The teams window of the lobby: create a team (public or private by the tick box), join a random public
// team, or join by a typed team code. Once in a team it gives way to the team hub. Its template carries
// a TeamConnecter and a NetworkInitializer beside it.
#pragma once

#include <any>
#include <cstdint>
#include <string>

#include "engine/ui/UI.h"
#include "game/lobby/MultiplayerStartScreenIniter.h"
#include "game/lobby/RoomVisibilityTicker.h"
#include "game/lobby/TeamConnecter.h"
#include "game/scene/Window.h"
#include "game/scene/WindowsManager.h"

namespace sv::game {

class MultiplayerTeamsManager : public Window {
  SV_COMPONENT(MultiplayerTeamsManager, Window)
  SV_INJECTABLE(MultiplayerTeamsManager, Window)
 public:
  static void InjectFields(InjectAttribute<MultiplayerTeamsManager>& a) {
    a.Field(&MultiplayerTeamsManager::multiplayerIniter, Access::Public);
  }
  static constexpr const char* badCodeMessage =
      "A team code is three letters and two digits, like ABC12 (no Z and no 9)";

  MultiplayerStartScreenIniter* multiplayerIniter = nullptr;
  Ref<Button> createTeam, joinRandomTeam, joinByCode;
  Ref<InputField> inputField;
  Ref<RoomVisibilityTicker> visibilityTicker;
  Ref<Text> messageText;  // what went wrong with the last try; empty while nothing did
  TeamConnecter* teamConnecter = nullptr;

  void Reflect(Reflector& r) override;
  // `data` may hold a std::string: why the player is back in this window (its team ended).
  void Show(const std::any& data) override;
  void CreateTeam();
  void JoinToRandomTeam();
  void JoinByCode();
  void LoadTeamHubWindow(const std::string& teamCode);
  void JoinToTeamFailed(int16_t returnCode, const std::string& message);
  // The close button: back to the start screen, which ends the connection.
  void Close() override;

 private:
  void OpenLoading(const char* text);
  void CloseLoading();
  void ShowMessage(const std::string& text);
  Ref<Window> loading_;
  bool hubOpened_ = false;
};

}  // namespace sv::game
