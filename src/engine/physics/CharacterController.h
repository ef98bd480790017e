// The character mover: an upright capsule moved by Move(displacement), which collides and slides along
// whatever blocks it, climbs steps up to stepOffset and walks slopes up to slopeLimit. It is itself a
// collider, so rays, triggers and dynamic bodies see it, but physics never moves it: only Move and its
// transform do (a cinematic may set the transform directly; the next Move starts from there).
#pragma once

#include <cstdint>

#include "engine/physics/Collider.h"

namespace sv {

enum CollisionFlags : uint8_t {
  kCollidedNone = 0,
  kCollidedSides = 1,
  kCollidedAbove = 2,
  kCollidedBelow = 4,
};

class CharacterController : public Collider {
  SV_COMPONENT(CharacterController, Collider)
 public:
  float radius = 0.5f;
  float height = 2.0f;       // end to end, caps included
  float stepOffset = 0.3f;   // highest ledge climbed without a jump, world units
  float slopeLimit = 45.0f;  // steepest walkable slope, degrees
  float skinWidth = 0.02f;   // gap kept to surfaces, world units

  void Reflect(Reflector& r) override;

  // Moves by `motion` (world units) as far as the level allows and returns what was touched on the way.
  // A disabled controller does not move and returns kCollidedNone.
  uint8_t Move(Vector3 motion);
  // Whether the last Move touched ground below.
  bool isGrounded() const { return (flags_ & kCollidedBelow) != 0; }
  uint8_t collisionFlags() const { return flags_; }
  // The last Move's displacement over the frame's duration, m/s.
  Vector3 velocity() const { return velocity_; }

  std::unique_ptr<btCollisionShape> CreateShape(Vector3 scale, bool convex,
                                                std::string* error) const override;
  uint64_t ShapeHash() const override;

 protected:
  Bounds LocalBounds() const override { return {center, {2 * radius, height, 2 * radius}}; }

 private:
  friend class PhysicsWorld;
  uint8_t flags_ = kCollidedNone;
  Vector3 velocity_;
};

}  // namespace sv
