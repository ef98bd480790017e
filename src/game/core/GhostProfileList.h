// The ghost kinds a mission may draw from. Every member builds the list from the same folder and the same
// member properties, and the master client sends the chosen kind as an index into it, so the order here
// is part of the wire protocol: sorted by name with an ordinal comparison, ties kept in folder order.
#pragma once

#include <memory>
#include <span>
#include <vector>

#include "game/core/GhostProfile.h"

namespace sv {
class App;
namespace net {
class NetworkClient;
}
}  // namespace sv

namespace sv::game {

using GhostProfileList = std::vector<std::shared_ptr<const GhostProfile>>;

// The one folder of ghost kinds. The unlocking of difficulties, the ghost set-up and the gallery all
// read it, so the kinds a player must photograph are exactly the kinds a mission can draw.
inline constexpr const char* kGhostProfilesFolder = "GhostProfiles";

// Every kind in the folder, in folder order (sorted by file name).
GhostProfileList LoadGhostProfiles(App& app);

// A team plays at the lowest difficulty among its members; Professional for no members.
Difficulty LowestDifficulty(std::span<const Difficulty> members);

// The drawable kinds (useGhost) not harder than `team`, sorted by name; without the first tutorial kind
// unless `isTutorial`.
GhostProfileList AvailableGhostProfiles(const GhostProfileList& all, Difficulty team, bool isTutorial);

// The difficulty of the current team: the lowest "Difficulty" property among its members, the local one
// included; outside a team, the local member's own. A member without a readable value counts as Easy,
// so that a missing property can only make the list longer, never empty.
Difficulty TeamDifficulty(const net::NetworkClient& client);
// Whether this device has the "Difficulty" of every present member whose link is up, so that
// TeamDifficulty gives here what it gives on the members that have them all too. Outside a team, always.
bool TeamDifficultyKnown(const net::NetworkClient& client);

// The list a mission draws from on this device: the shipped kinds filtered by the team's difficulty.
GhostProfileList GetAvailableGhosts(App& app, bool isTutorial);

}  // namespace sv::game
