/*
 * Routes scene queries to the PhysicsWorld found through the scene's services, and resolves a
 * hit's object, transform and body from its collider. The Raycast overloads all end in the one
 * taking a Scene and a Ray.
 */
#include "engine/physics/Physics.h"

#include "engine/App.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorld.h"

namespace sv {

GameObject* RaycastHit::gameObject() const {
  return collider ? &collider->gameObject() : nullptr;
}
Transform* RaycastHit::transform() const {
  return collider ? &collider->transform() : nullptr;
}
// Null for a static collider as well as for an empty record, so test collider to tell them apart.
Rigidbody* RaycastHit::rigidbody() const {
  return collider ? collider->attachedRigidbody() : nullptr;
}

namespace Physics {

bool Raycast(Scene& scene, const Ray& ray, RaycastHit& hit, float maxDistance, uint32_t layerMask,
             QueryTriggers triggers) {
  // A scene without a single collider has no world yet, and needs none to answer.
  PhysicsWorld* w = scene.FindService<PhysicsWorld>();
  // On a miss hit keeps its earlier contents, so callers must go by the result.
  return w && w->Raycast(ray, hit, maxDistance, layerMask, triggers);
}
bool Raycast(Scene& scene, Vector3 origin, Vector3 direction, RaycastHit& hit, float maxDistance,
             uint32_t layerMask, QueryTriggers triggers) {
  return Raycast(scene, Ray{origin, direction}, hit, maxDistance, layerMask, triggers);
}
bool Raycast(App& app, const Ray& ray, RaycastHit& hit, float maxDistance, uint32_t layerMask,
             QueryTriggers triggers) {
  return Raycast(app.scene(), ray, hit, maxDistance, layerMask, triggers);
}
bool Raycast(App& app, Vector3 origin, Vector3 direction, RaycastHit& hit, float maxDistance,
             uint32_t layerMask, QueryTriggers triggers) {
  return Raycast(app.scene(), Ray{origin, direction}, hit, maxDistance, layerMask, triggers);
}

int RaycastAll(Scene& scene, const Ray& ray, std::span<RaycastHit> out, float maxDistance, uint32_t layerMask,
               QueryTriggers triggers) {
  PhysicsWorld* w = scene.FindService<PhysicsWorld>();
  // Elements of out past the returned count are left untouched.
  return w ? w->RaycastAll(ray, out, maxDistance, layerMask, triggers) : 0;
}

void SyncTransforms(Scene& scene) {
  // Also picks up edited collider sizes, which the automatic sync before a query leaves to the
  // next step.
  if (PhysicsWorld* w = scene.FindService<PhysicsWorld>()) w->SyncTransforms();
}
void SyncTransforms(App& app) {
  SyncTransforms(app.scene());
}

Vector3 Gravity(App& app) {
  PhysicsWorld* w = app.scene().FindService<PhysicsWorld>();
  // Must match a new world's gravity, or the answer would jump once one exists.
  return w ? w->gravity() : Vector3{0, -9.81f, 0};
}

}  // namespace Physics
}  // namespace sv
