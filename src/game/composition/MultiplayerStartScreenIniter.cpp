/*
 * Fills the scene's container, injects the windows manager from it, then opens the first window:
 * the hub with a fresh players' room, or the teams window. Without a windows manager it logs an
 * error and opens nothing.
 */
#include "game/composition/MultiplayerStartScreenIniter.h"

#include "engine/App.h"
#include "engine/camera/Camera.h"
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
  // The manager gets its dependencies before either branch below asks it to open a window.
  injector->Inject(wm);

  auto& client = app().Service<net::NetworkClient>();
  // All three must hold, so an offline team or a dropped link leads to the teams window. InTeam
  // also guards the CurrentTeam() dereference below.
  if (client.InTeam() && client.IsConnected() && !client.IsOffline()) {
    // Back from a mission with the team: the players' room brings its own camera.
    if (Camera* sceneCamera = app().FindObjectOfType<Camera>()) app().Destroy(sceneCamera->gameObject());
    MultiplayerHubData data;
    data.playersRoom = app().Instantiate(playersRoomTemplate);
    data.teamCode = client.CurrentTeam()->name;
    SetBackgroundActive(false);
    wm->Open(WindowType::MultiplayerHub, data);
  } else {
    wm->Open(WindowType::MultiplayerTeamsManager);
  }
}

void MultiplayerStartScreenIniter::SetBackgroundActive(bool isActive) {
  if (GameObject* b = background.Get()) b->SetActive(isActive);
}

}  // namespace sv::game
