#include "game/ghost/PreHuntState.h"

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
  timer_ = g.StartRoutine(IWaitForHunt(g));
}

void PreHuntState::Stop(Ghost& g) {
  g.StopRoutine(timer_);
}

Routine PreHuntState::IWaitForHunt(Ghost& g) {
  co_await WaitForSeconds(g.profile ? g.profile->preHuntDelay : 0);
  if (GhostSync* sync = g.ghostSync.Get()) sync->StopPlayersPanic();
  panicking_ = false;
  co_await WaitForSecondsRealtime(kHuntStartDelay);
  g.SetState<HuntState>();
}

}  // namespace sv::game
