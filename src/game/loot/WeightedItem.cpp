#include "game/loot/WeightedItem.h"

#include <cmath>
#include <cstdio>

#include "engine/App.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "game/core/GameEvents.h"
#include "game/player/Inventory.h"
#include "game/player/PlayerBehaviour.h"

namespace sv::game {

namespace {
constexpr float kImpactPitchMin = 0.8f;
constexpr float kImpactPitchMax = 1.2f;
}  // namespace

std::string FormatPrice(float price) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", static_cast<double>(price));
  return buf;
}

std::string FormatWholePrice(float price) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.0f", static_cast<double>(price));
  return buf;
}

std::string WeightedItem::GetPriceText() const {
  return "$" + FormatPrice(_currentPrice);
}

std::string WeightedItem::handInfo() const {
  return objectName() + " ($" + FormatPrice(_currentPrice) + ")";
}

float WeightedItem::Sell() {
  float price = _currentPrice;
  _currentPrice = 0;
  if (price > 0) onPriceChanged.Invoke();
  return price;
}

void WeightedItem::OnTaken() {
  isBeingHeld = true;
  isUsed = true;
  GameObject* parent = gameObject().parent();
  currentPlayer = parent ? parent->GetComponentInParent<PlayerBehaviour>(true) : nullptr;
}

void WeightedItem::Use() {}

void WeightedItem::OnTransformParentChanged() {
  // The drop detaches the item on every member: from then on nobody here holds it, whatever the flag
  // said, so a late knock cannot make this machine's player drop the next thing in the hand.
  if (!gameObject().parent()) {
    isBeingHeld = false;
    currentPlayer.Reset();
  }
}

void WeightedItem::LowerPrice(float damage) {
  float was = _currentPrice;
  _currentPrice = std::max(0.0f, _currentPrice - damage);
  if (_currentPrice == was) return;
  onPriceChanged.Invoke();
  app().events().Raise(LootDamaged{*this, was, _currentPrice});
}

void WeightedItem::ApplyWeightedItemDamage(float damage) {
  LowerPrice(damage);
}

void WeightedItem::ApplyDamage(float damage) {
  // A price only goes down: a negative or unreadable amount is a faulty sender, not a repair.
  if (!std::isfinite(damage) || damage < 0) {
    app().log().Warning("WeightedItem \"" + _itemName + "\": damage " + std::to_string(damage) + " ignored");
    return;
  }
  ApplyWeightedItemDamage(damage);
  // Every member hears the knock, where the item is.
  if (AudioSource* source = audioSource.Get(); source && !source->isPlaying()) {
    source->pitch = app().random().Range(kImpactPitchMin, kImpactPitchMax);
    source->Play();
  }
}

void WeightedItem::WriteState(net::Writer& w) const {
  ToolItem::WriteState(w);
  w.F32(_currentPrice);
}

void WeightedItem::ReadState(net::Reader& r) {
  ToolItem::ReadState(r);
  float price = r.F32();
  if (!r.ok()) return;
  if (price < 0) {
    r.Fail("a price below 0");
    return;
  }
  // As the knocks' own damage would (the glass vase shows it too); a price never rises again.
  if (price < _currentPrice) ApplyWeightedItemDamage(_currentPrice - price);
}

void WeightedItem::ForceDrop() {
  if (!isBeingHeld) return;
  isBeingHeld = false;
  PlayerBehaviour* player = currentPlayer.Get();
  currentPlayer.Reset();
  // Only the hand that holds this very item empties; the drop itself reaches every member.
  if (player && player->inventory && player->inventory->currentTool() == this) player->inventory->TryDrop();
}

void WeightedItem::OnCollisionEnter(const Collision& collision) {
  if (!networkView || !networkView->IsMine()) return;
  float speed = collision.relativeVelocity.Magnitude();
  if (!(speed > _damageThreshold)) return;
  networkView->RPC("ApplyDamage", net::RemoteTarget::All, (speed - _damageThreshold) * _damageMultiplier);
  if (isBeingHeld && speed > _dropThreshold) networkView->RPC("ForceDrop", net::RemoteTarget::All);
}

void WeightedItem::Reflect(Reflector& r) {
  Super::Reflect(r);
  r.Field("_weight", _weight);
  r.Field("_initialPrice", _initialPrice);
  r.Field("_damageThreshold", _damageThreshold);
  r.Field("_dropThreshold", _dropThreshold);
  r.Field("_damageMultiplier", _damageMultiplier);
  r.Field("_itemName", _itemName);
}

void WeightedItem::DeclareRpcs(net::RpcTable& table) {
  Super::DeclareRpcs(table);
  // Impacts are judged where the item's view is owned; nobody else may report them.
  table.Add("ApplyDamage", &WeightedItem::ApplyDamage, net::Sender::Owner);
  table.Add("ForceDrop", &WeightedItem::ForceDrop, net::Sender::Owner);
}

void WeightedItem::Awake() {
  Super::Awake();
  _currentPrice = _initialPrice;
  Rigidbody* body = GetComponent<Rigidbody>();
  if (!body) body = &gameObject().AddComponent<Rigidbody>();
  body->mass = _weight;
  body->drag = _weight * 0.5f;
  body->angularDrag = _weight * 0.2f;
  physicsBody = body;
}

}  // namespace sv::game
