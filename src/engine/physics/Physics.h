// Scene queries and the records that physics callbacks and queries hand out: rays, ray hits and
// collisions, plus the layer constants that masks are built from.
//
// Every query works on one scene's PhysicsWorld (engine/physics/PhysicsWorld.h) and sees collider poses
// as of the last synchronisation: the one before each physics step and the one that the first query of
// every frame makes. Code that moves an object and queries in the same frame calls SyncTransforms first.
//
// Hit and collision records are transient: their pointers are valid during the frame that produced them;
// keep a Ref to hold on to an object or component.
#pragma once

#include <cstdint>
#include <limits>
#include <span>

#include "engine/Math.h"

namespace sv {

class App;
class Scene;
class GameObject;
class Collider;
class Rigidbody;
class Transform;

struct Ray {
  Vector3 origin;
  Vector3 direction;  // unit length when made by a camera; queries normalise it themselves
  Vector3 GetPoint(float distance) const { return origin + direction.Normalized() * distance; }
};

struct RaycastHit {
  Collider* collider = nullptr;
  Vector3 point;       // world space
  Vector3 normal;      // surface normal at the point, unit length
  float distance = 0;  // from the ray's origin, world units
  GameObject* gameObject() const;
  Transform* transform() const;
  Rigidbody* rigidbody() const;  // the body the collider belongs to, null for static geometry
};

// What a component's OnCollisionEnter receives. "This" is the object whose component is called.
struct Collision {
  Collider* collider = nullptr;      // the other collider
  GameObject* gameObject = nullptr;  // the other collider's object
  Rigidbody* rigidbody = nullptr;    // the other body; null when the other side is static geometry
  Collider* thisCollider = nullptr;  // this side's collider
  // This side's velocity minus the other's at the contact point, in m/s, as the step that brought the
  // two together began (before the solver took the impact away).
  Vector3 relativeVelocity;
  Vector3 point;   // world-space contact point
  Vector3 normal;  // unit contact normal, pointing from the other collider towards this one
};

enum class QueryTriggers : uint8_t { Ignore, Collide };

namespace Physics {

// Layers are the GameObject's layer, 0..31; a mask has bit (1 << layer) set for every layer it takes in.
inline constexpr int kDefaultLayer = 0;
inline constexpr int kIgnoreRaycastLayer = 2;
inline constexpr uint32_t kAllLayers = 0xffffffffu;
inline constexpr uint32_t kDefaultRaycastLayers = ~(1u << kIgnoreRaycastLayer);
inline constexpr float kInfinity = std::numeric_limits<float>::infinity();

// The nearest collider along the ray within maxDistance whose layer is in layerMask. Trigger volumes
// are ignored unless asked for, so a ray reaches what stands behind a trigger zone. A zero direction, a
// negative or NaN distance hits nothing.
bool Raycast(Scene& scene, const Ray& ray, RaycastHit& hit, float maxDistance = kInfinity,
             uint32_t layerMask = kDefaultRaycastLayers, QueryTriggers triggers = QueryTriggers::Ignore);
bool Raycast(Scene& scene, Vector3 origin, Vector3 direction, RaycastHit& hit, float maxDistance = kInfinity,
             uint32_t layerMask = kDefaultRaycastLayers, QueryTriggers triggers = QueryTriggers::Ignore);
// The same on the App's loaded scene.
bool Raycast(App& app, const Ray& ray, RaycastHit& hit, float maxDistance = kInfinity,
             uint32_t layerMask = kDefaultRaycastLayers, QueryTriggers triggers = QueryTriggers::Ignore);
bool Raycast(App& app, Vector3 origin, Vector3 direction, RaycastHit& hit, float maxDistance = kInfinity,
             uint32_t layerMask = kDefaultRaycastLayers, QueryTriggers triggers = QueryTriggers::Ignore);

// Every hit along the ray, nearest first, written into `out`; returns how many were written. When more
// colliders are hit than `out` holds, the nearest ones are kept.
int RaycastAll(Scene& scene, const Ray& ray, std::span<RaycastHit> out, float maxDistance = kInfinity,
               uint32_t layerMask = kDefaultRaycastLayers, QueryTriggers triggers = QueryTriggers::Ignore);

// Pushes every collider's and kinematic body's present transform to the physics scene now.
void SyncTransforms(Scene& scene);
void SyncTransforms(App& app);

// The loaded scene's gravity, (0, -9.81, 0) unless changed, in m/s^2.
Vector3 Gravity(App& app);

}  // namespace Physics

}  // namespace sv
