// Loot: a carried thing with a weight and a price. The inventory refuses one heavier than the player's
// carry limit, and the location set-up spawns a few of them at random spawn points and freezes the ones
// nobody holds once they have settled.
//
// This is the part of the loot that carrying needs: weight, price, name and the held flags. Impact
// damage, the forced drop on a hard hit and the cart belong to the loot's own code.
#pragma once

#include <string>

#include "game/tools/ToolItem.h"

namespace sv::game {

class WeightedItem : public ToolItem {
  SV_COMPONENT(WeightedItem, ToolItem)

 public:
  // ---- designer fields ----
  float _weight = 1;  // kg; the body's mass, compared with the inventory's carry limit
  float _initialPrice = 100;
  std::string _itemName = "Weighted Item";

  // ---- state ----
  float _currentPrice = 100;  // set to the initial price on creation; only ever goes down
  // Held, as the picker's machine knows it.
  bool isBeingHeld = false;
  // The item's own "held" flag, apart from the tool flag of the base (ToolItem::isUsed): true from the
  // pick-up on the picker's machine until a drop clears it on every member.
  bool isUsed = false;
  Ref<PlayerBehaviour> currentPlayer;  // the holder, as the picker's machine knows it

  float Weight() const { return _weight; }
  float CurrentPrice() const { return _currentPrice; }
  // "$12.50"
  std::string GetPriceText() const;
  // Returns the present price and leaves the item worth nothing.
  float Sell();

  std::string objectName() const override { return _itemName; }
  void OnTaken() override;

  void Reflect(Reflector& r) override;
  void Awake() override;
};

// Two decimals of the price's exact value, correctly rounded ("12.50").
std::string FormatPrice(float price);

}  // namespace sv::game
