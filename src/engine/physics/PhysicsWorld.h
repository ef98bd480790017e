// One scene's physics on Bullet: colliders, bodies and character movers registered by their components,
// stepped at a fixed rate in the App's physics phase, with trigger and collision callbacks collected
// during the step and delivered after it.
//
// Stepping: the phase hook advances game time in fixed steps of fixedDeltaTime (at most maxSubSteps per
// frame; a longer frame drops the rest, so a stall never snowballs). Before each step the world picks up
// structural changes (components added, removed, enabled, re-parented), designer-field changes and moved
// transforms; after it, dynamic bodies write their pose back to their transforms.
//
// Callbacks run after all steps of the frame, on enabled components of active objects, in a fixed
// order: step by step, trigger exits, then trigger enters, then collision enters, each sorted by the
// colliders' registration order, so the same inputs give the same callbacks on every run. A collider
// that is disabled or removed while inside a trigger gives both sides an exit (if both still exist).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "engine/Event.h"
#include "engine/Ref.h"
#include "engine/Scene.h"
#include "engine/physics/Physics.h"

class btVector3;
class btCollisionObject;

namespace sv {

class Collider;
class Rigidbody;
class CharacterController;
struct PhysicsEntry;

class PhysicsWorld : public SceneService {
 public:
  explicit PhysicsWorld(Scene& scene);
  ~PhysicsWorld() override;
  PhysicsWorld(const PhysicsWorld&) = delete;
  PhysicsWorld& operator=(const PhysicsWorld&) = delete;

  Scene& scene() const { return scene_; }

  // Settings.
  Vector3 gravity() const { return gravity_; }
  void SetGravity(Vector3 g);
  float fixedDeltaTime = 1.0f / 60.0f;  // seconds of game time per step
  int maxSubSteps = 4;

  // Stepping. Advance is what the physics phase calls with the frame's game time; Simulate runs exactly
  // one step of `seconds` (for tests and tools) and, like Advance, delivers the callbacks afterwards.
  void Advance(float deltaTime);
  void Simulate(float seconds);
  void SyncTransforms();

  // Queries (see engine/physics/Physics.h).
  bool Raycast(const Ray& ray, RaycastHit& hit, float maxDistance, uint32_t layerMask,
               QueryTriggers triggers);
  int RaycastAll(const Ray& ray, std::span<RaycastHit> out, float maxDistance, uint32_t layerMask,
                 QueryTriggers triggers);

  // Counts for diagnostics and tests.
  size_t colliderCount() const { return colliders_.size(); }
  size_t bodyCount() const { return bodies_.size(); }
  int64_t stepCount() const { return stepCount_; }

  // ---- called by the components ----
  void Register(Collider& c);
  void Unregister(Collider& c);
  void Register(Rigidbody& b);
  void Unregister(Rigidbody& b);
  void MarkStructureDirty() { structureDirty_ = true; }
  uint8_t MoveCharacter(CharacterController& cc, Vector3 motion);
  Vector3 BodyVelocity(const Rigidbody& b, bool angular) const;
  void SetBodyVelocity(Rigidbody& b, Vector3 v, bool angular);
  void ApplyImpulse(Rigidbody& b, Vector3 impulse, bool velocityChange);
  bool BodySleeping(const Rigidbody& b) const;
  void WakeBody(Rigidbody& b);

 private:
  struct Bullet;
  struct PendingEvent {
    enum Type : uint8_t { TriggerExit, TriggerEnter, CollisionEnter } type;
    Ref<Collider> a, b;  // trigger events: a is the trigger; collisions: the two sides
    uint64_t serialA, serialB;
    Vector3 relativeVelocity;  // a minus b
    Vector3 point, normal;     // normal points from b towards a
  };
  struct TriggerPair {
    Ref<Collider> trigger, other;
    int64_t seenAt;  // step count when last found overlapping
  };
  struct ContactPair {
    int64_t seenAt;
  };

  void Step(float seconds);
  void Flush(bool checkShapes = true);
  void SyncTransforms(bool checkShapes);
  void RebuildStructure();
  void SyncEntry(PhysicsEntry& e, bool checkShapes);
  void CheckShapes(PhysicsEntry& e);
  void SyncPose(PhysicsEntry& e, Vector3 pos, Quaternion rot, Vector3 scale);
  void SyncForQuery();
  void DetachAll();
  std::unique_ptr<PhysicsEntry> MakeSingle(Collider& c);
  std::unique_ptr<PhysicsEntry> MakeBody(Rigidbody& b, const std::vector<Collider*>& colliders);
  void AddToWorld(PhysicsEntry& e);
  void RemoveFromWorld(PhysicsEntry& e);
  void DestroyEntry(PhysicsEntry* e);
  void ApplyBodySettings(PhysicsEntry& e);
  bool NeedsSimulation() const;
  btVector3 Solve(const CharacterController& cc, PhysicsEntry& e, btVector3 p, Vector3 motion, float skin,
                  float minWalkableY, uint8_t& flags, btVector3& lo, btVector3& hi);
  bool MoveStillHolds(const PhysicsEntry& e, int slot);
  int CollectNear(const btVector3& lo, const btVector3& hi, const btCollisionObject* self,
                  const btCollisionObject** out, int capacity);
  void WriteBack();
  void DetectContacts();
  void DetectTriggers();
  void DropPairsOf(Collider& c);
  // Queues an exit for every trigger pair that `ends` picks, and forgets the pair.
  template <class Pred>
  void EndTriggerPairsIf(Pred&& ends);
  void DeliverEvents();
  void LogShapeError(Collider& c, const std::string& why);
  Collider* ColliderOf(const PhysicsEntry& e, int childIndex) const;

  Scene& scene_;
  std::unique_ptr<Bullet> bt_;
  Vector3 gravity_{0, -9.81f, 0};
  ListenerHandle hook_;
  double accumulator_ = 0;
  int64_t stepCount_ = 0;
  uint64_t nextSerial_ = 0;
  bool structureDirty_ = false;
  uint64_t ridesVersion_ = ~uint64_t{0};  // the App's structureVersion() when the triggers' bodies were found
  uint64_t structureCount_ = 0;           // collision objects added or removed, ever
  uint64_t worldVersion_ = 0;    // moves whenever anything in the Bullet world may have moved or changed
  int64_t querySyncFrame_ = -1;  // frame index of the last query-time sync; -1 after a step

  std::vector<Collider*> colliders_;  // registration order
  std::vector<Rigidbody*> bodies_;    // registration order
  std::vector<std::unique_ptr<PhysicsEntry>> entries_;

  std::map<std::pair<uint64_t, uint64_t>, TriggerPair> triggerPairs_;  // (trigger serial, other serial)
  std::map<std::pair<uint64_t, uint64_t>, ContactPair>
      contactPairs_;  // (entry serial, entry serial), low first
  std::vector<PendingEvent> events_;
  std::vector<std::pair<const PhysicsEntry*, int>> triggerScratch_;  // reused by every trigger's probe
  size_t batchStart_ = 0;  // first event of the step being detected, for sorting
  bool delivering_ = false;
};

}  // namespace sv
