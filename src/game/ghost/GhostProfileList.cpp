/*
 * Loads the ghost profiles and narrows them to those a team may meet, in an order that depends on
 * names rather than load order, since members exchange a kind as its index.
 */
#include "game/ghost/GhostProfileList.h"

#include <algorithm>

#include "engine/App.h"

namespace sv::game {

GhostProfileList LoadGhostProfiles(App& app) {
  return app.resources().LoadAll<GhostProfile>(kGhostProfilesFolder);
}

// Starts at Professional and only moves down, so an empty span yields Professional.
Difficulty LowestDifficulty(std::span<const Difficulty> members) {
  Difficulty lowest = Difficulty::Professional;
  for (Difficulty d : members)
    if (static_cast<int>(d) < static_cast<int>(lowest)) lowest = d;
  return lowest;
}

GhostProfileList AvailableGhostProfiles(const GhostProfileList& all, Difficulty team, bool isTutorial) {
  GhostProfileList out;
  // Null entries stop here, which lets the sort and search below dereference every pointer.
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

}  // namespace sv::game
