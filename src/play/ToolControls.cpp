#include "play/ToolControls.h"

#include "engine/ui/UI.h"
#include "game/player/Inventory.h"
#include "game/player/PlayerBehaviour.h"
#include "game/player/PlayerUI.h"
#include "game/tools/ToolItem.h"

namespace sv::play {

std::string ToolAction(game::PlayerBehaviour& player, ActionKind kind) {
  game::Inventory* hand = player.inventory.Get();
  game::ToolItem* held = hand ? hand->currentTool() : nullptr;
  if (!held) return "the hand is empty";
  game::PlayerUI* ui = player.playerUI();
  if (kind == ActionKind::Use) {
    // As a player would: through the HUD's use button, which only shows for a tool that has a use.
    Button* use = ui ? ui->useButton.Get() : nullptr;
    if (!use || !use->Press()) return "the held " + held->gameObject().name() + " offers no use";
    return {};
  }
  if (ui)
    ui->DropTool();
  else
    hand->TryDrop();
  return {};
}

}  // namespace sv::play
