/*
 * Walks an object along a planned path over its scene's navigation mesh. SetDestination plans at
 * once, or leaves the planning to the first Update when the scene is still loading; either way
 * Plan fills path_ and corner_, and Update then spends each frame's step on the corners from
 * corner_ onwards. Arrival and braking both follow from remainingDistance. Placing the object on
 * the mesh has to come before planning, because a path starts at the transform's position.
 */
#include "engine/navigation/NavMeshAgent.h"

#include <algorithm>
#include <cmath>

#include "engine/App.h"
#include "engine/Reflect.h"

namespace sv {

void NavMeshAgent::Reflect(Reflector& r) {
  Super::Reflect(r);
  r.Field("speed", speed);
  r.Field("angularSpeed", angularSpeed);
  r.Field("acceleration", acceleration);
  r.Field("stoppingDistance", stoppingDistance);
  r.Field("autoBraking", autoBraking);
  r.Field("updateRotation", updateRotation);
  r.Field("isStopped", isStopped);
}

NavMesh* NavMeshAgent::mesh() const {
  Scene* s = gameObject().scene();
  return s ? &s->Service<NavMesh>() : nullptr;
}

void NavMeshAgent::OnEnable() {
  // Creating the service here lets the mesh be built as the scene finishes loading.
  mesh();
  placed_ = false;
}

// True during loading only means that the request is queued; whether there is a path shows after
// the first Update. The target is stored first, so destination() can report it even when planning
// fails.
bool NavMeshAgent::SetDestination(Vector3 target) {
  target_ = target;
  NavMesh* m = mesh();
  if (!m) return false;
  if (gameObject().scene()->loading()) {
    pending_ = true;  // planned on the first frame, once the whole scene exists
    return true;
  }
  pending_ = false;
  return Plan();
}

bool NavMeshAgent::Plan() {
  NavMesh* m = mesh();
  corner_ = 0;
  // The speed is carried over, so a new destination given in mid-walk does not restart the agent
  // from rest.
  currentSpeed_ = std::min(currentSpeed_, speed);
  if (!m || !m->EnsureBuilt()) {
    path_.Clear();
    if (!complained_) {
      complained_ = true;
      app().log().Error("NavMeshAgent on \"" + gameObject().name() + "\" has no navigation mesh to walk on" +
                        (m && !m->error().empty() ? " (" + m->error() + ")" : std::string()) +
                        "; it stays where it is");
    }
    return false;
  }
  if (!m->CalculatePath(transform().position(), target_, path_)) return false;
  // The first corner is where the agent stands.
  corner_ = path_.corners.size() > 1 ? 1 : 0;
  return true;
}

Vector3 NavMeshAgent::destination() const {
  return hasPath() && !path_.corners.empty() ? path_.corners.back() : target_;
}

bool NavMeshAgent::Warp(Vector3 position) {
  NavMesh* m = mesh();
  if (!m) return false;
  // No mesh can be built during loading, so the raw position is taken and Place corrects it later.
  // ResetPath also drops a queued destination, so ask for one after Warp, not before.
  if (gameObject().scene()->loading()) {
    transform().SetPosition(position);
    placed_ = false;  // put onto the mesh on the first frame
    ResetPath();
    return true;
  }
  Vector3 on;
  if (!m->SamplePosition(position, NavMesh::kSearchHalfHeight, on)) return false;
  transform().SetPosition(on);
  placed_ = true;
  ResetPath();
  return true;
}

void NavMeshAgent::ResetPath() {
  path_.Clear();
  corner_ = 0;
  pending_ = false;
  velocity_ = {};
  currentSpeed_ = 0;
}

// Adds the way to the current corner and the legs after it. Standing at (0,0,0) with corners
// (0,0,0), (3,0,0), (3,0,4) and corner_ 1, that is 3 + 4 = 7.
float NavMeshAgent::remainingDistance() const {
  if (!hasPath() || path_.corners.empty()) return 0;
  size_t i = std::min(corner_, path_.corners.size() - 1);
  float d = Vector3::Distance(transform().position(), path_.corners[i]);
  for (size_t k = i + 1; k < path_.corners.size(); ++k)
    d += Vector3::Distance(path_.corners[k - 1], path_.corners[k]);
  return d;
}

Vector3 NavMeshAgent::steeringTarget() const {
  if (!hasPath() || path_.corners.empty()) return transform().position();
  return path_.corners[std::min(corner_, path_.corners.size() - 1)];
}

void NavMeshAgent::Place() {
  // Set before the search, so a failed one is not repeated every frame; the object then stays
  // where it is.
  placed_ = true;
  NavMesh* m = mesh();
  Vector3 on;
  if (m && m->SamplePosition(transform().position(), NavMesh::kSearchHalfHeight, on))
    transform().SetPosition(on);
}

void NavMeshAgent::Update() {
  if (!placed_) Place();
  if (pending_) {
    pending_ = false;
    Plan();
  }
  float dt = app().time().deltaTime;
  // A zero dt must leave here, since the velocity is divided by it below. It keeps currentSpeed_,
  // whereas isStopped clears it and the agent accelerates from rest afterwards.
  if (!hasPath() || isStopped || dt <= 0) {
    velocity_ = {};
    if (isStopped) currentSpeed_ = 0;
    return;
  }
  float left = remainingDistance() - stoppingDistance;
  if (left <= 0) {
    velocity_ = {};
    currentSpeed_ = 0;
    return;
  }
  float top = std::max(speed, 0.0f);
  // Braking: never faster than what still stops at the end.
  if (autoBraking && acceleration > 0) top = std::min(top, std::sqrt(2 * acceleration * left));
  currentSpeed_ = acceleration > 0 ? Mathf::MoveTowards(currentSpeed_, top, acceleration * dt) : top;
  // MoveTowards lowers the speed by at most acceleration * dt, so this clamp is what makes the
  // braking limit hold. With acceleration 8 and 0.25 left, the limit is sqrt(2 * 8 * 0.25) = 2.
  if (currentSpeed_ > top) currentSpeed_ = top;
  float step = std::min(currentSpeed_ * dt, left);
  // Near the end, braking would creep for ever; the last sliver is walked at once.
  if (left - step < 1e-3f) step = left;

  Vector3 start = transform().position(), pos = start;
  // A step may pass several corners: with 0.5 to go and a corner 0.2 away, the other 0.3 is walked
  // on the next leg. The division by d is only reached when d is greater than step, so never with
  // zero.
  while (step > 0 && corner_ < path_.corners.size()) {
    Vector3 to = path_.corners[corner_];
    float d = Vector3::Distance(pos, to);
    if (d <= step) {
      pos = to;
      step -= d;
      if (corner_ + 1 < path_.corners.size())
        ++corner_;
      else
        break;
    } else {
      pos = pos + (to - pos) * (step / d);
      step = 0;
    }
  }
  transform().SetPosition(pos);
  velocity_ = (pos - start) / dt;

  // Height is left out so that the agent stays upright on slopes.
  Vector3 flat{velocity_.x, 0, velocity_.z};
  if (updateRotation && flat.SqrMagnitude() > 1e-8f) {
    Quaternion want = Quaternion::LookRotation(flat);
    Quaternion have = transform().rotation();
    float angle = Quaternion::Angle(have, want);
    float turn = angularSpeed * dt;
    transform().SetRotation(angle <= turn || angle < 1e-3f ? want
                                                           : Quaternion::Slerp(have, want, turn / angle));
  }
}

}  // namespace sv
