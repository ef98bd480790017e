// The HUD's panel about the loot in this player's hand: its name, present price and weight, coloured from
// red to green over the first hundred dollars. Hidden while the hand holds no loot.
#pragma once

#include "engine/Object.h"
#include "engine/Ref.h"
#include "engine/Reflect.h"
#include "engine/ui/UI.h"

namespace sv::game {

class Inventory;

class ItemInfoUI : public Component {
  SV_COMPONENT(ItemInfoUI, Component)

 public:
  static constexpr float kFullColourPrice = 100;  // dollars at which the text is fully green

  // ---- designer fields ----
  Ref<Inventory> playerInventory;  // this machine's player's when not set
  Ref<Text> itemInfoText;
  Ref<GameObject> infoPanel;

  // Makes the held loot worthless and drops it; the amount counts nowhere. For a button.
  void SellCurrentItem();

  void Reflect(Reflector& r) override;
  void Awake() override;
  void Update() override;
};

}  // namespace sv::game
