// The runner's view of the loot: script names for the pieces the location's set-up makes ("Loot100" is
// the piece with view id 100), and what the event log says about them on each member: the loot laid out,
// the cart's value as that member keeps it, each knock's cost, and the sale.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

namespace sv {
class App;
class GameObject;
}  // namespace sv

namespace sv::runner {

// "Loot100", "Loot101", ... for the `count` pieces the set-up makes.
void AddLootNames(int count, std::set<std::string>& names);
// The piece that a "LootNNN" name stands for, or null (also for names of another form).
GameObject* FindLoot(App& app, const std::string& name);
bool IsLootName(const std::string& name);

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
