#include "LootRun.h"

#include <cmath>

#include "engine/App.h"
#include "game/loot/ItemCart.h"
#include "game/loot/WeightedItem.h"
#include "game/player/Inventory.h"
#include "game/player/PlayerBehaviour.h"
#include "play/LootNames.h"

namespace sv::runner {

namespace {
using play::kLootPrefix;

double Cents(float v) {
  return std::round(static_cast<double>(v) * 100) / 100;
}

float CarryLimit(App& app) {
  for (game::PlayerBehaviour* p : app.FindObjectsOfType<game::PlayerBehaviour>(true))
    if (p->isLocal() && p->inventory) return p->inventory->maxCarryWeight;
  return 0;
}
}  // namespace

void ObserveLoot(App& app, LootWatch& watch, const EmitFn& emit) {
  auto items = app.FindObjectsOfType<game::WeightedItem>(true);
  if (!watch.listed) {
    watch.listed = true;
    float limit = CarryLimit(app);
    nlohmann::json list = nlohmann::json::array();
    for (game::WeightedItem* w : items) {
      Vector3 p = w->transform().position();
      list.push_back({{"item", kLootPrefix + std::to_string(w->viewId())},
                      {"name", w->objectName()},
                      {"price", Cents(w->CurrentPrice())},
                      {"weight", w->Weight()},
                      {"carriable", w->Weight() <= limit},
                      {"position", {Cents(p.x), Cents(p.y), Cents(p.z)}}});
    }
    emit("loot", {{"items", list}});
  }
  for (game::WeightedItem* w : items) {
    auto [it, fresh] = watch.prices.try_emplace(w->viewId(), w->CurrentPrice());
    if (!fresh && w->CurrentPrice() < it->second) {
      emit("loot_damaged", {{"item", kLootPrefix + std::to_string(w->viewId())},
                            {"name", w->objectName()},
                            {"lost", Cents(it->second - w->CurrentPrice())},
                            {"price", Cents(w->CurrentPrice())}});
    }
    it->second = w->CurrentPrice();
  }
  game::ItemCart* cart = app.FindObjectOfType<game::ItemCart>(true);
  if (!cart) return;
  if (cart->currentCartValue != watch.cartValue || cart->itemsInCart.size() != watch.cartItems ||
      cart->targetReached != watch.targetReached) {
    watch.cartValue = cart->currentCartValue;
    watch.cartItems = cart->itemsInCart.size();
    watch.targetReached = cart->targetReached;
    emit("cart", {{"value", Cents(cart->currentCartValue)},
                  {"target", Cents(cart->targetValue)},
                  {"items", cart->itemsInCart.size()},
                  {"targetReached", cart->targetReached}});
  }
  if (cart->sold() && !watch.sold) {
    watch.sold = true;
    emit("sale", {{"value", Cents(cart->currentCartValue)}});
  }
}

}  // namespace sv::runner
