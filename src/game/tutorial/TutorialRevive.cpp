/*
 * Show freezes game time and looks up the controller and the cinematic; Close uses both to undo
 * the death, move the player and replay the attack. Close tests each reference before use, so a
 * missing one skips only its own step, and time still runs again.
 */
#include "game/tutorial/TutorialRevive.h"

#include "engine/App.h"
#include "engine/render/Renderer.h"
#include "game/ghost/Ghost.h"
#include "game/ghost/GhostSync.h"
#include "game/journal/PlayerUIController.h"
#include "game/player/Inventory.h"
#include "game/player/PlayerBehaviour.h"
#include "game/player/PlayerController.h"
#include "game/player/PlayerUI.h"
#include "game/tools/PhotoCamera.h"
#include "game/tutorial/Cinematic.h"

namespace sv::game {

void TutorialRevive::Show(const std::any& data) {
  Window::Show(data);
  playerController = app().FindObjectOfType<PlayerController>();
  takePictureCinematic = app().FindObjectOfType<TakePictureCinematic>(true);
  if (ghost)
    if (GhostSync* sync = ghost->ghostSync.Get()) sync->StopSound();
  app().time().timeScale = 0;
}

void TutorialRevive::Close() {
  // The player is reached through the inventory's own object, so without an inventory neither the
  // revival nor the flashlight call happens.
  PlayerBehaviour* player = inventory ? inventory->GetComponent<PlayerBehaviour>() : nullptr;
  if (player) {
    player->isDead = false;
    if (GameObject* body = player->playerDeadSkin()) app().Destroy(*body);
    // Clears the pointer to the body just destroyed.
    player->SetPlayerDeadSkin(nullptr);
    // What the death changed for the spectator goes too: the living layer, and no fog.
    player->gameObject().SetLayer(0);
    // Changes a copy of the fog settings, so the values other than the switch go back as they
    // were.
    FogSettings fog = Renderer::Of(app()).fog();
    fog.enabled = false;
    Renderer::Of(app()).SetFog(fog);
  }
  if (inventory) {
    inventory->SetEnabled(true);
    inventory->TryPickUp(app().FindObjectOfType<PhotoCamera>(true));
  }
  TakePictureCinematic* picture = takePictureCinematic.Get();
  if (picture) picture->StopTimeLines();
  app().time().timeScale = 1;
  if (playerUIController)
    if (PlayerUI* ui = playerUIController->playerUI(); ui && ui->useButton)
      ui->useButton->gameObject().SetActive(false);
  if (PlayerController* controller = playerController.Get();
      controller && picture && picture->GetSpawnPoint())
    controller->transform().SetPosition(picture->GetSpawnPoint()->transform().position());
  PhotoCamera::photos(app()).clear();
  if (auto* camera = app().FindObjectOfType<PhotoCamera>(true)) camera->ClearCamera();
  // Replays only after the old timelines are stopped, the player is moved and the photos are
  // cleared.
  if (picture) picture->Activate(true);
  if (player) player->SetFlashLight();
  Window::Close();
}

}  // namespace sv::game
