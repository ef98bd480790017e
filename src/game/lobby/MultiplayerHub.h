// The team hub window: the players' room with one avatar per member in that member's skin and with its
// nickname floating above, the team code, the member count, the visibility tick box for the master
// client, leave, and for the leader the start button and, where this device can run bot hunters, the
// button that fills the team's empty spots with them. Its template carries a TeamConnecter, a
// TeamHubPresenter and the presenter's NetworkView beside it.
#pragma once

#include <any>
#include <memory>
#include <vector>

#include "engine/Resources.h"
#include "engine/ui/UI.h"
#include "game/lobby/MultiplayerStartScreenIniter.h"
#include "game/lobby/PlayersRoom.h"
#include "game/lobby/RoomVisibilityTicker.h"
#include "game/lobby/TeamConnecter.h"
#include "game/lobby/TeamHubPresenter.h"
#include "game/persistence/SaveManager.h"
#include "game/persistence/SkinDataBase.h"
#include "game/scene/Window.h"
#include "game/scene/WindowsManager.h"

namespace sv::game {

// One avatar spot of the room.
struct Position {
  bool isAvailable = true;
  Ref<GameObject> position;
};

// One shown avatar: its skin and its name label. `spot` is the index in playerPositions it stands on, so
// that its departure frees that spot and no other; `actorNumber` names its member, whose nickname
// another member may share.
struct PlayerPresenter {
  Ref<GameObject> playerSkin;
  Ref<Text> playerNickname;
  int spot = -1;
  int32_t actorNumber = 0;
  void Destroy(App& app);
};

class MultiplayerHub : public Window {
  SV_COMPONENT(MultiplayerHub, Window)
  SV_INJECTABLE(MultiplayerHub, Window)
 public:
  static void InjectFields(InjectAttribute<MultiplayerHub>& a) {
    a.Field(&MultiplayerHub::saveManager, Access::Public);
    a.Field(&MultiplayerHub::multiplayerIniter, Access::Public);
  }
  static constexpr float labelHeight = 2.0f;       // units above the avatar's feet
  static constexpr double errorHoldSeconds = 3.0;  // real seconds the start error stays at full opacity

  SaveManager* saveManager = nullptr;
  MultiplayerStartScreenIniter* multiplayerIniter = nullptr;
  Ref<Button> startGame, leaveTeam;
  // The leader's: one press fills every empty spot with a bot hunter run on this device (game/bots'
  // BotHost). Shown while the open team has room: a start closes it.
  Ref<Button> addBots;
  Asset<Template> playerNameFieldTemplate;  // a text label for each member's floating nickname
  Ref<CanvasGroup> startGameErrorText;      // invisible until a start is refused
  Ref<Text> playersCount, teamCodeField;
  Ref<RoomVisibilityTicker> visibilityTicker;
  Ref<GameObject> visibilityConfigPanel;
  // The leader's choice of location: the built-in ones, then what the downloaded content brought. Shown
  // to the leader only, and only when there is a choice; each tap moves to the next.
  Ref<Button> locationChoice;
  Ref<Text> locationName;
  std::vector<std::string> locations;  // filled when the hub is shown
  size_t chosenLocation = 0;

  std::vector<Ref<GameObject>> positions;  // from the data record
  Ref<GameObject> cam;
  TeamConnecter* teamConnecter = nullptr;
  TeamHubPresenter* teamHubPresenter = nullptr;
  std::unique_ptr<SkinDataBase> skinDataBase;
  std::vector<Position> playerPositions;
  std::vector<PlayerPresenter> playerPresenters;  // in the order shown
  Ref<PlayersRoom> playersRoom;

  void Reflect(Reflector& r) override;
  void Show(const std::any& data) override;
  void SetRoomVisibility(bool isVisible);
  void SpawnConnectedPlayer(const net::Member& player);
  void DestroyPlayerAvatar(const net::Member& player);
  // The leader's button: refused while any member is still in a mission; it cannot be pressed while bots
  // are on their way (the start would close the team on them).
  void StartGame();
  void AddBots();
  // Spots nobody stands on or is coming for (0 outside an open team).
  int EmptySpots() const;
  void OpenLeaveWindow();
  void UpdateUI();
  void SpawnPlayerAvatar(int id, const net::Member& player);
  // The leader has gone: back to the teams window.
  void LeaveTeam();
  void ShowStartGameError();
  void NextLocation();
  // Empty when there is nothing to play: content without locations, and none downloaded.
  std::string chosenLevel() const { return locations.empty() ? std::string() : locations[chosenLocation]; }
  void Update() override;

 private:
  Routine IStartGameError();
  void ShowAddBots();
};

}  // namespace sv::game
