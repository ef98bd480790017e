// What the event log says about the loot on each member (its pieces named as in play/LootNames.h): the
// loot laid out, the cart's value as that member keeps it, each knock's cost, and the sale.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

namespace sv {
class App;
}

namespace sv::runner {

// What one member has reported so far.
struct LootWatch {
  bool listed = false;
  std::map<int32_t, float> prices;  // by view id
  float cartValue = -1;
  size_t cartItems = 0;
  bool targetReached = false;
  bool sold = false;
};

using EmitFn = std::function<void(const std::string& event, nlohmann::json fields)>;
// Once per frame per member, after the set-up: emits "loot" once, then "cart", "loot_damaged" and "sale"
// as they change.
void ObserveLoot(App& app, LootWatch& watch, const EmitFn& emit);

}  // namespace sv::runner
