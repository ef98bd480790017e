// A body that physics moves: it carries the colliders on its object and below it (down to the next body)
// as one compound shape, falls under gravity, and writes its pose back to its transform after every
// step. A kinematic body is moved by its transform instead and pushes dynamic bodies aside.
//
// The designer fields may be changed at run time; the world picks the changes up before the next step.
// Moving the transform of a dynamic body teleports it (its velocity stays). Adding or removing the
// component, or re-parenting its object, takes effect at the next step or query.
#pragma once

#include <cstdint>

#include "engine/Math.h"
#include "engine/Object.h"

namespace sv {

class PhysicsWorld;
struct PhysicsEntry;

enum class ForceMode : uint8_t {
  Force,           // newtons, spread over the next step
  Acceleration,    // m/s^2, mass ignored
  Impulse,         // newton-seconds, at once
  VelocityChange,  // m/s, at once, mass ignored
};

class Rigidbody : public Component {
  SV_COMPONENT(Rigidbody, Component)
 public:
  float mass = 1.0f;  // kg; values below 0.001 are taken as 0.001
  float drag = 0.0f;  // linear damping per second (0: none); velocity shrinks by 1 / (1 + drag * dt) per step
  float angularDrag = 0.05f;  // the same for spin
  bool useGravity = true;
  bool isKinematic = false;
  bool freezeRotation = false;  // no spin from contacts or torques

  void Reflect(Reflector& r) override;

  // Linear velocity in m/s and angular velocity in radians per second, world space.
  Vector3 velocity() const;
  void SetVelocity(Vector3 v);
  Vector3 angularVelocity() const;
  void SetAngularVelocity(Vector3 w);
  // Forces act during the steps of the next physics phase; impulses and velocity changes at once.
  // Kinematic bodies ignore both.
  void AddForce(Vector3 force, ForceMode mode = ForceMode::Force);
  // A body at rest for a while sleeps until something touches it or it is moved.
  bool IsSleeping() const;
  void WakeUp();

  // A body whose pose comes from elsewhere (another member's copy that the network plays back) is
  // kinematic while it follows, whatever isKinematic says: simulating it would only be overwritten by
  // the next received pose, and the pinning every frame would keep it from ever sleeping. Taken up
  // before the next step, as the designer fields are; when it stops following it is dynamic again
  // (unless isKinematic), at rest.
  void SetFollowsTransform(bool follows) { followsTransform_ = follows; }
  bool followsTransform() const { return followsTransform_; }
  // What physics does with the body: isKinematic, or following its transform.
  bool kinematic() const { return isKinematic || followsTransform_; }

  void OnEnable() override;
  void OnDisable() override;
  void OnTransformParentChanged() override;

 private:
  friend class PhysicsWorld;
  PhysicsWorld* world_ = nullptr;
  PhysicsEntry* entry_ = nullptr;
  uint64_t serial_ = 0;
  bool followsTransform_ = false;
  // Held until the Bullet body exists, and read back when it goes, so a body re-enabled mid-flight or
  // given a velocity right after AddComponent keeps it.
  Vector3 velocity_;
  Vector3 angularVelocity_;
  Vector3 pendingForce_;         // newtons, cleared after each physics phase
  Vector3 pendingAcceleration_;  // m/s^2, cleared after each physics phase
};

}  // namespace sv
