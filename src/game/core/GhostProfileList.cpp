#include "game/core/GhostProfileList.h"

#include <algorithm>

#include "engine/App.h"
#include "net/NetworkClient.h"

namespace sv::game {

GhostProfileList LoadGhostProfiles(App& app) {
  return app.resources().LoadAll<GhostProfile>(kGhostProfilesFolder);
}

Difficulty LowestDifficulty(std::span<const Difficulty> members) {
  Difficulty lowest = Difficulty::Professional;
  for (Difficulty d : members)
    if (static_cast<int>(d) < static_cast<int>(lowest)) lowest = d;
  return lowest;
}

GhostProfileList AvailableGhostProfiles(const GhostProfileList& all, Difficulty team, bool isTutorial) {
  GhostProfileList out;
  for (auto& p : all)
    if (p && p->useGhost && static_cast<int>(p->difficulty) <= static_cast<int>(team)) out.push_back(p);
  // std::string's operator< compares bytes, the same on every device and locale.
  std::stable_sort(out.begin(), out.end(), [](auto& a, auto& b) { return a->name < b->name; });
  if (!isTutorial) {
    auto it = std::find_if(out.begin(), out.end(), [](auto& p) { return p->isTutorial; });
    if (it != out.end()) out.erase(it);
  }
  return out;
}

Difficulty TeamDifficulty(const net::NetworkClient& client) {
  auto read = [](const net::Properties& props) {
    auto it = props.find("Difficulty");
    const int32_t* v = it == props.end() ? nullptr : std::get_if<int32_t>(&it->second);
    return v ? static_cast<Difficulty>(std::clamp<int32_t>(*v, 0, kDifficultyCount - 1)) : Difficulty::Easy;
  };
  std::vector<Difficulty> levels;
  if (client.InTeam())
    for (const net::Member& m : client.Members()) levels.push_back(read(m.properties));
  else
    levels.push_back(read(client.LocalProperties()));
  return LowestDifficulty(levels);
}

bool TeamDifficultyKnown(const net::NetworkClient& client) {
  if (!client.InTeam()) return true;
  // A member whose link is down may never say (its process stopped before the set-up asked): it is read
  // as a missing one is, alike on every member, rather than waited for.
  for (const net::Member& m : client.Members())
    if (!m.isAway && !m.Has("Difficulty")) return false;
  return true;
}

GhostProfileList GetAvailableGhosts(App& app, bool isTutorial) {
  return AvailableGhostProfiles(LoadGhostProfiles(app), TeamDifficulty(app.Service<net::NetworkClient>()),
                                isTutorial);
}

}  // namespace sv::game
