/*
 * Supplies the capsule and its hash for a character mover, and passes Move on to the PhysicsWorld,
 * which does the colliding and, as a friend, can write the flags and velocity.
 */
#include "engine/physics/CharacterController.h"

#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <cstring>

#include "engine/Reflect.h"
#include "engine/physics/PhysicsWorld.h"

namespace sv {

void CharacterController::Reflect(Reflector& r) {
  Super::Reflect(r);
  r.Field("radius", radius);
  r.Field("height", height);
  r.Field("stepOffset", stepOffset);
  r.Field("slopeLimit", slopeLimit);
  r.Field("skinWidth", skinWidth);
}

uint8_t CharacterController::Move(Vector3 motion) {
  PhysicsWorld* w = world();
  return w ? w->MoveCharacter(*this, motion) : static_cast<uint8_t>(kCollidedNone);
}

std::unique_ptr<btCollisionShape> CharacterController::CreateShape(Vector3 scale, bool,
                                                                   std::string* error) const {
  float r = radius * std::max(scale.x, scale.z);
  float h = height * scale.y;
  if (!(r > 0) || !std::isfinite(r) || !std::isfinite(h)) {
    if (error) *error = "its radius " + std::to_string(radius) + " is not a positive number";
    return nullptr;
  }
  // Bullet's capsule height leaves out the caps: radius 0.5 and height 2 give a cylinder of 1. A
  // height below two radii gives a plain sphere.
  return std::make_unique<btCapsuleShape>(r, std::max(0.0f, h - 2 * r));
}

uint64_t CharacterController::ShapeHash() const {
  // Continues the base hash over center, so all three values count.
  uint64_t h = Collider::ShapeHash();
  for (float f : {radius, height}) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    h = (h ^ bits) * 1099511628211ull;
  }
  return h;
}

}  // namespace sv
