/*
 * Converts between loot names and view ids, and finds a piece by parsing the id out of its name
 * and searching the scene for the item that carries it.
 */
#include "play/LootNames.h"

#include <charconv>
#include <cstdint>

#include "engine/App.h"
#include "game/loot/WeightedItem.h"

namespace sv::play {

namespace {
constexpr int32_t kFirstLootViewId = 100;  // the location set-up's

bool ViewIdOf(const std::string& name, int32_t& id) {
  if (name.rfind(kLootPrefix, 0) != 0) return false;
  const char* begin = name.data() + 4;
  const char* end = name.data() + name.size();
  // The whole rest of the name must be the number: "Loot100" gives 100, while "Loot", "Loot100a"
  // and "Loot99" are refused.
  auto [p, ec] = std::from_chars(begin, end, id);
  return ec == std::errc() && p == end && id >= kFirstLootViewId;
}

game::WeightedItem* ItemOf(App& app, int32_t id) {
  for (game::WeightedItem* w : app.FindObjectsOfType<game::WeightedItem>(true))
    if (w->viewId() == id && !w->gameObject().IsDestroyed()) return w;
  return nullptr;
}
}  // namespace

void AddLootNames(int count, std::set<std::string>& names) {
  // A count of 3 adds "Loot100" to "Loot102"; zero or less adds nothing.
  for (int i = 0; i < count; ++i) names.insert(kLootPrefix + std::to_string(kFirstLootViewId + i));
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

}  // namespace sv::play
