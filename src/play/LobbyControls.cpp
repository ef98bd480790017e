/*
 * Looks up the lobby's managers and buttons in the scene and works them for one member. Nothing is
 * remembered between calls: each query searches the scene afresh. EnterTeam sets the window's box
 * or code field at once but leaves the press to a tap in a later input phase, so its empty answer
 * means that the tap is queued, not that a team has been joined.
 */
#include "play/LobbyControls.h"

#include "engine/ui/Tap.h"
#include "engine/ui/UI.h"
#include "game/lobby/MultiplayerHub.h"
#include "game/lobby/MultiplayerTeamsManager.h"
#include "game/persistence/SaveManager.h"
#include "net/NetworkClient.h"

namespace sv::play {

std::string TapButton(App& app, std::string_view objectName, const char* what) {
  GameObject* o = app.FindObject(objectName);
  return TapNextFrame(app, o ? o->GetComponent<Button>() : nullptr, what);
}

bool InTeamsWindow(App& app) {
  // With both managers in the scene, or neither, this and InTeamHub are both false, so a change
  // between the two windows counts as neither.
  return app.FindObjectOfType<game::MultiplayerTeamsManager>() != nullptr &&
         app.FindObjectOfType<game::MultiplayerHub>() == nullptr;
}

bool InTeamHub(App& app) {
  return app.FindObjectOfType<game::MultiplayerHub>() != nullptr &&
         app.FindObjectOfType<game::MultiplayerTeamsManager>() == nullptr;
}

int HubAvatars(App& app) {
  auto* hub = app.FindObjectOfType<game::MultiplayerHub>();
  return hub ? static_cast<int>(hub->playerPresenters.size()) : 0;
}

bool AnyMemberInGame(App& app) {
  for (const net::Member& m : app.Service<net::NetworkClient>().Members())
    if (m.GetBool(game::SaveManager::isInGameKey, false)) return true;
  return false;
}

std::string EnterTeam(App& app, const LobbyPlan& plan) {
  auto* teams = app.FindObjectOfType<game::MultiplayerTeamsManager>();
  if (!teams) return "the teams window is not open";
  switch (plan.way) {
    case LobbyPlan::Way::None:
      return "no way into a team was given";
    case LobbyPlan::Way::Create:
    case LobbyPlan::Way::CreatePrivate: {
      bool wantPublic = plan.way == LobbyPlan::Way::Create;
      // Ticks only when the box differs from the plan; a box that already agrees is left alone.
      if (auto* ticker = teams->visibilityTicker.Get(); ticker && ticker->isVisible() != wantPublic)
        ticker->Tick();
      return TapButton(app, "CreateTeamButton", "create button");
    }
    case LobbyPlan::Way::Random:
      return TapButton(app, "JoinRandomButton", "random-team button");
    case LobbyPlan::Way::Join: {
      InputField* field = teams->inputField.Get();
      if (!field) return "the teams window has no code field";
      // The code goes in before the tap is queued, so it is in place when the button is pressed.
      field->SetText(plan.code);
      return TapButton(app, "JoinByCodeButton", "join button");
    }
  }
  return "";
}

}  // namespace sv::play
