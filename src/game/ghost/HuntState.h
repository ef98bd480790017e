// The hunt: the ghost, faster by a random bonus, chases the nearest living player in the house who is not
// sheltered in a closed haven, and kills the first it comes within reach of. With nobody to chase it
// patrols the nearest player's room. A hunt lasts the kind's huntDuration and kills at most one player;
// 4 or 5 seconds before its end the haven-kill decision may send the ghost after the player who was
// nearest at the start, sheltered or not.
#pragma once

#include <vector>

#include "engine/Object.h"
#include "engine/Routine.h"
#include "game/ghost/IGhostState.h"

namespace sv::game {

class PlayerBehaviour;
class Room;

class HuntState : public IGhostState {
 public:
  GhostStateKind kind() const override { return GhostStateKind::Hunt; }
  static constexpr float kKillDistance = 2.0f;     // world units, straight line
  static constexpr float kArrivedDistance = 0.1f;  // at the first patrol point
  static constexpr float kChasePeriod = 0.5f;
  static constexpr float kPatrolPeriod = 1.25f;
  static constexpr float kMinSpeedBonus = 0.5f;
  static constexpr float kMaxSpeedBonus = 2.0f;

  // Alive and in the house when the hunt began, nearest to the ghost first. Fixed for the hunt.
  std::vector<Ref<PlayerBehaviour>> alivePlayersInHouse;
  Ref<PlayerBehaviour> targetPlayer;
  Ref<GameObject> firstNavigationPoint;
  Ref<Room> nearestRoom;
  bool isPatroling = false;
  float defaultSpeed = 0;
  RoutineHandle iHuntDuration;
  RoutineHandle iDecisionToKill;
  double decisionAt = -1;  // game seconds into the hunt of the haven-kill decision; -1 until drawn
  bool decided = false;    // the decision has been drawn

  float updatePeriod() override { return isPatroling ? kPatrolPeriod : kChasePeriod; }
  void Start(Ghost& ghost) override;
  void Update(Ghost& ghost) override;
  void Stop(Ghost& ghost) override;
  void WriteState(net::Writer& w, const Ghost& ghost) const override;
  void Resume(Ghost& ghost, net::Reader& r, double elapsed) override;

 private:
  // `elapsed`: game seconds of the hunt already gone (a successor's), 0 from its start.
  Routine IHuntDuration(Ghost& ghost, double elapsed);
  Routine IDecisionToKill(Ghost& ghost, double elapsed);
  PlayerBehaviour* FirstUnsheltered() const;
  void Patrol(Ghost& ghost);
};

}  // namespace sv::game
