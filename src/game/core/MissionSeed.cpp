/*
 * Mixes the team's name and the mission's number into one seed and restarts the App's shared
 * generator from it.
 */
#include "game/core/MissionSeed.h"

#include "engine/Random.h"

namespace sv::game {

uint64_t MissionSeed::Combine(const std::string& teamName, uint32_t seed) {
  return (static_cast<uint64_t>(seed) << 32) ^ StableHash(teamName);
}

void SeedMission(App& app, const std::string& teamName, uint32_t seed) {
  MissionSeed& mission = app.Service<MissionSeed>();
  // Must be stored before For runs, which reads it.
  mission.seed = seed;
  app.random().Seed(mission.For(teamName));
  app.log().Info("The mission of team " + teamName + " has the seed " + std::to_string(seed));
}

uint32_t DrawMissionSeed(App& app) {
  return app.random().NextU32();
}

}  // namespace sv::game
