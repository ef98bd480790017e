// The ghost at rest: hidden on its spawn point, then wandering between its start room's navigation points,
// one walk every 9 to 15 seconds. Entering it also checks, a second later, whether every player is dead,
// which ends the mission (or, in the tutorial, offers the revive).
#pragma once

#include "engine/Routine.h"
#include "game/ghost/IGhostState.h"

namespace sv::game {

class IdleState : public IGhostState {
 public:
  GhostStateKind kind() const override { return GhostStateKind::Idle; }
  static constexpr int kMinPeriod = 9;
  static constexpr int kMaxPeriod = 15;
  static constexpr float kSamePoint = 0.05f;  // world units across the floor: the body is on that point
  // A whole number of seconds in kMinPeriod..kMaxPeriod, drawn anew at every read.
  float updatePeriod() override;
  void Start(Ghost& ghost) override;
  void Update(Ghost& ghost) override;
  void Stop(Ghost&) override {}
  void Resume(Ghost& ghost, net::Reader& r, double elapsed) override;

  // Runs on the ghost, so it ends with it.
  static Routine IWaitForCheck(Ghost& ghost, double delay = kCheckDelay);
  static constexpr double kCheckDelay = 1;  // game seconds from the idle entry to the all-dead check

 private:
  Ghost* ghost_ = nullptr;
};

}  // namespace sv::game
