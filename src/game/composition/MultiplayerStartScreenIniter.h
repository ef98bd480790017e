// The lobby scene's start-up: the team hub for a player who comes back from a mission still in a team,
// otherwise the teams window.
#pragma once

#include <memory>
#include <string>

#include "engine/Object.h"
#include "engine/ui/UI.h"
#include "game/composition/Injector.h"
#include "game/composition/WindowsManager.h"
#include "game/persistence/SaveManager.h"

namespace sv::game {

// What the team hub window is opened with when a player returns to the lobby in a team.
struct MultiplayerHubData {
  Ref<GameObject> playersRoom;  // the room made from "Prefabs/PlayersRoom"
  std::string teamCode;         // the team's name, which players type to join
};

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
};

}  // namespace sv::game
