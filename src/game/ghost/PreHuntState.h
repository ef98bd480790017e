// The warning before a hunt: lights out, the front door shut and locked, the switches blocked, the players
// panicking and the pre-hunt sound playing on every member. After the kind's preHuntDelay the panic
// stops, and a fifth of a second of real time later the hunt begins. Phrases and the idle effect do not
// reach the ghost meanwhile.
#pragma once

#include "engine/Routine.h"
#include "game/ghost/IGhostState.h"

namespace sv::game {

class PreHuntState : public IGhostState {
 public:
  GhostStateKind kind() const override { return GhostStateKind::PreHunt; }
  static constexpr double kHuntStartDelay = 0.2;  // real seconds between the panic's end and the hunt

  float updatePeriod() override;
  void Start(Ghost& ghost) override;
  void Update(Ghost&) override {}
  // Stops the timer, so that a pre-hunt cut short (the tutorial's scenes switch states themselves) cannot
  // start a hunt later on.
  void Stop(Ghost& ghost) override;
  void WriteState(net::Writer& w, const Ghost&) const override { w.Bool(panicking_); }
  void Resume(Ghost& ghost, net::Reader& r, double elapsed) override;
  // The players were told to panic and not yet to stop: whatever ends this pre-hunt other than its own
  // timer (the ghost's death) must stop the panic itself.
  bool panicking() const { return panicking_; }

  Ghost* ghost = nullptr;

 private:
  // `elapsed`: game seconds of the pre-hunt already gone (a successor's), 0 from its start.
  Routine IWaitForHunt(Ghost& ghost, double elapsed);
  RoutineHandle timer_;
  bool panicking_ = false;
};

}  // namespace sv::game
