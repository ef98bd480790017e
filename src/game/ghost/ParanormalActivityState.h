// A burst of paranormal activity: the ghost goes straight back to idle, hidden on its spawn point with a
// new idle period. The burst's visible trace is the hand print that the decision may have left first.
#pragma once

#include "game/ghost/IGhostState.h"

namespace sv::game {

class ParanormalActivityState : public IGhostState {
 public:
  GhostStateKind kind() const override { return GhostStateKind::Paranormal; }
  float updatePeriod() override { return 1; }
  void Start(Ghost& ghost) override;
  void Update(Ghost&) override {}
  void Stop(Ghost&) override {}
  // The burst is over within its own Start, so no successor finds one under way; should one, it ends it.
  void Resume(Ghost& ghost, net::Reader&, double) override { Start(ghost); }
};

}  // namespace sv::game
