// The names that stand for the pieces of loot a location's set-up makes ("Loot100" is the piece with
// view id 100): scripts and bots aim at loot by them.
#pragma once

#include <set>
#include <string>

namespace sv {
class App;
class GameObject;
}  // namespace sv

namespace sv::play {

inline constexpr const char* kLootPrefix = "Loot";

// "Loot100", "Loot101", ... for the `count` pieces the set-up makes.
void AddLootNames(int count, std::set<std::string>& names);
// The piece that a "LootNNN" name stands for, or null (also for names of another form).
GameObject* FindLoot(App& app, const std::string& name);
bool IsLootName(const std::string& name);

}  // namespace sv::play
