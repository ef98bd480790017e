// What makes each mission its own case: the team's name and a seed the leader draws when the mission
// starts. Every member seeds the engine's shared generator from the two just before the location loads,
// and the location's loot takes a generator of its own seeded from them, so members agree while one
// team's missions differ.
#pragma once

#include <cstdint>
#include <string>

#include "engine/App.h"

namespace sv::game {

struct MissionSeed : AppService {
  explicit MissionSeed(App&) {}

  // The seed of the mission under way (0 until a mission is seeded: the team's name alone decides).
  uint32_t seed = 0;

  // The two as one generator seed. Seed 0 gives the name's hash itself, so a run that keeps seed 0
  // plays the case its team name always gave.
  static uint64_t Combine(const std::string& teamName, uint32_t seed);
  uint64_t For(const std::string& teamName) const { return Combine(teamName, seed); }
};

// Keeps `seed` as the mission's and seeds the shared generator from it and the team's name. Called by
// every member of a team (the lobby's LoadLevel) and by single play, right before the location loads.
void SeedMission(App& app, const std::string& teamName, uint32_t seed);

// A mission seed drawn from the device's shared generator (which the game seeds from the device's
// entropy at launch), for the leader of a team and for single play.
uint32_t DrawMissionSeed(App& app);

}  // namespace sv::game
