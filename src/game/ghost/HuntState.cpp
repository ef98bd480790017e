#include "game/ghost/HuntState.h"

#include <algorithm>

#include "engine/App.h"
#include "engine/navigation/NavMeshAgent.h"
#include "game/ghost/Ghost.h"
#include "game/ghost/GhostPresenter.h"
#include "game/ghost/GhostSync.h"
#include "game/ghost/Haven.h"
#include "game/ghost/IdleState.h"
#include "game/ghost/Room.h"
#include "game/ghost/RoomManager.h"
#include "game/player/PlayerBehaviour.h"

namespace sv::game {

void HuntState::Start(Ghost& ghost) {
  App& app = ghost.app();
  app.log().Info("HUNT");
  if (GhostSync* sync = ghost.ghostSync.Get()) sync->StopSound();
  iHuntDuration = ghost.StartRoutine(IHuntDuration(ghost));
  iDecisionToKill = ghost.StartRoutine(IDecisionToKill(ghost));

  Vector3 here = ghost.position();
  for (auto& p : ghost.players)
    if (p && !p->isDead && ghost.IsInHouse(p->transform().position())) alivePlayersInHouse.push_back(p);
  // Stable: equally near players keep the order of the ghost's list.
  std::stable_sort(alivePlayersInHouse.begin(), alivePlayersInHouse.end(), [here](auto& a, auto& b) {
    return Vector3::Distance(a->transform().position(), here) <
           Vector3::Distance(b->transform().position(), here);
  });
  targetPlayer = FirstUnsheltered();

  if (ghost.presenter && ghost.presenter->hasAgent()) {
    NavMeshAgent& agent = ghost.presenter->agent();
    defaultSpeed = agent.speed;
    agent.speed = defaultSpeed + app.random().Range(kMinSpeedBonus, kMaxSpeedBonus);
  }
  if (GhostSync* sync = ghost.ghostSync.Get()) {
    int count = static_cast<int>(sync->ghostHuntSounds.size());
    if (count > 0) sync->PlayHuntSound(app.random().RangeInt(0, count - 1));
  }
}

PlayerBehaviour* HuntState::FirstUnsheltered() const {
  for (auto& p : alivePlayersInHouse)
    if (p && !Haven::IsSheltered(p->app(), p->transform().position())) return p.Get();
  return nullptr;
}

void HuntState::Update(Ghost& ghost) {
  if (alivePlayersInHouse.empty() || !ghost.presenter) return;
  // A target whose object went away (its owner left) counts as none.
  if (!targetPlayer) targetPlayer = FirstUnsheltered();
  PlayerBehaviour* target = targetPlayer.Get();
  if (!target) {
    Patrol(ghost);
    return;
  }
  Vector3 targetPosition = target->transform().position();
  ghost.presenter->GoTo(targetPosition);
  if (Vector3::Distance(ghost.position(), targetPosition) > kKillDistance) return;
  // The kill switches the ghost to idle (this state's Stop runs inside it) and
  // kills the player on every member; the hunt conditions lift only after that,
  // so everyone sees the death first.
  ghost.onWantToKill.Invoke(target);
  if (GhostSync* sync = ghost.ghostSync.Get()) {
    sync->SetHunt(false);
    sync->StopSound();
  }
  ghost.SetEMFZoneEnabled(false);
}

void HuntState::Patrol(Ghost& ghost) {
  Random& random = ghost.app().random();
  if (!isPatroling) {
    if (!firstNavigationPoint) {
      Vector3 here = ghost.position();
      PlayerBehaviour* nearest = nullptr;
      for (auto& p : alivePlayersInHouse)
        if (p && (!nearest || Vector3::Distance(p->transform().position(), here) <
                                  Vector3::Distance(nearest->transform().position(), here)))
          nearest = p.Get();
      if (!nearest) return;
      nearestRoom = RoomManager::GetRoom(ghost.app(), nearest->transform().position());
      // A player who stepped out of every room leaves nothing to patrol yet;
      // the next update looks again.
      if (!nearestRoom || nearestRoom->navigationPoints.empty()) return;
      auto& points = nearestRoom->navigationPoints;
      firstNavigationPoint = points[random.RangeInt(0, static_cast<int>(points.size()) - 1)];
      if (!firstNavigationPoint) return;
    }
    Vector3 first = firstNavigationPoint->transform().position();
    ghost.presenter->GoTo(first);
    if (Vector3::Distance(ghost.position(), first) > kArrivedDistance) return;
    isPatroling = true;
  }
  if (!nearestRoom || nearestRoom->navigationPoints.empty()) return;
  auto& points = nearestRoom->navigationPoints;
  const Ref<GameObject>& next = points[random.RangeInt(0, static_cast<int>(points.size()) - 1)];
  if (next) ghost.presenter->GoTo(next->transform().position());
}

void HuntState::Stop(Ghost& ghost) {
  ghost.activity = 0;
  if (ghost.presenter && ghost.presenter->hasAgent()) ghost.presenter->agent().speed = defaultSpeed;
  ghost.StopRoutine(iHuntDuration);
  ghost.StopRoutine(iDecisionToKill);
  ghost.SetEMFZoneEnabled(false);
}

Routine HuntState::IHuntDuration(Ghost& ghost) {
  co_await WaitForSeconds(ghost.profile ? ghost.profile->huntDuration : 0);
  if (GhostSync* sync = ghost.ghostSync.Get()) {
    sync->StopSound();
    sync->SetHunt(false);
  }
  ghost.SetEMFZoneEnabled(false);
  ghost.SetState<IdleState>();
}

Routine HuntState::IDecisionToKill(Ghost& ghost) {
  Random& random = ghost.app().random();
  int k = random.RangeInt(4, 5);
  co_await WaitForSeconds((ghost.profile ? ghost.profile->huntDuration : 0) - k);
  int r = random.RangeInt(0, 99);
  if (!ghost.profile || r > ghost.profile->killChanceWhenInHaven) co_return;
  ghost.app().log().Info("Kill chance.");
  if (!alivePlayersInHouse.empty()) targetPlayer = alivePlayersInHouse.front();
}

}  // namespace sv::game
