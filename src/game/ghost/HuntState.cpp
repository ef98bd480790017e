/*
 * Runs one hunt: chases a target, patrols a room while nobody can be targeted, and ends with a
 * kill or when the time is up. Start lists the living players in the house and launches two timers
 * on the ghost, one for the hunt's length and one for a late decision that may override shelter.
 * Update does the chasing and Stop undoes what Start changed. WriteState and Resume move a running
 * hunt to another member, which continues with the time already spent taken off both timers.
 */
#include "game/ghost/HuntState.h"

#include <algorithm>

#include "engine/App.h"
#include "engine/navigation/NavMeshAgent.h"
#include "game/ghost/Ghost.h"
#include "game/ghost/GhostPresenter.h"
#include "game/ghost/GhostSync.h"
#include "game/ghost/Haven.h"
#include "game/ghost/IdleState.h"
#include "game/interactables/Room.h"
#include "game/interactables/RoomManager.h"
#include "game/player/PlayerBehaviour.h"
#include "net/NetworkView.h"

namespace sv::game {

void HuntState::Start(Ghost& ghost) {
  App& app = ghost.app();
  app.log().Info("HUNT");
  if (GhostSync* sync = ghost.ghostSync.Get()) sync->StopSound();
  iHuntDuration = ghost.StartRoutine(IHuntDuration(ghost, 0));
  iDecisionToKill = ghost.StartRoutine(IDecisionToKill(ghost, 0));

  Vector3 here = ghost.position();
  // A snapshot: the list is not refilled during the hunt, so a player who enters the house later
  // is not hunted.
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
    // Saved before the bonus is added, because Stop restores the speed from it.
    defaultSpeed = agent.speed;
    agent.speed = defaultSpeed + app.random().Range(kMinSpeedBonus, kMaxSpeedBonus);
  }
  if (GhostSync* sync = ghost.ghostSync.Get()) {
    int count = static_cast<int>(sync->ghostHuntSounds.size());
    if (count > 0) sync->PlayHuntSound(app.random().RangeInt(0, count - 1));
  }
}

// Follows the order sorted at the start, not present distances. If players stood 3 and 8 units
// away and the nearer one is now in a shut haven, the farther one is returned.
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
  // From here on only the ghost is used and none of this state's fields, since the kill has
  // already switched the ghost to another state.
  if (GhostSync* sync = ghost.ghostSync.Get()) {
    sync->SetHunt(false);
    sync->StopSound();
  }
  ghost.SetEMFZoneEnabled(false);
}

// Works in two phases: the ghost first walks to one point in the room of the nearest listed
// player, and once there it roams among that same room's points. The first point is kept between
// updates until it is reached.
void HuntState::Patrol(Ghost& ghost) {
  Random& random = ghost.app().random();
  if (!isPatroling) {
    if (!firstNavigationPoint) {
      Vector3 here = ghost.position();
      PlayerBehaviour* nearest = nullptr;
      // Compares present positions, as the order sorted at the start may no longer hold.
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

// Runs for every way out of the hunt, so the speed, the timers and the zone are restored here
// whichever one it was.
void HuntState::Stop(Ghost& ghost) {
  ghost.activity = 0;
  if (ghost.presenter && ghost.presenter->hasAgent()) ghost.presenter->agent().speed = defaultSpeed;
  ghost.StopRoutine(iHuntDuration);
  ghost.StopRoutine(iDecisionToKill);
  ghost.SetEMFZoneEnabled(false);
}

Routine HuntState::IHuntDuration(Ghost& ghost, double elapsed) {
  // A hunt of 30 seconds taken over after 12 waits another 18. Without a profile the length counts
  // as 0 and there is nothing to wait for.
  co_await WaitForSeconds((ghost.profile ? ghost.profile->huntDuration : 0) - elapsed);
  if (GhostSync* sync = ghost.ghostSync.Get()) {
    sync->StopSound();
    sync->SetHunt(false);
  }
  ghost.SetEMFZoneEnabled(false);
  // Has to come last: the switch runs Stop, which stops this very routine.
  ghost.SetState<IdleState>();
}

Routine HuntState::IDecisionToKill(Ghost& ghost, double elapsed) {
  Random& random = ghost.app().random();
  // A negative value means not drawn yet. With a hunt of 30 seconds and a draw of 4 the decision
  // falls at 26; a member resuming at 20 keeps that 26 and waits 6 more.
  if (decisionAt < 0) decisionAt = (ghost.profile ? ghost.profile->huntDuration : 0) - random.RangeInt(4, 5);
  co_await WaitForSeconds(decisionAt - elapsed);
  // Set before the roll, so a member that takes over afterwards does not roll a second time.
  decided = true;
  int r = random.RangeInt(0, 99);
  // With a chance of 30, a roll of 30 goes on and 31 leaves the target as it was.
  if (!ghost.profile || r > ghost.profile->killChanceWhenInHaven) co_return;
  ghost.app().log().Info("Kill chance.");
  // Takes the player who was nearest at the start without testing for shelter, so a shut haven no
  // longer protects them.
  if (!alivePlayersInHouse.empty()) targetPlayer = alivePlayersInHouse.front();
}

namespace {

// 0 stands for no player, and PlayerByViewId turns it back into null without searching.
int32_t ViewIdOf(const Ref<PlayerBehaviour>& p) {
  return p && p->networkView ? p->networkView->viewId : 0;
}

PlayerBehaviour* PlayerByViewId(App& app, int32_t viewId) {
  if (viewId == 0) return nullptr;
  for (PlayerBehaviour* p : app.FindObjectsOfType<PlayerBehaviour>())
    if (p->networkView && p->networkView->viewId == viewId) return p;
  return nullptr;
}

}  // namespace

// Players travel by their view ids, rooms by their ids and the patrol's first point by its index in
// its room: the names every member gives them alike. A player gone since (its member left) reads as
// none, as it would have on the old master.
void HuntState::WriteState(net::Writer& w, const Ghost&) const {
  // The count travels in one byte, so the loop stops at the same 255; otherwise the reader would
  // take surplus ids for the fields that follow.
  w.U8(static_cast<uint8_t>(std::min<size_t>(alivePlayersInHouse.size(), 255)));
  for (size_t i = 0; i < alivePlayersInHouse.size() && i < 255; ++i) w.I32(ViewIdOf(alivePlayersInHouse[i]));
  w.I32(ViewIdOf(targetPlayer));
  w.F32(static_cast<float>(decisionAt));
  w.Bool(decided);
  w.F32(defaultSpeed);
  w.Bool(isPatroling);
  w.I32(nearestRoom ? nearestRoom->id() : -1);
  int32_t point = -1;
  if (nearestRoom && firstNavigationPoint) {
    auto& points = nearestRoom->navigationPoints;
    for (size_t i = 0; i < points.size(); ++i)
      if (points[i].Get() == firstNavigationPoint.Get()) point = static_cast<int32_t>(i);
  }
  w.I32(point);
}

// Reads in exactly the order WriteState writes. Start is not run again, so the player list, its
// order and the normal speed are the ones handed over.
void HuntState::Resume(Ghost& ghost, net::Reader& r, double elapsed) {
  App& app = ghost.app();
  size_t count = r.U8();
  alivePlayersInHouse.clear();
  // A player who has left becomes an empty entry, which the searches through this list skip.
  for (size_t i = 0; i < count && r.ok(); ++i) alivePlayersInHouse.emplace_back(PlayerByViewId(app, r.I32()));
  targetPlayer = PlayerByViewId(app, r.I32());
  decisionAt = r.F32();
  decided = r.Bool();
  defaultSpeed = r.F32();
  isPatroling = r.Bool();
  int32_t roomId = r.I32();
  int32_t point = r.I32();
  nearestRoom = roomId >= 0 ? RoomManager::FindRoomById(app, roomId) : nullptr;
  if (nearestRoom && point >= 0 && point < static_cast<int32_t>(nearestRoom->navigationPoints.size()))
    firstNavigationPoint = nearestRoom->navigationPoints[static_cast<size_t>(point)];
  // A message cut short starts neither timer.
  if (!r.ok()) return;
  iHuntDuration = ghost.StartRoutine(IHuntDuration(ghost, elapsed));
  if (!decided) iDecisionToKill = ghost.StartRoutine(IDecisionToKill(ghost, elapsed));
}

}  // namespace sv::game
