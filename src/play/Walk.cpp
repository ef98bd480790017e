#include "play/Walk.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

#include "engine/Ref.h"
#include "engine/navigation/NavMesh.h"
#include "engine/physics/Collider.h"
#include "game/interactables/Door.h"
#include "game/interactables/InteractableObject.h"
#include "game/player/PlayerBehaviour.h"
#include "game/player/PlayerUI.h"
#include "play/Aim.h"

namespace sv::play {

namespace {

constexpr float kArrived = 0.25f;        // metres from a path corner that count as reaching it
constexpr double kStuckAfter = 1.5;      // seconds without progress that end a walk
constexpr float kProgress = 0.05f;       // metres that count as progress
constexpr double kWalkLimit = 90;        // seconds any one walk may take
constexpr float kFinalStepReach = 2.0f;  // metres past the mesh's end a walk still goes straight
constexpr float kStraightStep = 1.5f;    // walks shorter than this ignore the mesh
// Metres from the asked point (across the floor) within which a walk has arrived: its last corner is
// reached within kArrived, and that corner lies within kArrived of the point.
constexpr float kArriveTolerance = 2 * kArrived;
constexpr float kFarthestLook = 10000;  // metres from a point off the mesh that are searched for the mesh
// Seconds at most that a walker stands before a door it has pressed F on: the door moves only once the
// master client passes the interaction back, and walking on meanwhile would carry it into the swing.
constexpr double kDoorAnswerWait = 1.0;
// Metres a walker keeps from an open door's leaf as it goes round it: a body's half width and a little.
constexpr float kLeafClearance = 0.4f;
constexpr float kDoorReach = 1.2f;  // metres from a shut door's leaf middle within which a walker opens it

// The middle of a door's leaf, at the height of its handle.
Vector3 LeafMiddle(game::Door& door) {
  auto* box = door.gameObject().GetComponent<BoxCollider>();
  return door.transform().TransformPoint(box ? Vector3(box->center.x, 1.0f, box->center.z)
                                             : Vector3(0.7f, 1, 0));
}

class WalkControl : public Control {
 public:
  WalkControl(int line, Vector3 goal) : Control(line), goal_(goal) {}

  void Plan(MemberPlayer& player, Member& m, Vector3 from);
  bool Continue(MemberPlayer& player, Member& m) override;

 private:
  game::Door* ShutDoorAhead(Member& m, Vector3 here) const;
  bool RoundTheLeaf(game::Door& door, Vector3 here);
  void AskDoor(MemberPlayer& player, Member& m, game::Door& door);

  Vector3 goal_;                    // the point the walk was asked for
  std::optional<Vector3> nearest_;  // a point off the mesh or cut off: the reachable point nearest it
  NavMeshPath path_;
  size_t corner_ = 0;
  Vector3 lastPosition_;
  double lastProgress_ = 0;
  double deadline_ = 0;
  std::set<uint64_t> doorsOpened_;   // by this walk
  std::set<uint64_t> doorsRounded_;  // open doors whose leaves this walk went round
  // The door this walk last pressed F on, until it opens or the wait runs out.
  Ref<game::Door> doorAsked_;
  double doorAskedUntil_ = 0;
};

void WalkControl::Plan(MemberPlayer& player, Member& m, Vector3 from) {
  Vector3 to = goal_;
  NavMesh& mesh = m.app->scene().Service<NavMesh>();
  // A short step goes straight, as into a wardrobe, where the mesh (kept a body's width from every
  // wall) does not reach.
  Vector3 flat{to.x - from.x, 0, to.z - from.z};
  bool straight = flat.Magnitude() < kStraightStep;
  bool found = !straight && mesh.CalculatePath(from, to, path_) && !path_.corners.empty();
  if (!straight && !found) {
    // A point off the mesh (above the floor, beyond the house): the walk goes as near as anyone can.
    float reach = std::min(Vector3::Distance(from, to) + kFinalStepReach, kFarthestLook);
    if (Vector3 nearest; mesh.SamplePosition(to, reach, nearest))
      found = mesh.CalculatePath(from, nearest, path_) && !path_.corners.empty();
    if (found) path_.status = NavMeshPathStatus::Partial;
  }
  if (!found) path_.corners = {from};
  if (found && path_.status == NavMeshPathStatus::Partial) nearest_ = path_.corners.back();
  // A short step is not looked up; should it end short of the point, the floor under it is the nearest
  // anyone gets.
  if (Vector3 under;
      straight &&
      mesh.SamplePosition(to, std::min(std::abs(to.y - from.y) + kFinalStepReach, kFarthestLook), under))
    nearest_ = under;
  Vector3 end = path_.corners.back();
  Vector3 flatGap{to.x - end.x, 0, to.z - end.z};
  if (flatGap.Magnitude() > kArrived && flatGap.Magnitude() < kFinalStepReach)
    path_.corners.push_back({to.x, end.y, to.z});
  lastPosition_ = from;
  lastProgress_ = player.PlayTime(m);
  deadline_ = player.PlayTime(m) + kWalkLimit;
}

// A shut door this walk has not opened, whose leaf stands within reach between the walker and its next
// corner; null when there is none.
game::Door* WalkControl::ShutDoorAhead(Member& m, Vector3 here) const {
  if (corner_ >= path_.corners.size()) return nullptr;
  Vector3 next = path_.corners[corner_];
  Vector3 way{next.x - here.x, 0, next.z - here.z};
  for (game::Door* d : m.app->FindObjectsOfType<game::Door>()) {
    if (d->isOpened || d->locked || d->isWardrobe || doorsOpened_.count(d->gameObject().instanceId()))
      continue;
    Vector3 mid = LeafMiddle(*d);
    Vector3 to{mid.x - here.x, 0, mid.z - here.z};
    if (to.Magnitude() < kDoorReach && to.x * way.x + to.z * way.z > 0) return d;
  }
  return nullptr;
}

// Puts two corners round the free end of an open door's leaf before the walk's next corner, which lies
// past the leaf, and drops the corners that lie against it; false when the walk is not held up by it.
bool WalkControl::RoundTheLeaf(game::Door& door, Vector3 here) {
  if (corner_ >= path_.corners.size()) return false;
  auto* box = door.gameObject().GetComponent<BoxCollider>();
  float length = box ? std::abs(box->center.x) * 2 : 0;
  if (length < 0.2f) return false;
  Vector3 hinge = door.transform().position();
  Vector3 end = door.transform().TransformPoint({box->center.x * 2, 0, 0});
  Vector3 along{end.x - hinge.x, 0, end.z - hinge.z};
  along = along * (1.0f / along.Magnitude());
  Vector3 normal{-along.z, 0, along.x};
  auto side = [&](Vector3 v) { return (v.x - hinge.x) * normal.x + (v.z - hinge.z) * normal.z; };
  auto fromLeaf = [&](Vector3 v) {
    float t = std::clamp((v.x - hinge.x) * along.x + (v.z - hinge.z) * along.z, 0.0f, length);
    return Vector3(v.x - (hinge.x + along.x * t), 0, v.z - (hinge.z + along.z * t)).Magnitude();
  };
  Vector3 next = path_.corners[corner_];
  float mine = side(here) >= 0 ? 1.0f : -1.0f;
  if (side(next) * mine > 0 && fromLeaf(next) > kLeafClearance) return false;  // the leaf is not between
  std::vector<Vector3> rest;
  for (size_t k = corner_; k < path_.corners.size(); ++k)
    if (k + 1 == path_.corners.size() || fromLeaf(path_.corners[k]) > kLeafClearance)
      rest.push_back(path_.corners[k]);
  Vector3 beyond{end.x + along.x * kLeafClearance * 2, here.y, end.z + along.z * kLeafClearance * 2};
  std::vector<Vector3> corners = {beyond + normal * (mine * kLeafClearance),
                                  beyond - normal * (mine * kLeafClearance * 1.5f)};
  corners.insert(corners.end(), rest.begin(), rest.end());
  path_.corners = std::move(corners);
  corner_ = 0;
  return true;
}

// Presses F on a door and stands until it opens (or the wait runs out).
void WalkControl::AskDoor(MemberPlayer& player, Member& m, game::Door& door) {
  m.app->input().PressKey(KeyCode::F);
  m.app->input().SetJoystick({0, 0});
  doorAsked_ = Ref<game::Door>(&door);
  doorAskedUntil_ = player.PlayTime(m) + kDoorAnswerWait;
}

bool WalkControl::Continue(MemberPlayer& player, Member& m) {
  game::PlayerBehaviour* p = LocalPlayer(m);
  if (!p) return false;
  double now = player.PlayTime(m);
  if (game::Door* door = doorAsked_.Get()) {
    if (!door->isOpened && now < doorAskedUntil_) {
      lastProgress_ = now;
      return true;
    }
    doorAsked_.Reset();
  }
  Vector3 here = p->transform().position();
  while (corner_ < path_.corners.size()) {
    Vector3 c = path_.corners[corner_];
    if (Vector3(c.x - here.x, 0, c.z - here.z).Magnitude() > kArrived) break;
    ++corner_;
  }
  std::optional<WalkEnd> end;
  if (corner_ >= path_.corners.size()) {
    // The end of the path is not the point unless the hunter stands there: a point nobody can reach
    // says so, with the nearest one that can be.
    Vector3 gap = goal_ - here;
    bool there = Vector3(gap.x, 0, gap.z).Magnitude() <= kArriveTolerance &&
                 std::abs(gap.y) <= NavMesh::kSearchHalfHeight;
    end = there ? WalkEnd::Arrived : WalkEnd::Unreachable;
  } else if (now > deadline_) {
    end = WalkEnd::GaveUp;
  }
  if (Vector3::Distance(here, lastPosition_) > kProgress) {
    lastPosition_ = here;
    lastProgress_ = now;
  } else if (!end && now - lastProgress_ > kStuckAfter) {
    end = WalkEnd::Stuck;
    // Held up by an open door's leaf (the mesh runs through the leaves of open doors as through
    // doorways): a person goes round the leaf's free end.
    if (game::PlayerUI* ui = p->playerUI())
      if (auto* door = dynamic_cast<game::Door*>(ui->focusedInteractable());
          door && door->isOpened && doorsRounded_.insert(door->gameObject().instanceId()).second &&
          RoundTheLeaf(*door, here)) {
        player.Report(m, line, DoorStep{DoorStep::Kind::GoRound, door->gameObject().name()});
        lastProgress_ = now;
        end.reset();
      }
    // Pressed against a shut door that the crosshair, aimed past it at the next corner, does not rest
    // on (a door swung shut in the walker's face): a person looks at the door and opens it.
    if (game::Door* door = end ? ShutDoorAhead(m, here) : nullptr) {
      player.Report(m, line, DoorStep{DoorStep::Kind::Open, door->gameObject().name()});
      Face(*p, LeafMiddle(*door), true);
      doorsOpened_.insert(door->gameObject().instanceId());
      AskDoor(player, m, *door);
      lastProgress_ = now;
      end.reset();
    }
  }
  if (end) {
    m.app->input().SetJoystick({0, 0});
    Walked walked{*end, here, std::nullopt};
    if (*end == WalkEnd::Unreachable) walked.nearest = nearest_;
    player.Report(m, line, walked);
    return false;
  }
  // Face the next corner and push the stick forward, as a player would, opening the shut doors that the
  // path leads through (the mesh runs through doorways whether their doors are open or not).
  Face(*p, path_.corners[corner_] + Vector3(0, 1.6f, 0), false);
  m.app->input().SetJoystick({0, 1});
  if (game::PlayerUI* ui = p->playerUI())
    if (auto* door = dynamic_cast<game::Door*>(ui->focusedInteractable()))
      if (!door->isOpened && !door->locked && doorsOpened_.insert(door->gameObject().instanceId()).second) {
        player.Report(m, line, DoorStep{DoorStep::Kind::Open, door->gameObject().name()});
        AskDoor(player, m, *door);
      }
  return true;
}

}  // namespace

std::unique_ptr<Control> StartWalk(MemberPlayer& player, Member& m, game::PlayerBehaviour& p, int line,
                                   Vector3 to) {
  auto walk = std::make_unique<WalkControl>(line, to);
  walk->Plan(player, m, p.transform().position());
  return walk;
}

}  // namespace sv::play
