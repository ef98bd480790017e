// Loot: a carried thing with a weight, a price and a name. The inventory refuses one heavier than the
// player's carry limit; the location set-up spawns a few at random spawn points and freezes the ones
// nobody holds once they have settled; the cart counts the ones dropped into it and sells them.
//
// Hard knocks cost money. The impact test runs only on the machine that owns the item's view (the master
// client, for the fixed loot views), so each hit is counted once; the damage then travels to every member
// as `ApplyDamage`, which each plays as the knock's sound, and a held item hit hard enough is knocked out of
// the hand with `ForceDrop`.
//
// One use flag: the base's `isUsed`. A plain weighted item has no use of its own, so for loot that flag
// means "held by this machine's player": set by OnTaken on the picker's machine, cleared by the drop on
// every member. The price tag and the location's freeze read it.
#pragma once

#include <string>

#include "engine/Event.h"
#include "engine/Ref.h"
#include "game/tools/ToolItem.h"

namespace sv {
class Rigidbody;
struct Collision;
}  // namespace sv

namespace sv::game {

class WeightedItem : public ToolItem {
  SV_COMPONENT(WeightedItem, ToolItem)

 public:
  static constexpr ToolKind kKind = ToolKind::Loot;
  ToolKind kind() const override { return kKind; }
  // ---- designer fields ----
  float _weight = 1;  // kg; the body's mass, compared with the inventory's carry limit
  float _initialPrice = 100;
  float _damageThreshold = 5;      // m/s of impact speed that do no harm
  float _dropThreshold = 10;       // m/s of impact speed that knock a held item out of the hand
  float _damageMultiplier = 0.1f;  // dollars lost per m/s above the damage threshold
  std::string _itemName = "Weighted Item";

  // ---- state ----
  float _currentPrice = 100;   // set to the initial price on creation; only ever goes down, never below 0
  Ref<Rigidbody> physicsBody;  // taken or added on creation; the inventory replaces it on every drop
  // Held, as the picker's machine knows it; cleared again when the item leaves the hand.
  bool isBeingHeld = false;
  Ref<PlayerBehaviour> currentPlayer;  // the holder, as the picker's machine knows it
  // The present price fell (a knock, a catch-up, a sale from the hand). Raised now, after the change.
  Event<> onPriceChanged;

  float Weight() const { return _weight; }
  float CurrentPrice() const { return _currentPrice; }
  float InitialPrice() const { return _initialPrice; }
  // "$12.50"
  std::string GetPriceText() const;
  // Returns the present price and leaves the item worth nothing.
  float Sell();

  std::string objectName() const override { return _itemName; }
  std::optional<float> carryWeight() const override { return _weight; }
  // "Vase ($12.50)"
  std::string handInfo() const override;
  // The held flag goes with the hand.
  void OnDropped() override { isUsed = false; }
  void OnTaken() override;
  // Nothing: the flag the base would toggle is the item's held flag.
  void Use() override;

  // ---- remote-call handlers ----
  // Every member: the price falls by `damage` (price units), never below 0, and the knock is heard.
  void ApplyDamage(float damage);
  // Every member: the picker's machine, where the item is still held, drops it for everyone.
  void ForceDrop() override;

  // The tool's part and the price: knocks taken while a member was away cost it the same.
  void WriteState(net::Writer& w) const override;
  void ReadState(net::Reader& r) override;

  void Reflect(Reflector& r) override;
  void DeclareRpcs(net::RpcTable& table) override;
  void Awake() override;
  void OnCollisionEnter(const Collision& collision) override;
  void OnTransformParentChanged() override;

 protected:
  // What a hit does to the item once its damage is known; the glass vase also shows the damage.
  virtual void ApplyWeightedItemDamage(float damage);
  void LowerPrice(float damage);
};

// Two decimals of the price's exact value, correctly rounded ("12.50").
std::string FormatPrice(float price);
// Whole dollars ("10000").
std::string FormatWholePrice(float price);

}  // namespace sv::game
