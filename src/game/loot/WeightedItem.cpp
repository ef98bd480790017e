#include "game/loot/WeightedItem.h"

#include <cstdio>

#include "engine/physics/Rigidbody.h"
#include "game/player/PlayerBehaviour.h"

namespace sv::game {

std::string FormatPrice(float price) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", static_cast<double>(price));
  return buf;
}

std::string WeightedItem::GetPriceText() const {
  return "$" + FormatPrice(_currentPrice);
}

float WeightedItem::Sell() {
  float price = _currentPrice;
  _currentPrice = 0;
  return price;
}

void WeightedItem::OnTaken() {
  isBeingHeld = true;
  isUsed = true;
  GameObject* parent = gameObject().parent();
  currentPlayer = parent ? parent->GetComponentInParent<PlayerBehaviour>(true) : nullptr;
}

void WeightedItem::Reflect(Reflector& r) {
  Super::Reflect(r);
  r.Field("_weight", _weight);
  r.Field("_initialPrice", _initialPrice);
  r.Field("_itemName", _itemName);
}

void WeightedItem::Awake() {
  Super::Awake();
  _currentPrice = _initialPrice;
  Rigidbody* body = GetComponent<Rigidbody>();
  if (!body) body = &gameObject().AddComponent<Rigidbody>();
  body->mass = _weight;
  body->drag = _weight * 0.5f;
  body->angularDrag = _weight * 0.2f;
}

}  // namespace sv::game
