/*
 * Collects loot and cart events as they come and turns them into log lines when Report is called.
 * The first Report lists the pieces and takes their prices as the baseline; later ones compare
 * each knocked piece with the price last recorded for it. Cart events only raise a flag, and the
 * cart itself is read at the report.
 */
#include "LootRun.h"

#include <cmath>

#include "engine/App.h"
#include "game/core/GameEvents.h"
#include "game/loot/ItemCart.h"
#include "game/loot/WeightedItem.h"
#include "game/player/Inventory.h"
#include "game/player/PlayerBehaviour.h"
#include "play/LootNames.h"

namespace sv::runner {

namespace {
using play::kLootPrefix;

// Widening to double before rounding keeps float noise out of the log: 0.1f is written as 0.1, not
// 0.10000000149.
double Cents(float v) {
  return std::round(static_cast<double>(v) * 100) / 100;
}

// Without a local player that has an inventory the limit is 0, so any piece with a positive weight
// is listed as not carriable.
float CarryLimit(App& app) {
  for (game::PlayerBehaviour* p : app.FindObjectsOfType<game::PlayerBehaviour>(true))
    if (p->isLocal() && p->inventory) return p->inventory->maxCarryWeight;
  return 0;
}
}  // namespace

LootWatch::LootWatch(App& app) {
  EventBus& events = app.events();
  subscriptions_.push_back(events.Listen<game::LootDamaged>([this](const game::LootDamaged& e) {
    uint64_t id = e.item.gameObject().instanceId();
    // try_emplace leaves a known price alone, so several knocks between reports add up: 100 to 80
    // to 65 gives one line with 35 lost and a price of 65.
    reported_.try_emplace(id, e.from);
    knocked_[id] = e.to;
  }));
  subscriptions_.push_back(
      events.Listen<game::CartChanged>([this](const game::CartChanged&) { cartChanged_ = true; }));
  subscriptions_.push_back(
      events.Listen<game::CartSold>([this](const game::CartSold&) { cartChanged_ = true; }));
}

void LootWatch::Report(App& app, const EmitFn& emit) {
  if (!listed_) {
    listed_ = true;
    // The prices the set-up ended with are where the pieces begin: knocks during it are not the players'.
    knocked_.clear();
    reported_.clear();
    float limit = CarryLimit(app);
    nlohmann::json list = nlohmann::json::array();
    for (game::WeightedItem* w : app.FindObjectsOfType<game::WeightedItem>(true)) {
      reported_[w->gameObject().instanceId()] = w->CurrentPrice();
      Vector3 p = w->transform().position();
      list.push_back({{"item", kLootPrefix + std::to_string(w->viewId())},
                      {"name", w->objectName()},
                      {"price", Cents(w->CurrentPrice())},
                      {"weight", w->Weight()},
                      {"carriable", w->Weight() <= limit},
                      {"position", {Cents(p.x), Cents(p.y), Cents(p.z)}}});
    }
    emit("loot", {{"items", list}});
    cartChanged_ = true;  // the cart's first state is written as it stands
  }
  if (!knocked_.empty()) {
    for (game::WeightedItem* w : app.FindObjectsOfType<game::WeightedItem>(true)) {
      auto knock = knocked_.find(w->gameObject().instanceId());
      if (knock == knocked_.end()) continue;
      float& was = reported_[knock->first];
      if (knock->second < was)
        emit("loot_damaged", {{"item", kLootPrefix + std::to_string(w->viewId())},
                              {"name", w->objectName()},
                              {"lost", Cents(was - knock->second)},
                              {"price", Cents(knock->second)}});
      // Moves the baseline even when no line was written, so a later loss is measured from this
      // price.
      was = knock->second;
    }
    knocked_.clear();
  }
  if (!cartChanged_) return;
  game::ItemCart* cart = app.FindObjectOfType<game::ItemCart>(true);
  // Returns with cartChanged_ still set, so the next Report looks for the cart again.
  if (!cart) return;
  cartChanged_ = false;
  // cartValue_ starts at -1, so even an empty cart worth 0 gets its first line.
  if (cart->currentCartValue != cartValue_ || cart->itemsInCart.size() != cartItems_ ||
      cart->targetReached != targetReached_) {
    cartValue_ = cart->currentCartValue;
    cartItems_ = cart->itemsInCart.size();
    targetReached_ = cart->targetReached;
    emit("cart", {{"value", Cents(cart->currentCartValue)},
                  {"target", Cents(cart->targetValue)},
                  {"items", cart->itemsInCart.size()},
                  {"targetReached", cart->targetReached}});
  }
  // sold_ keeps later cart changes from writing the sale again.
  if (cart->sold() && !sold_) {
    sold_ = true;
    emit("sale", {{"value", Cents(cart->currentCartValue)}});
  }
}

}  // namespace sv::runner
