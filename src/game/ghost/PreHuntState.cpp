#include "game/ghost/PreHuntState.h"

#include <algorithm>

#include "engine/App.h"
#include "game/ghost/Ghost.h"
#include "game/ghost/GhostSync.h"
#include "game/ghost/HuntState.h"

namespace sv::game {

float PreHuntState::updatePeriod() {
  return ghost && ghost->profile ? static_cast<float>(ghost->profile->preHuntDelay) : 1.0f;
}

void PreHuntState::Start(Ghost& g) {
  ghost = &g;
  g.app().log().Info("Prehunt");
  if (GhostSync* sync = g.ghostSync.Get()) {
    sync->SetHunt(true);
    sync->DoPlayersPanic();
    panicking_ = true;
    int count = static_cast<int>(sync->ghostPreHuntSounds.size());
    if (count > 0) sync->PlayPreHuntSound(g.app().random().RangeInt(0, count - 1));
  }
  if (g.hasEMFEvidence()) g.SetEMFZoneEnabled(true);
  timer_ = g.StartRoutine(IWaitForHunt(g, 0));
}

void PreHuntState::Resume(Ghost& g, net::Reader& r, double elapsed) {
  ghost = &g;
  panicking_ = r.Bool();
  timer_ = g.StartRoutine(IWaitForHunt(g, elapsed));
}

void PreHuntState::Stop(Ghost& g) {
  g.StopRoutine(timer_);
}

Routine PreHuntState::IWaitForHunt(Ghost& g, double elapsed) {
  double delay = g.profile ? g.profile->preHuntDelay : 0;
  if (elapsed < delay) co_await WaitForSeconds(delay - elapsed);
  // A successor that took over after the old master's stop must not stop the panic twice.
  if (panicking_)
    if (GhostSync* sync = g.ghostSync.Get()) sync->StopPlayersPanic();
  panicking_ = false;
  // A successor counts the old master's part of this real-time wait in game seconds: at the time
  // scale of a mission (1) they are the same.
  double gone = std::max(0.0, elapsed - delay);
  if (gone < kHuntStartDelay) co_await WaitForSecondsRealtime(kHuntStartDelay - gone);
  g.SetState<HuntState>();
}

}  // namespace sv::game
