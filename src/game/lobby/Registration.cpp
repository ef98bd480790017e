/*
 * Enters the lobby's component classes into the engine's registry with one call, so the caller
 * needs neither their headers nor their names.
 */
#include "game/core/Registration.h"
#include "engine/Registry.h"
#include "game/lobby/LeaveWindow.h"
#include "game/lobby/MultiplayerHub.h"
#include "game/lobby/MultiplayerStartScreenIniter.h"
#include "game/lobby/MultiplayerTeamsManager.h"
#include "game/lobby/NetworkInitializer.h"
#include "game/lobby/PlayersRoom.h"
#include "game/lobby/ReconnectWindow.h"
#include "game/lobby/RoomVisibilityTicker.h"
#include "game/lobby/TeamConnecter.h"
#include "game/lobby/TeamHubPresenter.h"

namespace sv::game {

// The registry belongs to the caller and is only added to here. A new lobby component needs its
// header above and its own Add line.
void RegisterLobbyComponents(ComponentRegistry& r) {
  r.Add<NetworkInitializer>();
  r.Add<TeamConnecter>();
  r.Add<TeamHubPresenter>();
  r.Add<RoomVisibilityTicker>();
  r.Add<PlayersRoom>();
  r.Add<MultiplayerTeamsManager>();
  r.Add<MultiplayerHub>();
  r.Add<MultiplayerStartScreenIniter>();
  r.Add<LeaveWindow>();
  r.Add<ReconnectWindow>();
}

}  // namespace sv::game
