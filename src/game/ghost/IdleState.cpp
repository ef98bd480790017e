#include "game/ghost/IdleState.h"

#include <vector>

#include "engine/App.h"
#include "game/ghost/EMFBrokenZone.h"
#include "game/ghost/Ghost.h"
#include "game/ghost/GhostPresenter.h"
#include "game/ghost/GhostSync.h"
#include "game/interactables/Room.h"
#include "game/player/PlayerBehaviour.h"

namespace sv::game {

float IdleState::updatePeriod() {
  App& app = ghost_ ? ghost_->app() : App::Current();
  return static_cast<float>(app.random().RangeInt(kMinPeriod, kMaxPeriod));
}

void IdleState::Start(Ghost& ghost) {
  ghost_ = &ghost;
  ghost.app().log().Info("Idle state");
  if (ghost.presenter) ghost.presenter->TeleportTo(ghost.spawn);
  if (auto* reader = ghost.app().FindObjectOfType<EMFBreakable>()) reader->SetBrokenStatus(false);
  ghost.StartRoutine(IWaitForCheck(ghost));
}

void IdleState::Update(Ghost& ghost) {
  Room* room = ghost.startRoom.Get();
  if (!room || !ghost.presenter) return;
  Vector3 here = ghost.position();
  std::vector<Vector3> away;
  for (auto& point : room->navigationPoints) {
    if (!point) continue;
    Vector3 p = point->transform().position();
    // Across the floor only: the body stands on the navigation mesh, a little above or below the
    // point it was sent to, and the point it stands on is no walk.
    Vector3 across{p.x - here.x, 0, p.z - here.z};
    if (across.SqrMagnitude() >= kSamePoint * kSamePoint) away.push_back(p);
  }
  if (away.empty()) return;
  ghost.presenter->GoTo(away[ghost.app().random().RangeInt(0, static_cast<int>(away.size()) - 1)]);
}

void IdleState::Resume(Ghost& ghost, net::Reader&, double elapsed) {
  ghost_ = &ghost;
  // The all-dead check still to come on the old master comes from here; one already made found someone
  // alive, and the next kill makes a new idle entry with its own.
  if (elapsed < kCheckDelay) ghost.StartRoutine(IWaitForCheck(ghost, kCheckDelay - elapsed));
}

Routine IdleState::IWaitForCheck(Ghost& ghost, double delay) {
  co_await WaitForSeconds(delay);
  // A player whose object is gone (its owner left) does not keep the mission
  // going.
  for (auto& p : ghost.players)
    if (p && !p->isDead) co_return;
  GhostSync* sync = ghost.ghostSync.Get();
  if (!sync) co_return;
  if (ghost.isTutorial)
    sync->TutorialRevive();
  else
    sync->EndGame();
}

}  // namespace sv::game
