/*
 * Gives loot pieces script names built from their view ids and logs how the pieces and the cart
 * change on one member. The name functions translate in both directions: AddLootNames makes names
 * for the script parser, and FindLoot resolves one to a live object. ObserveLoot compares the
 * app's state with the caller's LootWatch and emits the differences, so each member needs a watch
 * of its own.
 */
#include "LootRun.h"

#include <charconv>
#include <cmath>

#include "engine/App.h"
#include "game/loot/ItemCart.h"
#include "game/loot/WeightedItem.h"
#include "game/player/Inventory.h"
#include "game/player/PlayerBehaviour.h"

namespace sv::runner {

namespace {
// ViewIdOf skips this prefix by a fixed length of 4, so the two must change together.
constexpr const char* kPrefix = "Loot";
constexpr int32_t kFirstLootViewId = 100;  // the location set-up's

// Rounds to two decimals for the log: 12.347 becomes 12.35.
double Cents(float v) {
  return std::round(static_cast<double>(v) * 100) / 100;
}

// Accepts the prefix followed by nothing but a number from 100 up. "Loot100" gives 100; "Loot99",
// "Loot100a" and "Loot" are refused. `id` may be written even on a refusal, so it counts only when
// the result is true.
bool ViewIdOf(const std::string& name, int32_t& id) {
  if (name.rfind(kPrefix, 0) != 0) return false;
  const char* begin = name.data() + 4;
  const char* end = name.data() + name.size();
  auto [p, ec] = std::from_chars(begin, end, id);
  return ec == std::errc() && p == end && id >= kFirstLootViewId;
}

// Skips pieces already marked as destroyed, which the search can still return.
game::WeightedItem* ItemOf(App& app, int32_t id) {
  for (game::WeightedItem* w : app.FindObjectsOfType<game::WeightedItem>(true))
    if (w->viewId() == id && !w->gameObject().IsDestroyed()) return w;
  return nullptr;
}

// Gives 0 when there is no local player with an inventory, and then the list calls no piece of
// positive weight carriable. The first ObserveLoot should therefore come after the player exists.
float CarryLimit(App& app) {
  for (game::PlayerBehaviour* p : app.FindObjectsOfType<game::PlayerBehaviour>(true))
    if (p->isLocal() && p->inventory) return p->inventory->maxCarryWeight;
  return 0;
}
}  // namespace

// A count of 3 adds Loot100, Loot101 and Loot102; zero or less adds nothing.
void AddLootNames(int count, std::set<std::string>& names) {
  for (int i = 0; i < count; ++i) names.insert(kPrefix + std::to_string(kFirstLootViewId + i));
}

bool IsLootName(const std::string& name) {
  int32_t id = 0;
  return ViewIdOf(name, id);
}

GameObject* FindLoot(App& app, const std::string& name) {
  int32_t id = 0;
  if (!ViewIdOf(name, id)) return nullptr;
  game::WeightedItem* item = ItemOf(app, id);
  return item ? &item->gameObject() : nullptr;
}

void ObserveLoot(App& app, LootWatch& watch, const EmitFn& emit) {
  auto items = app.FindObjectsOfType<game::WeightedItem>(true);
  // The list is sent once, with the prices and positions of that moment; pieces found later are
  // not added to it.
  if (!watch.listed) {
    watch.listed = true;
    float limit = CarryLimit(app);
    nlohmann::json list = nlohmann::json::array();
    for (game::WeightedItem* w : items) {
      Vector3 p = w->transform().position();
      list.push_back({{"item", kPrefix + std::to_string(w->viewId())},
                      {"name", w->objectName()},
                      {"price", Cents(w->CurrentPrice())},
                      {"weight", w->Weight()},
                      {"carriable", w->Weight() <= limit},
                      {"position", {Cents(p.x), Cents(p.y), Cents(p.z)}}});
    }
    emit("loot", {{"items", list}});
  }
  for (game::WeightedItem* w : items) {
    // A piece seen for the first time only sets its base price. Afterwards a fall is reported
    // against the last call: from 100 to 85.5 gives "lost" 14.5. A rise just moves the base.
    auto [it, fresh] = watch.prices.try_emplace(w->viewId(), w->CurrentPrice());
    if (!fresh && w->CurrentPrice() < it->second) {
      emit("loot_damaged", {{"item", kPrefix + std::to_string(w->viewId())},
                            {"name", w->objectName()},
                            {"lost", Cents(it->second - w->CurrentPrice())},
                            {"price", Cents(w->CurrentPrice())}});
    }
    it->second = w->CurrentPrice();
  }
  game::ItemCart* cart = app.FindObjectOfType<game::ItemCart>(true);
  if (!cart) return;
  // The watch starts with a value of -1, so a cart standing at 0 is still reported the first time.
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
  // Latched, so the sale is reported once however long the cart stays sold. It follows the cart's
  // own event within the same call.
  if (cart->sold() && !watch.sold) {
    watch.sold = true;
    emit("sale", {{"value", Cents(cart->currentCartValue)}});
  }
}

}  // namespace sv::runner
