/*
 * Starts the lobby scene and moves the player between its two windows. Start registers the shared
 * objects with the injector, then picks the first window from the state of the network client.
 * OpenTeamHub and ReturnToTeams are opposites: one trades the lobby's camera and background for
 * the players' room, the other brings them back.
 */
#include "game/lobby/MultiplayerStartScreenIniter.h"

#include "engine/App.h"
#include "engine/audio/AudioSource.h"
#include "engine/camera/Camera.h"
#include "game/lobby/TeamHubPresenter.h"
#include "net/NetworkClient.h"

namespace sv::game {

void MultiplayerStartScreenIniter::Start() {
  canvas = GetComponent<Canvas>();
  injector = std::make_unique<Injector>();
  saveManager = std::make_unique<SaveManager>(app());
  injector->Add(injector.get());
  injector->Add(this);
  WindowsManager* wm = windowsManager.Get();
  if (wm) injector->Add(wm);
  if (canvas) injector->Add(canvas);
  injector->Add(saveManager.get());
  if (!wm) {
    app().log().Error(
        "MultiplayerStartScreenIniter has no windowsManager set in the scene; no lobby window can open");
    return;
  }
  // Comes after every Add, so that all of the lobby's objects are registered by the time the
  // windows manager is injected.
  injector->Inject(wm);

  auto& client = app().Service<net::NetworkClient>();
  // An offline team is no lobby team, so single play lands in the teams window like having no
  // team.
  if (client.InTeam() && client.IsConnected() && !client.IsOffline()) {
    if (!client.FindMember(TeamHubPresenter::leaderActorNumber)) {
      // Only its leader starts a mission; a member whose link dropped is still listed while it may return.
      app().log().Info(
          "MultiplayerStartScreenIniter: back from the mission without the team's leader; "
          "leaving the team");
      client.LeaveTeam();
      // Wrapped in std::string because the teams window casts its data to exactly that type;
      // another string type would show no message.
      wm->Open(WindowType::MultiplayerTeamsManager, std::string(TeamHubPresenter::leaderLeftText));
      return;
    }
    // Back from a mission with the team.
    OpenTeamHub(client.CurrentTeam()->name);
  } else {
    wm->Open(WindowType::MultiplayerTeamsManager);
  }
}

void MultiplayerStartScreenIniter::OpenTeamHub(const std::string& teamCode) {
  // Done before the room is made, since the search could otherwise find the room's own camera.
  if (Camera* sceneCamera = app().FindObjectOfType<Camera>()) app().Destroy(sceneCamera->gameObject());
  GameObject* room = app().Instantiate(playersRoomTemplate);
  MultiplayerHubData data;
  // Without a room the hub still opens, with the team code but no spots.
  if (PlayersRoom* r = room ? room->GetComponent<PlayersRoom>() : nullptr)
    data = r->GetData();
  else
    app().log().Error(std::string(playersRoomTemplate) +
                      " has no PlayersRoom on its root; no avatars can stand");
  data.playersRoom = room;
  data.AddTeamCode(teamCode);
  SetBackgroundActive(false);
  if (WindowsManager* wm = windowsManager.Get()) wm->Open(WindowType::MultiplayerHub, data);
}

void MultiplayerStartScreenIniter::ReturnToTeams(const std::string& message) {
  for (PlayersRoom* room : app().FindObjectsOfType<PlayersRoom>(true)) app().Destroy(room->gameObject());
  WindowsManager* wm = windowsManager.Get();
  // Everything is closed before the teams window opens, or that window would be closed too.
  if (wm) wm->CLoseAll();
  if (wm) wm->Open(WindowType::MultiplayerTeamsManager, message);
  SetBackgroundActive(true);
  GameObject& camera = app().CreateObject("Main camera");
  camera.SetTag("MainCamera");
  camera.AddComponent<Camera>();
  camera.AddComponent<AudioListener>();
}

void MultiplayerStartScreenIniter::SetBackgroundActive(bool isActive) {
  if (GameObject* b = background.Get()) b->SetActive(isActive);
}

}  // namespace sv::game
