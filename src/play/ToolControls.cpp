#include "play/ToolControls.h"

#include "engine/ui/UI.h"
#include "game/player/Inventory.h"
#include "game/player/PlayerBehaviour.h"
#include "game/player/PlayerUI.h"
#include "game/tools/ToolItem.h"

namespace sv::play {

namespace {
game::ToolItem* Held(game::PlayerBehaviour& player) {
  game::Inventory* hand = player.inventory.Get();
  return hand ? hand->currentTool() : nullptr;
}
}  // namespace

std::string Act(game::PlayerBehaviour& player, const Use&) {
  game::ToolItem* held = Held(player);
  if (!held) return "the hand is empty";
  game::PlayerUI* ui = player.playerUI();
  // As a player would: through the HUD's use button, which only shows for a tool that has a use.
  Button* use = ui ? ui->useButton.Get() : nullptr;
  if (!use || !use->Press()) return "the held " + held->gameObject().name() + " offers no use";
  return {};
}

std::string Act(game::PlayerBehaviour& player, const Drop&) {
  game::Inventory* hand = player.inventory.Get();
  if (!Held(player)) return "the hand is empty";
  game::PlayerUI* ui = player.playerUI();
  if (ui)
    ui->DropTool();
  else
    hand->TryDrop();
  return {};
}

}  // namespace sv::play
