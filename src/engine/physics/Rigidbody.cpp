/*
 * Routes calls on a body to the physics world that holds it or, while world_ is null, to values
 * kept in the component. Enabling registers the body with its scene's PhysicsWorld, and disabling
 * unregisters it. Continuous forces just add up here for the coming steps, while impulses change
 * the velocity at once.
 */
#include "engine/physics/Rigidbody.h"

#include "engine/Reflect.h"
#include "engine/Scene.h"
#include "engine/physics/PhysicsWorld.h"

namespace sv {

void Rigidbody::Reflect(Reflector& r) {
  Super::Reflect(r);
  r.Field("mass", mass);
  r.Field("drag", drag);
  r.Field("angularDrag", angularDrag);
  r.Field("useGravity", useGravity);
  r.Field("isKinematic", isKinematic);
  r.Field("freezeRotation", freezeRotation);
}

Vector3 Rigidbody::velocity() const {
  return world_ ? world_->BodyVelocity(*this, false) : velocity_;
}
void Rigidbody::SetVelocity(Vector3 v) {
  if (world_)
    world_->SetBodyVelocity(*this, v, false);
  else
    velocity_ = v;
}
Vector3 Rigidbody::angularVelocity() const {
  return world_ ? world_->BodyVelocity(*this, true) : angularVelocity_;
}
void Rigidbody::SetAngularVelocity(Vector3 w) {
  if (world_)
    world_->SetBodyVelocity(*this, w, true);
  else
    angularVelocity_ = w;
}

void Rigidbody::AddForce(Vector3 force, ForceMode mode) {
  // Dropped rather than queued, so a body that turns dynamic later gets no stored-up push.
  if (kinematic()) return;
  switch (mode) {
    case ForceMode::Force:
      pendingForce_ += force;
      break;
    case ForceMode::Acceleration:
      pendingAcceleration_ += force;
      break;
    case ForceMode::Impulse:
    case ForceMode::VelocityChange:
      // Without a world the impulse is turned into velocity here: 10 on a mass of 2 adds 5 m/s.
      // The 0.001 floor prevents a division by zero.
      if (world_)
        world_->ApplyImpulse(*this, force, mode == ForceMode::VelocityChange);
      else
        velocity_ += mode == ForceMode::VelocityChange ? force : force / std::max(mass, 0.001f);
      break;
  }
}

bool Rigidbody::IsSleeping() const {
  return world_ && world_->BodySleeping(*this);
}
void Rigidbody::WakeUp() {
  if (world_) world_->WakeBody(*this);
}

void Rigidbody::OnEnable() {
  if (Scene* s = gameObject().scene()) s->Service<PhysicsWorld>().Register(*this);
}

void Rigidbody::OnDisable() {
  if (world_) world_->Unregister(*this);
}

void Rigidbody::OnTransformParentChanged() {
  // A new parent can change which body carries which colliders, so this only sets a flag and
  // leaves the rebuild to the world.
  if (world_) world_->MarkStructureDirty();
}

}  // namespace sv
