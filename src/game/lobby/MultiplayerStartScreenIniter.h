// The lobby scene's start-up: the team hub for a player who comes back from a mission still in a team,
// otherwise the teams window. A team whose leader left during the mission can never start again: it
// ends there, and the teams window says why.
#pragma once

#include <memory>
#include <string>

#include "engine/Object.h"
#include "engine/ui/UI.h"
#include "game/core/Injector.h"
#include "game/lobby/PlayersRoom.h"
#include "game/persistence/SaveManager.h"
#include "game/scene/WindowsManager.h"

namespace sv::game {

// What the team hub window is opened with: the room's spots and camera and the team's code.
using MultiplayerHubData = PlayersRoomData;

class MultiplayerStartScreenIniter : public Component {
  SV_COMPONENT(MultiplayerStartScreenIniter, Component)
 public:
  static constexpr const char* playersRoomTemplate = "Prefabs/PlayersRoom";

  Ref<WindowsManager> windowsManager;
  Ref<GameObject> background;  // the full-screen picture behind the teams window
  Canvas* canvas = nullptr;    // on this component's own object
  std::unique_ptr<Injector> injector;
  std::unique_ptr<SaveManager> saveManager;

  void Reflect(Reflector& r) override {
    r.Field("windowsManager", windowsManager);
    r.Field("background", background);
  }
  void Start() override;
  void SetBackgroundActive(bool isActive);

  // Into the team hub: the lobby's camera goes (the room brings its own), the room is made, the
  // background hidden and the hub window opened with the room's data and `teamCode`.
  void OpenTeamHub(const std::string& teamCode);
  // Back to the teams window after leaving a team: the room goes, every window closes, the teams window
  // opens over the background (showing `message`, when the player did not leave by choice) and a new
  // "Main camera" replaces the room's.
  void ReturnToTeams(const std::string& message = {});
};

}  // namespace sv::game
