// A burst of paranormal activity: the ghost goes straight back to idle, hidden on its spawn point with a
// new idle period. The burst's visible trace is the hand print that the decision may have left first.
#pragma once

#include "game/ghost/IGhostState.h"

namespace sv::game {

class ParanormalActivityState : public IGhostState {
 public:
  float updatePeriod() override { return 1; }
  void Start(Ghost& ghost) override;
  void Update(Ghost&) override {}
  void Stop(Ghost&) override {}
};

}  // namespace sv::game
