// The second try of the tutorial: a player who dies in the last attack gets this window instead of the
// end of the mission. It pauses the game; closing it brings the player back at the picture cinematic's
// spawn point with the camera in hand and its photos emptied, and replays the attack.
#pragma once

#include "game/ghost/Ghost.h"
#include "game/journal/PlayerUIController.h"
#include "game/player/Inventory.h"
#include "game/scene/Window.h"

namespace sv::game {

class PlayerController;
class TakePictureCinematic;

class TutorialRevive : public Window {
  SV_COMPONENT(TutorialRevive, Window)
  SV_INJECTABLE(TutorialRevive, Window)

 public:
  static void InjectFields(InjectAttribute<TutorialRevive>& a) {
    a.Field(&TutorialRevive::inventory, Access::Public);
    a.Field(&TutorialRevive::playerUIController, Access::Public);
    a.Field(&TutorialRevive::ghost, Access::Public);
  }

  Inventory* inventory = nullptr;
  PlayerUIController* playerUIController = nullptr;
  Ghost* ghost = nullptr;
  Ref<PlayerController> playerController;
  Ref<TakePictureCinematic> takePictureCinematic;

  void Show(const std::any& data) override;
  void Close() override;
};

}  // namespace sv::game
