/*
 * Each frame reads what the inventory holds and rebuilds the label from it, so a price drop or an
 * emptied hand shows without any event. Awake fills in a missing inventory and starts with the
 * panel hidden; Update and SellCurrentItem both do nothing while that reference is null.
 */
#include "game/loot/ItemInfoUI.h"

#include <cstdio>

#include "engine/App.h"
#include "game/loot/ItemCart.h"
#include "game/loot/LootDisplay.h"
#include "game/loot/WeightedItem.h"
#include "game/player/Inventory.h"
#include "game/player/PlayerBehaviour.h"

namespace sv::game {

void ItemInfoUI::Awake() {
  if (!playerInventory)
    if (PlayerBehaviour* p = FindLocalPlayer(app())) playerInventory = p->inventory;
  if (GameObject* panel = infoPanel.Get()) panel->SetActive(false);
}

void ItemInfoUI::Update() {
  Inventory* hand = playerInventory.Get();
  WeightedItem* loot = hand ? hand->heldAs<WeightedItem>() : nullptr;
  Text* label = itemInfoText.Get();
  GameObject* panel = infoPanel.Get();
  // Without a label the panel stays hidden too, even with loot in the hand.
  bool show = loot && label;
  if (panel && panel->activeSelf() != show) panel->SetActive(show);
  if (!show) return;
  char weight[32];
  std::snprintf(weight, sizeof weight, "%.1f", static_cast<double>(loot->Weight()));
  label->text =
      loot->objectName() + "\nPrice: $" + FormatPrice(loot->CurrentPrice()) + "\nWeight: " + weight + "kg";
  // $25 gives 0.25, so red 0.75 and green 0.25; ValueColor clamps anything above $100 to full
  // green.
  label->color = ValueColor(loot->CurrentPrice() / kFullColourPrice);
}

void ItemInfoUI::SellCurrentItem() {
  Inventory* hand = playerInventory.Get();
  WeightedItem* loot = hand ? hand->heldAs<WeightedItem>() : nullptr;
  if (!loot) return;
  float price = loot->Sell();
  app().log().Info("Sold item for $" + FormatPrice(price));
  hand->TryDrop();
}

void ItemInfoUI::Reflect(Reflector& r) {
  Super::Reflect(r);
  r.Field("playerInventory", playerInventory);
  r.Field("itemInfoText", itemInfoText);
  r.Field("infoPanel", infoPanel);
  r.Method("SellCurrentItem", &ItemInfoUI::SellCurrentItem);
}

}  // namespace sv::game
