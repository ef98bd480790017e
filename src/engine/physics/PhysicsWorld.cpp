#include "engine/physics/PhysicsWorld.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <typeinfo>

#include "engine/App.h"
#include "engine/physics/CharacterController.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"

namespace sv {

namespace {

// Broadphase groups. Static geometry, kinematic bodies and character movers only pair with dynamic
// bodies (the character mover does its own sweeps); triggers pair with nothing and find their overlaps
// with contact tests, which are exact and do not lag a step behind.
constexpr int kGroupStatic = 1 << 0;
constexpr int kGroupDynamic = 1 << 1;
constexpr int kGroupKinematic = 1 << 2;
constexpr int kGroupCharacter = 1 << 3;
constexpr int kGroupTrigger = 1 << 4;
constexpr int kSolidGroups = kGroupStatic | kGroupDynamic | kGroupKinematic | kGroupCharacter;
constexpr int kMovingGroups = kGroupDynamic | kGroupKinematic | kGroupCharacter;

// A contact closer than this starts a collision; once started it lasts while Bullet keeps the contact,
// so resting bodies do not report a new collision every time their contact jitters.
constexpr float kContactEnterDistance = 0.01f;
constexpr float kMaxRayDistance = 1.0e6f;

btVector3 ToBt(Vector3 v) {
  return {v.x, v.y, v.z};
}
Vector3 FromBt(const btVector3& v) {
  return {v.x(), v.y(), v.z()};
}
btQuaternion ToBt(Quaternion q) {
  return {q.x, q.y, q.z, q.w};
}
Quaternion FromBt(const btQuaternion& q) {
  return {q.x(), q.y(), q.z(), q.w()};
}
Vector3 Abs(Vector3 v) {
  return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)};
}
bool Finite(Vector3 v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

uint32_t LayerBit(int layer) {
  return layer >= 0 && layer < 32 ? 1u << layer : 0u;
}

// Bullet damps by (1 - d)^dt per step; the designer's drag means 1 / (1 + drag * dt) per step.
float DragToDamping(float drag, float dt) {
  if (!(drag > 0) || !(dt > 0)) return 0;
  return Mathf::Clamp(1.0f - std::pow(1.0f + drag * dt, -1.0f / dt), 0.0f, 1.0f);
}

// The nearest enabled body on the object or above it.
Rigidbody* OwnerBody(const GameObject& o) {
  for (const GameObject* g = &o; g; g = g->parent())
    for (auto& comp : g->components())
      if (auto* b = dynamic_cast<Rigidbody*>(comp.get()); b && !b->IsDestroyed() && b->isActiveAndEnabled())
        return b;
  return nullptr;
}

}  // namespace

// One Bullet collision object and what it stands for: a single static collider, trigger or character
// mover, or a body with the compound of its colliders.
struct PhysicsEntry {
  enum class Kind : uint8_t { Static, Trigger, Body, Character };
  Kind kind = Kind::Static;
  uint64_t serial = 0;
  std::vector<std::unique_ptr<btCollisionShape>> children;  // compound children of a body
  std::unique_ptr<btCollisionShape> shape;
  std::unique_ptr<btCollisionObject> object;  // a btRigidBody for bodies; goes before its shapes
  std::vector<Collider*> colliders;           // compound child order for bodies; one otherwise
  std::vector<uint64_t> shapeHashes;          // per collider, to notice edited fields
  // Most of a house is single boxes: their two fields are compared as they are, which is cheaper than
  // the digest, in the check that runs for every collider every step.
  const BoxCollider* box = nullptr;
  Vector3 boxCenter, boxSize;
  // Bodies: the same for each of their colliders that is a box (box null for the others), beside
  // shapeHashes.
  struct ChildBox {
    const BoxCollider* box = nullptr;
    Vector3 center, size;
  };
  std::vector<ChildBox> childBoxes;
  Rigidbody* body = nullptr;
  // Triggers: the body it rides on (attachedRigidbody) as of ridesVersion_.
  Ref<Rigidbody> ridesOn;
  GameObject* source = nullptr;  // whose transform places the object
  Vector3 position;              // last pose read from or written to the source's transform
  Quaternion rotation;
  Vector3 scale;
  uint64_t transformVersion = ~uint64_t{0};  // the source transform's worldVersion() at the last read
  bool inWorld = false;
  int group = 0;
  int mask = 0;
  // The body settings in force, compared with the component's fields before each step.
  float mass = 0, drag = 0, angularDrag = 0;
  bool kinematic = false, gravity = true, freezeRotation = false;
  // Kinematic bodies: last saved with zero velocities at the pose they still hold, so a skipped step
  // needs no save. Moving the body or changing its settings clears it.
  bool kinematicSettled = false;
  Vector3 preLinear, preAngular;  // dynamic bodies: velocity as the step began
  // Character movers: a centre known to touch nothing at the world version beside it, so that a mover
  // standing still in a still world skips its push-out checks.
  btVector3 clearAt{0, 0, 0};
  uint64_t clearVersion = ~uint64_t{0};
  // The world version at which this entry's collision object last moved (or was added).
  uint64_t changedAt = 0;
  btTransform simPose = btTransform::getIdentity();  // dynamic bodies: the pose after the last step
  // Character movers: the last moves, by where they started and what they asked. A player's controller
  // asks the same of a mover standing still frame after frame.
  struct Move {
    uint64_t version = ~uint64_t{0};  // the world version the move was made in (after its own change)
    btVector3 from{0, 0, 0}, to{0, 0, 0};
    Vector3 motion;
    float skin = 0, stepOffset = 0, minWalkableY = 0;
    uint8_t flags = 0;
    // Where its probes looked, what stood there (sorted) and the world's membership count then: the
    // move holds while none of that changed, whatever moves elsewhere.
    btVector3 lo{0, 0, 0}, hi{0, 0, 0};
    uint64_t structure = ~uint64_t{0};
    static constexpr int kMaxNear = 16;
    const btCollisionObject* near[kMaxNear] = {};
    int nearCount = -1;  // -1: too much stood there to keep
  };
  Move moves[2];
  uint8_t nextMove = 0;

  btRigidBody* rigid() const {
    return kind == Kind::Body ? static_cast<btRigidBody*>(object.get()) : nullptr;
  }
  bool dynamic() const { return kind == Kind::Body && !kinematic; }
};

namespace {

// Whether a single box's shaping fields differ from those it was built with, bit for bit as the digest
// compares.
inline bool BoxChanged(const PhysicsEntry& e) {
  const BoxCollider& b = *e.box;
  return !SameBits(b.center, e.boxCenter) || !SameBits(b.size, e.boxSize) ||
         b.isTrigger != (e.kind == PhysicsEntry::Kind::Trigger);
}

}  // namespace

struct PhysicsWorld::Bullet {
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher;
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world;
  Bullet() : dispatcher(&config), world(&dispatcher, &broadphase, &solver, &config) {
    // Static geometry moves only when we move it, and then we refresh its box ourselves.
    world.setForceUpdateAllAabbs(false);
  }
};

namespace {

PhysicsEntry* EntryOf(const btCollisionObject* o) {
  return o ? static_cast<PhysicsEntry*>(o->getUserPointer()) : nullptr;
}

struct RayFilter {
  uint32_t layerMask;
  bool hitTriggers;
  bool Accepts(const PhysicsEntry* e) const {
    if (!e || e->colliders.empty()) return false;
    if (e->kind == PhysicsEntry::Kind::Trigger && !hitTriggers) return false;
    // A body's children may sit on several layers; those are checked hit by hit.
    if (e->colliders.size() == 1 && !(layerMask & LayerBit(e->colliders[0]->layer()))) return false;
    return true;
  }
};

int ChildIndex(const PhysicsEntry* e, const btCollisionWorld::LocalShapeInfo* info) {
  if (e->kind == PhysicsEntry::Kind::Body && info) return info->m_triangleIndex;
  return 0;
}

Collider* ChildCollider(const PhysicsEntry* e, int index) {
  if (e->colliders.empty()) return nullptr;
  if (e->colliders.size() == 1) return e->colliders[0];
  if (index >= 0 && index < static_cast<int>(e->colliders.size()))
    return e->colliders[static_cast<size_t>(index)];
  return e->colliders[0];
}

struct ClosestRay : btCollisionWorld::RayResultCallback {
  RayFilter filter;
  Collider* collider = nullptr;
  btVector3 normal{0, 1, 0};
  explicit ClosestRay(RayFilter f) : filter(f) {}
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    return filter.Accepts(EntryOf(static_cast<const btCollisionObject*>(proxy->m_clientObject)));
  }
  btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
    const PhysicsEntry* e = EntryOf(r.m_collisionObject);
    Collider* c = ChildCollider(e, ChildIndex(e, r.m_localShapeInfo));
    if (!c || !(filter.layerMask & LayerBit(c->layer())) || r.m_hitFraction > m_closestHitFraction)
      return m_closestHitFraction;
    m_closestHitFraction = r.m_hitFraction;
    m_collisionObject = r.m_collisionObject;
    collider = c;
    normal = normalInWorldSpace ? r.m_hitNormalLocal
                                : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
    return r.m_hitFraction;
  }
};

struct AllRays : btCollisionWorld::RayResultCallback {
  RayFilter filter;
  std::span<RaycastHit> out;
  std::span<float> fractions;  // parallel to out
  int count = 0;
  btVector3 from, to;
  AllRays(RayFilter f, std::span<RaycastHit> o, std::span<float> fr, btVector3 a, btVector3 b)
      : filter(f), out(o), fractions(fr), from(a), to(b) {}
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    return filter.Accepts(EntryOf(static_cast<const btCollisionObject*>(proxy->m_clientObject)));
  }
  btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
    const PhysicsEntry* e = EntryOf(r.m_collisionObject);
    Collider* c = ChildCollider(e, ChildIndex(e, r.m_localShapeInfo));
    if (!c || !(filter.layerMask & LayerBit(c->layer())) || out.empty()) return m_closestHitFraction;
    m_collisionObject = r.m_collisionObject;
    // Keep the nearest hits, sorted; when full the farthest goes.
    int n = count;
    if (n == static_cast<int>(out.size())) {
      if (r.m_hitFraction >= fractions[static_cast<size_t>(n - 1)]) return m_closestHitFraction;
      --n;
    }
    int at = n;
    while (at > 0 && fractions[static_cast<size_t>(at - 1)] > r.m_hitFraction) {
      out[static_cast<size_t>(at)] = out[static_cast<size_t>(at - 1)];
      fractions[static_cast<size_t>(at)] = fractions[static_cast<size_t>(at - 1)];
      --at;
    }
    btVector3 nrm = normalInWorldSpace
                        ? r.m_hitNormalLocal
                        : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
    RaycastHit& h = out[static_cast<size_t>(at)];
    h.collider = c;
    h.point = FromBt(from.lerp(to, r.m_hitFraction));
    h.normal = FromBt(nrm.normalized());
    h.distance = (to - from).length() * r.m_hitFraction;
    fractions[static_cast<size_t>(at)] = r.m_hitFraction;
    count = n + 1;
    return m_closestHitFraction;  // keep going: every hit is wanted
  }
};

// The ray walk through the broadphase. Boxes and spheres, which most level geometry is, are met with
// an exact slab or quadratic test; Bullet's general convex cast, an iterative GJK, is several times
// slower and is kept for every other shape. Like Bullet's casts, a ray that starts inside a box or
// sphere does not hit it.
struct RayWalk : btBroadphaseRayCallback {
  btVector3 from, to;
  btTransform fromT, toT;
  btCollisionWorld::RayResultCallback& cb;
  RayWalk(btVector3 a, btVector3 b, btCollisionWorld::RayResultCallback& c) : from(a), to(b), cb(c) {
    fromT.setIdentity();
    fromT.setOrigin(a);
    toT.setIdentity();
    toT.setOrigin(b);
    btVector3 dir = (b - a).normalized();
    for (int i = 0; i < 3; ++i) {
      m_rayDirectionInverse[i] = dir[i] == 0 ? btScalar(BT_LARGE_FLOAT) : btScalar(1) / dir[i];
      m_signs[i] = m_rayDirectionInverse[i] < 0;
    }
    m_lambda_max = dir.dot(b - a);
  }
  bool process(const btBroadphaseProxy* proxy) override {
    if (cb.m_closestHitFraction == 0) return false;
    auto* obj = static_cast<btCollisionObject*>(proxy->m_clientObject);
    if (!cb.needsCollision(obj->getBroadphaseHandle())) return true;
    const btCollisionShape* shape = obj->getCollisionShape();
    btScalar fraction;
    btVector3 normal;
    switch (shape->getShapeType()) {
      case BOX_SHAPE_PROXYTYPE:
        if (HitBox(*obj, static_cast<const btBoxShape&>(*shape), fraction, normal))
          Report(obj, fraction, normal);
        break;
      case SPHERE_SHAPE_PROXYTYPE:
        if (HitSphere(*obj, static_cast<const btSphereShape&>(*shape), fraction, normal))
          Report(obj, fraction, normal);
        break;
      default:
        btCollisionWorld::rayTestSingle(fromT, toT, obj, shape, obj->getWorldTransform(), cb);
    }
    return true;
  }
  void Report(btCollisionObject* obj, btScalar fraction, const btVector3& normal) {
    if (fraction > cb.m_closestHitFraction) return;
    btCollisionWorld::LocalRayResult r(obj, nullptr, normal, fraction);
    cb.addSingleResult(r, true);
  }
  bool HitBox(const btCollisionObject& obj, const btBoxShape& box, btScalar& fraction,
              btVector3& normal) const {
    const btTransform& t = obj.getWorldTransform();
    btVector3 o = t.invXform(from), d = t.getBasis().transpose() * (to - from);
    btVector3 h = box.getHalfExtentsWithMargin();
    btScalar tNear = -BT_LARGE_FLOAT, tFar = BT_LARGE_FLOAT;
    int axis = -1;
    btScalar side = 0;
    for (int i = 0; i < 3; ++i) {
      if (std::fabs(d[i]) < 1e-12f) {
        if (o[i] < -h[i] || o[i] > h[i]) return false;
        continue;
      }
      btScalar t1 = (-h[i] - o[i]) / d[i], t2 = (h[i] - o[i]) / d[i], s = -1;
      if (t1 > t2) {
        std::swap(t1, t2);
        s = 1;
      }
      if (t1 > tNear) {
        tNear = t1;
        axis = i;
        side = s;
      }
      tFar = std::min(tFar, t2);
      if (tNear > tFar) return false;
    }
    if (axis < 0 || tNear < 0 || tNear > 1) return false;
    btVector3 local(0, 0, 0);
    local[axis] = side;
    fraction = tNear;
    normal = t.getBasis() * local;
    return true;
  }
  bool HitSphere(const btCollisionObject& obj, const btSphereShape& sphere, btScalar& fraction,
                 btVector3& normal) const {
    btVector3 c = obj.getWorldTransform().getOrigin(), d = to - from, m = from - c;
    btScalar r = sphere.getRadius(), a = d.dot(d), b = m.dot(d), k = m.dot(m) - r * r;
    if (k <= 0 || a <= 0) return false;  // starts inside
    btScalar disc = b * b - a * k;
    if (disc < 0) return false;
    btScalar t = (-b - std::sqrt(disc)) / a;
    if (t < 0 || t > 1) return false;
    fraction = t;
    normal = (m + d * t).normalized();
    return true;
  }
};

// Overlaps of one trigger with colliders that may enter it.
struct TriggerProbe : btCollisionWorld::ContactResultCallback {
  const btCollisionObject* self;
  int groups;
  std::vector<std::pair<const PhysicsEntry*, int>>& found;
  TriggerProbe(const btCollisionObject* s, int g, std::vector<std::pair<const PhysicsEntry*, int>>& out)
      : self(s), groups(g), found(out) {
    found.clear();
  }
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    return proxy->m_clientObject != self && (proxy->m_collisionFilterGroup & groups) != 0;
  }
  btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int,
                           const btCollisionObjectWrapper* w1, int, int) override {
    if (cp.getDistance() > 0) return 0;
    const btCollisionObjectWrapper* other = w0->getCollisionObject() == self ? w1 : w0;
    found.emplace_back(EntryOf(other->getCollisionObject()), other->m_index);
    return 0;
  }
};

// The character mover's sweep: the nearest surface that the motion runs into.
struct SweepProbe : btCollisionWorld::ConvexResultCallback {
  const btCollisionObject* self;
  btVector3 dir;
  btVector3 normal{0, 1, 0};
  btVector3 point{0, 0, 0};
  SweepProbe(const btCollisionObject* s, btVector3 d) : self(s), dir(d) {}
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    return proxy->m_clientObject != self && (proxy->m_collisionFilterGroup & kSolidGroups) != 0;
  }
  btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorldSpace) override {
    btVector3 n = normalInWorldSpace
                      ? r.m_hitNormalLocal
                      : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
    if (n.length2() < 1e-12f) return m_closestHitFraction;
    n.normalize();
    // Surfaces that the motion runs along or away from do not stop it (a floor under a walk).
    if (n.dot(dir) > -1e-3f || r.m_hitFraction >= m_closestHitFraction) return m_closestHitFraction;
    m_closestHitFraction = r.m_hitFraction;
    normal = n;
    point = normalInWorldSpace ? r.m_hitPointLocal
                               : r.m_hitCollisionObject->getWorldTransform() * r.m_hitPointLocal;
    return r.m_hitFraction;
  }
};

struct PenetrationProbe : btCollisionWorld::ContactResultCallback {
  const btCollisionObject* self;
  btVector3 push{0, 0, 0};
  btScalar deepest = 0;
  explicit PenetrationProbe(const btCollisionObject* s) : self(s) {}
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    return proxy->m_clientObject != self && (proxy->m_collisionFilterGroup & kSolidGroups) != 0;
  }
  btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int,
                           const btCollisionObjectWrapper*, int, int) override {
    btScalar d = cp.getDistance();
    if (d >= -1e-4f || d >= deepest) return 0;
    deepest = d;
    btVector3 n = w0->getCollisionObject() == self ? cp.m_normalWorldOnB : -cp.m_normalWorldOnB;
    push = n * -d;
    return 0;
  }
};

}  // namespace

// ---- life ----

PhysicsWorld::PhysicsWorld(Scene& scene) : scene_(scene), bt_(std::make_unique<Bullet>()) {
  bt_->world.setGravity(ToBt(gravity_));
  hook_ = scene_.app().AddPhaseHook(FramePhase::Physics, [this] { Advance(scene_.app().time().deltaTime); });
}

PhysicsWorld::~PhysicsWorld() {
  scene_.app().RemovePhaseHook(FramePhase::Physics, hook_);
  // What is still registered lives in another scene now (kept across a scene change): it moves to that
  // scene's world instead of pointing at this one.
  std::vector<Ref<Collider>> colliders(colliders_.begin(), colliders_.end());
  std::vector<Ref<Rigidbody>> bodies(bodies_.begin(), bodies_.end());
  DetachAll();
  for (auto& b : bodies)
    if (Rigidbody* r = b.Get(); r && r->gameObject().scene() && r->gameObject().scene() != &scene_)
      r->gameObject().scene()->Service<PhysicsWorld>().Register(*r);
  for (auto& c : colliders)
    if (Collider* r = c.Get(); r && r->gameObject().scene() && r->gameObject().scene() != &scene_)
      r->gameObject().scene()->Service<PhysicsWorld>().Register(*r);
}

void PhysicsWorld::DetachAll() {
  while (!entries_.empty()) DestroyEntry(entries_.back().get());
  for (Collider* c : colliders_) {
    c->world_ = nullptr;
    c->entry_ = nullptr;
  }
  for (Rigidbody* b : bodies_) {
    b->world_ = nullptr;
    b->entry_ = nullptr;
  }
  colliders_.clear();
  bodies_.clear();
  triggerPairs_.clear();
  contactPairs_.clear();
  events_.clear();
}

void PhysicsWorld::SetGravity(Vector3 g) {
  gravity_ = g;
  bt_->world.setGravity(ToBt(g));
  for (auto& e : entries_)
    if (e->dynamic() && !e->gravity) e->rigid()->setGravity(btVector3(0, 0, 0));
}

// ---- membership ----

void PhysicsWorld::Register(Collider& c) {
  if (c.world_ == this) return;
  c.world_ = this;
  c.entry_ = nullptr;
  c.childIndex_ = -1;
  c.serial_ = ++nextSerial_;
  c.shapeFailed_ = false;
  colliders_.push_back(&c);
  structureDirty_ = true;
}

void PhysicsWorld::Unregister(Collider& c) {
  if (c.world_ != this) return;
  DropPairsOf(c);
  if (c.entry_) DestroyEntry(c.entry_);
  std::erase(colliders_, &c);
  c.world_ = nullptr;
  c.entry_ = nullptr;
  structureDirty_ = true;
}

void PhysicsWorld::Register(Rigidbody& b) {
  if (b.world_ == this) return;
  b.world_ = this;
  b.entry_ = nullptr;
  b.serial_ = ++nextSerial_;
  bodies_.push_back(&b);
  structureDirty_ = true;
}

void PhysicsWorld::Unregister(Rigidbody& b) {
  if (b.world_ != this) return;
  if (b.entry_) DestroyEntry(b.entry_);
  std::erase(bodies_, &b);
  b.world_ = nullptr;
  b.entry_ = nullptr;
  structureDirty_ = true;
}

template <class Pred>
void PhysicsWorld::EndTriggerPairsIf(Pred&& ends) {
  for (auto it = triggerPairs_.begin(); it != triggerPairs_.end();) {
    if (ends(*it)) {
      events_.push_back({PendingEvent::TriggerExit,
                         it->second.trigger,
                         it->second.other,
                         it->first.first,
                         it->first.second,
                         {},
                         {},
                         {}});
      it = triggerPairs_.erase(it);
    } else {
      ++it;
    }
  }
}

void PhysicsWorld::DropPairsOf(Collider& c) {
  EndTriggerPairsIf(
      [&](const auto& pair) { return pair.first.first == c.serial_ || pair.first.second == c.serial_; });
}

void PhysicsWorld::DestroyEntry(PhysicsEntry* e) {
  if (Rigidbody* b = e->body) {
    // A body that is rebuilt or switched off keeps its motion for when it comes back.
    if (e->dynamic()) {
      b->velocity_ = FromBt(e->rigid()->getLinearVelocity());
      b->angularVelocity_ = FromBt(e->rigid()->getAngularVelocity());
    }
    if (b->entry_ == e) b->entry_ = nullptr;
  }
  for (Collider* c : e->colliders)
    if (c->entry_ == e) {
      c->entry_ = nullptr;
      c->childIndex_ = -1;
    }
  if (e->inWorld) RemoveFromWorld(*e);
  for (auto it = contactPairs_.begin(); it != contactPairs_.end();)
    it = (it->first.first == e->serial || it->first.second == e->serial) ? contactPairs_.erase(it)
                                                                         : std::next(it);
  auto it = std::find_if(entries_.begin(), entries_.end(), [&](auto& p) { return p.get() == e; });
  if (it != entries_.end()) entries_.erase(it);
}

void PhysicsWorld::AddToWorld(PhysicsEntry& e) {
  if (e.kind == PhysicsEntry::Kind::Body) {
    bt_->world.addRigidBody(e.rigid(), e.group, e.mask);
    if (!e.gravity || e.kinematic) e.rigid()->setGravity(btVector3(0, 0, 0));
  } else {
    bt_->world.addCollisionObject(e.object.get(), e.group, e.mask);
    // Fixed geometry gets one bounds update here (adding gives a box without the contact margin that
    // the update adds) and from then on only when moved (SyncPose): asleep, Bullet's per-step bounds
    // pass skips it. Sleeping does not hide it from pairs, which need one awake side, and a body moving
    // near it is awake. Triggers stay awake: their boxes' place in the broadphase tree orders the pairs
    // that bodies make, and with them the solver's order.
    if (e.kind == PhysicsEntry::Kind::Static) {
      bt_->world.updateSingleAabb(e.object.get());
      e.object->setActivationState(ISLAND_SLEEPING);
    }
  }
  e.inWorld = true;
  ++worldVersion_;
  ++structureCount_;
  e.changedAt = worldVersion_;
}

void PhysicsWorld::RemoveFromWorld(PhysicsEntry& e) {
  if (e.kind == PhysicsEntry::Kind::Body)
    bt_->world.removeRigidBody(e.rigid());
  else
    bt_->world.removeCollisionObject(e.object.get());
  e.inWorld = false;
  ++worldVersion_;
  ++structureCount_;
}

void PhysicsWorld::LogShapeError(Collider& c, const std::string& why) {
  c.shapeFailed_ = true;
  scene_.app().log().Error(std::string(c.TypeName()) + " on \"" + c.gameObject().name() + "\": " + why +
                           "; it will not collide");
}

// ---- structure ----

std::unique_ptr<PhysicsEntry> PhysicsWorld::MakeSingle(Collider& c) {
  auto e = std::make_unique<PhysicsEntry>();
  bool character = dynamic_cast<CharacterController*>(&c) != nullptr;
  e->kind = character     ? PhysicsEntry::Kind::Character
            : c.isTrigger ? PhysicsEntry::Kind::Trigger
                          : PhysicsEntry::Kind::Static;
  e->serial = c.serial_;
  e->colliders = {&c};
  e->shapeHashes = {c.ShapeHash()};
  if (typeid(c) == typeid(BoxCollider)) {
    e->box = static_cast<const BoxCollider*>(&c);
    e->boxCenter = e->box->center;
    e->boxSize = e->box->size;
  }
  e->source = &c.gameObject();
  Transform& t = c.transform();
  e->position = t.position();
  e->rotation = t.rotation();
  e->scale = t.lossyScale();
  std::string error;
  e->shape = c.CreateShape(Abs(e->scale), false, &error);
  if (!e->shape) {
    LogShapeError(c, error);
    return nullptr;
  }
  auto obj = std::make_unique<btCollisionObject>();
  obj->setCollisionShape(e->shape.get());
  obj->setUserPointer(e.get());
  switch (e->kind) {
    case PhysicsEntry::Kind::Trigger:
      obj->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_NO_CONTACT_RESPONSE);
      e->group = kGroupTrigger;
      e->mask = 0;
      break;
    case PhysicsEntry::Kind::Character:
      obj->setCollisionFlags(btCollisionObject::CF_KINEMATIC_OBJECT);
      obj->setActivationState(DISABLE_DEACTIVATION);
      e->group = kGroupCharacter;
      e->mask = kGroupDynamic;
      break;
    default:
      obj->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT);
      e->group = kGroupStatic;
      e->mask = kGroupDynamic;
      break;
  }
  obj->setFriction(0.6f);
  e->object = std::move(obj);
  Vector3 offset = e->rotation * Vector3::Scale(e->scale, c.center);
  // The character mover stays upright whatever its object's rotation.
  Quaternion rot = character ? Quaternion::Identity() : e->rotation;
  e->object->setWorldTransform(btTransform(ToBt(rot), ToBt(e->position + offset)));
  c.entry_ = e.get();
  c.childIndex_ = 0;
  AddToWorld(*e);
  return e;
}

std::unique_ptr<PhysicsEntry> PhysicsWorld::MakeBody(Rigidbody& b, const std::vector<Collider*>& colliders) {
  auto e = std::make_unique<PhysicsEntry>();
  e->kind = PhysicsEntry::Kind::Body;
  e->serial = b.serial_;
  e->body = &b;
  e->source = &b.gameObject();
  Transform& t = b.transform();
  e->position = t.position();
  e->rotation = t.rotation();
  e->scale = t.lossyScale();
  auto compound = std::make_unique<btCompoundShape>(false);
  Quaternion inv = e->rotation.Inverse();
  for (Collider* c : colliders) {
    std::string error;
    Transform& ct = c->transform();
    auto shape = c->CreateShape(Abs(ct.lossyScale()), true, &error);
    if (!shape) {
      LogShapeError(*c, error);
      continue;
    }
    Quaternion crot = ct.rotation();
    Vector3 cpos = ct.position() + crot * Vector3::Scale(ct.lossyScale(), c->center);
    btTransform local(ToBt((inv * crot).Normalized()), ToBt(inv * (cpos - e->position)));
    compound->addChildShape(local, shape.get());
    c->entry_ = e.get();
    c->childIndex_ = static_cast<int>(e->colliders.size());
    e->colliders.push_back(c);
    e->shapeHashes.push_back(c->ShapeHash());
    if (typeid(*c) == typeid(BoxCollider)) {
      auto* box = static_cast<const BoxCollider*>(c);
      e->childBoxes.push_back({box, box->center, box->size});
    } else {
      e->childBoxes.push_back({});
    }
    e->children.push_back(std::move(shape));
  }
  if (e->children.empty()) {
    // A body without colliders still falls; it just touches nothing.
    e->children.push_back(std::make_unique<btSphereShape>(0.01f));
    compound->addChildShape(btTransform::getIdentity(), e->children.back().get());
  }
  e->shape = std::move(compound);
  btRigidBody::btRigidBodyConstructionInfo info(1.0f, nullptr, e->shape.get(), btVector3(1, 1, 1));
  info.m_friction = 0.6f;
  auto rb = std::make_unique<btRigidBody>(info);
  btTransform pose(ToBt(e->rotation), ToBt(e->position));
  rb->setWorldTransform(pose);
  rb->setInterpolationWorldTransform(pose);
  rb->setUserPointer(e.get());
  e->object = std::move(rb);
  b.entry_ = e.get();
  ApplyBodySettings(*e);
  if (e->dynamic()) {
    e->rigid()->setLinearVelocity(ToBt(b.velocity_));
    e->rigid()->setAngularVelocity(ToBt(b.angularVelocity_));
  }
  return e;
}

void PhysicsWorld::ApplyBodySettings(PhysicsEntry& e) {
  Rigidbody& b = *e.body;
  btRigidBody* rb = e.rigid();
  if (e.inWorld) RemoveFromWorld(e);
  e.kinematicSettled = false;
  e.mass = std::max(b.mass, 0.001f);
  e.drag = b.drag;
  e.angularDrag = b.angularDrag;
  e.kinematic = b.kinematic();
  e.gravity = b.useGravity;
  e.freezeRotation = b.freezeRotation;
  bool solid = !(e.colliders.empty());
  int flags = rb->getCollisionFlags() &
              ~(btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_STATIC_OBJECT |
                btCollisionObject::CF_NO_CONTACT_RESPONSE);
  if (!solid) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
  if (e.kinematic) {
    rb->setCollisionFlags(flags | btCollisionObject::CF_KINEMATIC_OBJECT);
    rb->setMassProps(0, btVector3(0, 0, 0));
    rb->setLinearVelocity(btVector3(0, 0, 0));
    rb->setAngularVelocity(btVector3(0, 0, 0));
    rb->forceActivationState(DISABLE_DEACTIVATION);
    e.group = kGroupKinematic;
    e.mask = solid ? kGroupDynamic : 0;
  } else {
    rb->setCollisionFlags(flags);
    btVector3 inertia(0, 0, 0);
    if (solid)
      e.shape->calculateLocalInertia(e.mass, inertia);
    else
      inertia = btVector3(1, 1, 1) * (e.mass * 0.01f);
    rb->setMassProps(e.mass, inertia);
    rb->updateInertiaTensor();
    rb->forceActivationState(ACTIVE_TAG);
    rb->setDeactivationTime(0);
    e.group = kGroupDynamic;
    e.mask = solid ? kSolidGroups : 0;
    // Small, quick things (a tossed tool) must not tunnel through a thin table top.
    btVector3 lo, hi;
    e.shape->getAabb(btTransform::getIdentity(), lo, hi);
    btVector3 ext = (hi - lo) * 0.5f;
    float smallest = std::max(0.01f, std::min({ext.x(), ext.y(), ext.z()}));
    rb->setCcdMotionThreshold(smallest * 0.5f);
    rb->setCcdSweptSphereRadius(smallest * 0.4f);
  }
  rb->setAngularFactor(e.freezeRotation ? 0.0f : 1.0f);
  rb->setDamping(DragToDamping(e.drag, fixedDeltaTime), DragToDamping(e.angularDrag, fixedDeltaTime));
  if (e.gravity && !e.kinematic)
    rb->setFlags(rb->getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
  else
    rb->setFlags(rb->getFlags() | BT_DISABLE_WORLD_GRAVITY);
  AddToWorld(e);
}

void PhysicsWorld::RebuildStructure() {
  structureDirty_ = false;
  std::vector<std::vector<Collider*>> perBody(bodies_.size());
  auto bodyIndex = [&](Rigidbody* b) -> int {
    for (size_t i = 0; i < bodies_.size(); ++i)
      if (bodies_[i] == b) return static_cast<int>(i);
    return -1;
  };
  for (size_t i = 0; i < colliders_.size(); ++i) {
    Collider& c = *colliders_[i];
    if (c.shapeFailed_) continue;
    bool standalone = c.isTrigger || dynamic_cast<CharacterController*>(&c) != nullptr;
    Rigidbody* owner = standalone ? nullptr : OwnerBody(c.gameObject());
    int bi = owner && owner->world_ == this ? bodyIndex(owner) : -1;
    if (bi >= 0) {
      perBody[static_cast<size_t>(bi)].push_back(&c);
      if (c.entry_ && c.entry_->kind != PhysicsEntry::Kind::Body) DestroyEntry(c.entry_);
      continue;
    }
    PhysicsEntry* e = c.entry_;
    bool character = dynamic_cast<CharacterController*>(&c) != nullptr;
    auto wanted = character     ? PhysicsEntry::Kind::Character
                  : c.isTrigger ? PhysicsEntry::Kind::Trigger
                                : PhysicsEntry::Kind::Static;
    if (e && e->kind == wanted && e->shapeHashes[0] == c.ShapeHash() &&
        e->scale == c.transform().lossyScale())
      continue;
    if (e) DestroyEntry(e);
    if (auto made = MakeSingle(c)) entries_.push_back(std::move(made));
  }
  for (size_t i = 0; i < bodies_.size(); ++i) {
    Rigidbody& b = *bodies_[i];
    PhysicsEntry* e = b.entry_;
    if (e && e->colliders == perBody[i] && e->scale == b.transform().lossyScale()) {
      bool same = true;
      for (size_t k = 0; k < e->colliders.size() && same; ++k)
        same = e->shapeHashes[k] == e->colliders[k]->ShapeHash();
      if (same) continue;
    }
    if (e) DestroyEntry(e);
    for (Collider* c : perBody[i]) c->shapeFailed_ = false;
    entries_.push_back(MakeBody(b, perBody[i]));
  }
  ridesVersion_ = ~uint64_t{0};  // the triggers' bodies are looked up again before the next check
}

void PhysicsWorld::SyncEntry(PhysicsEntry& e, bool checkShapes) {
  Transform& t = e.source->transform();
  if (checkShapes) CheckShapes(e);
  // Most colliders are level geometry that never moves: the version says so without reading the pose.
  if (t.worldVersion() == e.transformVersion) return;
  Vector3 pos = t.position();
  Quaternion rot = t.rotation();
  Vector3 scale = t.lossyScale();
  e.transformVersion = t.worldVersion();
  if (!(scale == e.scale)) structureDirty_ = true;
  if (pos == e.position && rot == e.rotation) return;
  e.position = pos;
  e.rotation = rot;
  SyncPose(e, pos, rot, scale);
}

void PhysicsWorld::CheckShapes(PhysicsEntry& e) {
  if (e.box) {
    structureDirty_ |= BoxChanged(e);
    return;
  }
  for (size_t k = 0; k < e.colliders.size(); ++k) {
    const Collider& c = *e.colliders[k];
    if (k < e.childBoxes.size() && e.childBoxes[k].box) {
      const PhysicsEntry::ChildBox& b = e.childBoxes[k];
      if (!SameBits(b.box->center, b.center) || !SameBits(b.box->size, b.size)) structureDirty_ = true;
    } else if (e.shapeHashes[k] != c.ShapeHash()) {
      structureDirty_ = true;
    }
    if (e.kind != PhysicsEntry::Kind::Body && c.isTrigger != (e.kind == PhysicsEntry::Kind::Trigger) &&
        e.kind != PhysicsEntry::Kind::Character)
      structureDirty_ = true;
  }
  if (e.kind == PhysicsEntry::Kind::Body) {
    Rigidbody& b = *e.body;
    if (b.kinematic() != e.kinematic || b.mass != e.mass || b.drag != e.drag ||
        b.angularDrag != e.angularDrag || b.useGravity != e.gravity || b.freezeRotation != e.freezeRotation) {
      ApplyBodySettings(e);
    }
  }
}

void PhysicsWorld::SyncPose(PhysicsEntry& e, Vector3 pos, Quaternion rot, Vector3 scale) {
  btRigidBody* rb = e.rigid();
  if (rb) {
    btTransform pose(ToBt(rot), ToBt(pos));
    // Kinematic bodies: Bullet derives their velocity from the pose change, so dynamic bodies they run
    // into are pushed. Dynamic bodies: the transform was set by hand, which teleports them.
    rb->setWorldTransform(pose);
    e.kinematicSettled = false;
    if (!e.kinematic) {
      rb->setInterpolationWorldTransform(pose);
      rb->activate(true);
    }
  } else {
    Vector3 offset = rot * Vector3::Scale(scale, e.colliders[0]->center);
    Quaternion r = e.kind == PhysicsEntry::Kind::Character ? Quaternion::Identity() : rot;
    e.object->setWorldTransform(btTransform(ToBt(r), ToBt(pos + offset)));
  }
  bt_->world.updateSingleAabb(e.object.get());
  // Movers neither stop at nor push out of triggers, so a moving trigger changes nothing they see.
  if (e.kind != PhysicsEntry::Kind::Trigger) e.changedAt = ++worldVersion_;
}

void PhysicsWorld::Flush(bool checkShapes) {
  for (int round = 0; round < 3; ++round) {
    if (structureDirty_) RebuildStructure();
    const bool shapes = checkShapes || round > 0;
    // Most entries are level geometry that neither moves nor changes: the version and, for a box, its
    // fields say so in the loop, without a call.
    for (auto& e : entries_) {
      if (shapes) {
        if (e->box)
          structureDirty_ |= BoxChanged(*e);
        else
          CheckShapes(*e);
      }
      if (e->source->transform().worldVersion() != e->transformVersion) SyncEntry(*e, false);
    }
    if (!structureDirty_) break;
  }
}

void PhysicsWorld::SyncTransforms() {
  SyncTransforms(true);
}

void PhysicsWorld::SyncTransforms(bool checkShapes) {
  Flush(checkShapes);
  App& app = scene_.app();
  querySyncFrame_ = app.time().frameCount * 2 + (app.inFrame() ? 1 : 0);
}

void PhysicsWorld::SyncForQuery() {
  App& app = scene_.app();
  int64_t key = app.time().frameCount * 2 + (app.inFrame() ? 1 : 0);
  // Queries need current poses; shapes edited at run time are picked up by the next step.
  if (key != querySyncFrame_ || structureDirty_) SyncTransforms(false);
}

// ---- stepping ----

void PhysicsWorld::Advance(float deltaTime) {
  if (deltaTime > 0 && fixedDeltaTime > 0) {
    accumulator_ += deltaTime;
    int steps = 0;
    // The tolerance keeps a frame of exactly one fixed step from being split by rounding.
    while (accumulator_ + 1e-6 * fixedDeltaTime >= fixedDeltaTime && steps < std::max(1, maxSubSteps)) {
      Step(fixedDeltaTime);
      accumulator_ -= fixedDeltaTime;
      ++steps;
    }
    if (accumulator_ >= fixedDeltaTime || accumulator_ < 0) accumulator_ = 0;
  }
  for (Rigidbody* b : bodies_) b->pendingForce_ = b->pendingAcceleration_ = Vector3::Zero();
  DeliverEvents();
}

void PhysicsWorld::Simulate(float seconds) {
  if (seconds > 0) Step(seconds);
  for (Rigidbody* b : bodies_) b->pendingForce_ = b->pendingAcceleration_ = Vector3::Zero();
  DeliverEvents();
}

void PhysicsWorld::Step(float seconds) {
  Flush();
  ++stepCount_;
  batchStart_ = events_.size();
  for (auto& e : entries_) {
    if (!e->dynamic()) continue;
    btRigidBody* rb = e->rigid();
    e->preLinear = FromBt(rb->getLinearVelocity());
    e->preAngular = FromBt(rb->getAngularVelocity());
    Vector3 f = e->body->pendingForce_ + e->body->pendingAcceleration_ * e->mass;
    if (f.SqrMagnitude() > 0) {
      rb->activate(true);
      rb->applyCentralForce(ToBt(f));
    }
  }
  if (NeedsSimulation()) {
    bt_->world.stepSimulation(seconds, 0, seconds);
    ++worldVersion_;
    for (auto& e : entries_)
      if (e->dynamic() && !(e->rigid()->getWorldTransform() == e->simPose)) {
        e->simPose = e->rigid()->getWorldTransform();
        e->changedAt = worldVersion_;
      }
  } else {
    // Nothing can move or be pushed this step, so Bullet would only confirm the poses it has. Kinematic
    // bodies still take their pose as this step's, as the step would, so a later push is not measured
    // from a stale pose.
    for (auto& e : entries_) {
      if (e->kind != PhysicsEntry::Kind::Body || !e->kinematic || e->kinematicSettled) continue;
      btRigidBody* rb = e->rigid();
      rb->saveKinematicState(seconds);
      // Still since the last step: later saves would compute the same zero velocities.
      const btVector3 zero(0, 0, 0);
      e->kinematicSettled = rb->getLinearVelocity() == zero && rb->getAngularVelocity() == zero &&
                            rb->getInterpolationLinearVelocity() == zero &&
                            rb->getInterpolationAngularVelocity() == zero;
    }
  }
  WriteBack();
  DetectContacts();
  DetectTriggers();
  std::stable_sort(events_.begin() + static_cast<std::ptrdiff_t>(batchStart_), events_.end(),
                   [](const PendingEvent& x, const PendingEvent& y) {
                     if (x.type != y.type) return x.type < y.type;
                     if (x.serialA != y.serialA) return x.serialA < y.serialA;
                     return x.serialB < y.serialB;
                   });
  App& app = scene_.app();
  querySyncFrame_ = app.time().frameCount * 2 + (app.inFrame() ? 1 : 0);
}

bool PhysicsWorld::NeedsSimulation() const {
  for (auto& e : entries_)
    if (e->dynamic() && e->rigid()->isActive()) return true;
  // Every body is asleep (or there is none). A kinematic body or a mover touching a sleeping body's box
  // would wake it in the step; such a touch is an overlapping pair with an awake side. Pairs of two
  // sleepers do nothing.
  btOverlappingPairCache* pairs = bt_->broadphase.getOverlappingPairCache();
  const btBroadphasePairArray& all = pairs->getOverlappingPairArray();
  for (int i = 0; i < all.size(); ++i) {
    auto* a = static_cast<const btCollisionObject*>(all[i].m_pProxy0->m_clientObject);
    auto* b = static_cast<const btCollisionObject*>(all[i].m_pProxy1->m_clientObject);
    if (a->isActive() || b->isActive()) return true;
  }
  return false;
}

void PhysicsWorld::WriteBack() {
  for (auto& e : entries_) {
    if (!e->dynamic() || !e->rigid()->isActive()) continue;
    const btTransform& pose = e->rigid()->getWorldTransform();
    Transform& t = e->source->transform();
    t.SetPositionAndRotation(FromBt(pose.getOrigin()), FromBt(pose.getRotation()));
    // Read back what the transform holds, so the next sync sees no hand-made move.
    e->position = t.position();
    e->rotation = t.rotation();
  }
}

namespace {

Vector3 VelocityAt(const PhysicsEntry& e, Vector3 point) {
  switch (e.kind) {
    case PhysicsEntry::Kind::Body: {
      const btRigidBody* rb = e.rigid();
      Vector3 lin = e.kinematic ? FromBt(rb->getLinearVelocity()) : e.preLinear;
      Vector3 ang = e.kinematic ? FromBt(rb->getAngularVelocity()) : e.preAngular;
      return lin + Vector3::Cross(ang, point - FromBt(rb->getCenterOfMassPosition()));
    }
    case PhysicsEntry::Kind::Character: {
      auto* cc = static_cast<const CharacterController*>(e.colliders[0]);
      return cc->velocity();
    }
    default:
      return {};
  }
}

}  // namespace

void PhysicsWorld::DetectContacts() {
  btCollisionDispatcher& d = bt_->dispatcher;
  int n = d.getNumManifolds();
  for (int i = 0; i < n; ++i) {
    btPersistentManifold* m = d.getManifoldByIndexInternal(i);
    int np = m->getNumContacts();
    if (np == 0) continue;
    PhysicsEntry* e0 = EntryOf(m->getBody0());
    PhysicsEntry* e1 = EntryOf(m->getBody1());
    if (!e0 || !e1 || e0->colliders.empty() || e1->colliders.empty()) continue;
    int deepest = 0;
    for (int k = 1; k < np; ++k)
      if (m->getContactPoint(k).getDistance() < m->getContactPoint(deepest).getDistance()) deepest = k;
    const btManifoldPoint& pt = m->getContactPoint(deepest);
    bool swap = e0->serial > e1->serial;
    auto key = swap ? std::make_pair(e1->serial, e0->serial) : std::make_pair(e0->serial, e1->serial);
    auto it = contactPairs_.find(key);
    if (it != contactPairs_.end()) {
      it->second.seenAt = stepCount_;
      continue;
    }
    if (pt.getDistance() > kContactEnterDistance) continue;
    contactPairs_.emplace(key, ContactPair{stepCount_});
    Vector3 point = FromBt((pt.getPositionWorldOnA() + pt.getPositionWorldOnB()) * 0.5f);
    Vector3 normal = FromBt(pt.m_normalWorldOnB).Normalized();  // from body1 towards body0
    Collider* c0 = ChildCollider(e0, pt.m_index0);
    Collider* c1 = ChildCollider(e1, pt.m_index1);
    Vector3 rel = VelocityAt(*e0, point) - VelocityAt(*e1, point);
    if (swap) {
      std::swap(c0, c1);
      rel = -rel;
      normal = -normal;
    }
    events_.push_back({PendingEvent::CollisionEnter, c0, c1, key.first, key.second, rel, point, normal});
  }
  for (auto it = contactPairs_.begin(); it != contactPairs_.end();)
    it = it->second.seenAt != stepCount_ ? contactPairs_.erase(it) : std::next(it);
}

void PhysicsWorld::DetectTriggers() {
  // Which triggers ride on a body changes only with the object structure (a body added, removed,
  // switched or re-parented, here or above): walking up the tree for each trigger every step is kept
  // for when it did.
  if (uint64_t structure = scene_.app().structureVersion(); structure != ridesVersion_) {
    for (auto& e : entries_)
      if (e->kind == PhysicsEntry::Kind::Trigger) e->ridesOn.Reset(e->colliders[0]->attachedRigidbody());
    ridesVersion_ = structure;
  }
  for (auto& e : entries_) {
    if (e->kind != PhysicsEntry::Kind::Trigger) continue;
    Collider* trigger = e->colliders[0];
    // A trigger that rides on a body may also enter static geometry.
    Rigidbody* rides = e->ridesOn.Get();
    if (rides && (rides->IsDestroyed() || !rides->isActiveAndEnabled())) rides = trigger->attachedRigidbody();
    int groups = rides ? kSolidGroups : kMovingGroups;
    TriggerProbe probe(e->object.get(), groups, triggerScratch_);
    bt_->world.contactTest(e->object.get(), probe);
    for (auto& [other, index] : probe.found) {
      if (!other) continue;
      Collider* c = ChildCollider(other, index);
      if (!c || c == trigger) continue;
      auto key = std::make_pair(trigger->serial_, c->serial_);
      auto it = triggerPairs_.find(key);
      if (it != triggerPairs_.end()) {
        it->second.seenAt = stepCount_;
        continue;
      }
      triggerPairs_.emplace(key, TriggerPair{trigger, c, stepCount_});
      events_.push_back({PendingEvent::TriggerEnter, trigger, c, key.first, key.second, {}, {}, {}});
    }
  }
  EndTriggerPairsIf([&](const auto& pair) { return pair.second.seenAt != stepCount_; });
}

// ---- callbacks ----

namespace {

template <class F>
void NotifyObject(GameObject& o, F&& f) {
  if (!o.activeInHierarchy() || o.IsDestroyed()) return;
  // Index loop: a callback may add components.
  for (size_t i = 0; i < o.components().size(); ++i) {
    Component* c = o.components()[i].get();
    if (c->IsDestroyed() || !c->enabled()) continue;
    f(*c);
  }
}

// The collider's own object, and the body's object when the collider sits on a child of it.
template <class F>
void Notify(Collider& c, F&& f) {
  GameObject& o = c.gameObject();
  NotifyObject(o, f);
  if (Rigidbody* b = c.attachedRigidbody(); b && &b->gameObject() != &o) NotifyObject(b->gameObject(), f);
}

}  // namespace

void PhysicsWorld::DeliverEvents() {
  if (delivering_) return;
  delivering_ = true;
  // Index loop: callbacks that switch colliders off queue exits, which are delivered in this pass.
  for (size_t i = 0; i < events_.size(); ++i) {
    PendingEvent ev = events_[i];
    Collider* a = ev.a.Get();
    Collider* b = ev.b.Get();
    if (!a || !b) continue;
    switch (ev.type) {
      case PendingEvent::TriggerEnter:
        Notify(*a, [&](Component& c) { c.OnTriggerEnter(*b); });
        if (ev.b.Get() && ev.a.Get()) Notify(*b, [&](Component& c) { c.OnTriggerEnter(*a); });
        break;
      case PendingEvent::TriggerExit:
        Notify(*a, [&](Component& c) { c.OnTriggerExit(*b); });
        if (ev.b.Get() && ev.a.Get()) Notify(*b, [&](Component& c) { c.OnTriggerExit(*a); });
        break;
      case PendingEvent::CollisionEnter: {
        Collision forA{b,        &b->gameObject(), b->attachedRigidbody(), a, ev.relativeVelocity,
                       ev.point, ev.normal};
        Notify(*a, [&](Component& c) { c.OnCollisionEnter(forA); });
        if (!ev.b.Get() || !ev.a.Get()) break;
        Collision forB{a,        &a->gameObject(), a->attachedRigidbody(), b, -ev.relativeVelocity,
                       ev.point, -ev.normal};
        Notify(*b, [&](Component& c) { c.OnCollisionEnter(forB); });
        break;
      }
    }
  }
  events_.clear();
  delivering_ = false;
}

// ---- queries ----

bool PhysicsWorld::Raycast(const Ray& ray, RaycastHit& hit, float maxDistance, uint32_t layerMask,
                           QueryTriggers triggers) {
  Vector3 dir = ray.direction.Normalized();
  if (dir.SqrMagnitude() == 0 || !(maxDistance >= 0) || !Finite(ray.origin) || !Finite(dir)) return false;
  SyncForQuery();
  float dist = std::min(maxDistance, kMaxRayDistance);
  btVector3 from = ToBt(ray.origin), to = ToBt(ray.origin + dir * dist);
  ClosestRay cb({layerMask, triggers == QueryTriggers::Collide});
  RayWalk walk(from, to, cb);
  bt_->broadphase.rayTest(from, to, walk);
  if (!cb.collider) return false;
  hit.collider = cb.collider;
  hit.point = FromBt(from.lerp(to, cb.m_closestHitFraction));
  hit.normal = FromBt(cb.normal.normalized());
  hit.distance = dist * cb.m_closestHitFraction;
  return true;
}

int PhysicsWorld::RaycastAll(const Ray& ray, std::span<RaycastHit> out, float maxDistance, uint32_t layerMask,
                             QueryTriggers triggers) {
  Vector3 dir = ray.direction.Normalized();
  if (out.empty() || dir.SqrMagnitude() == 0 || !(maxDistance >= 0) || !Finite(ray.origin) || !Finite(dir))
    return 0;
  SyncForQuery();
  float dist = std::min(maxDistance, kMaxRayDistance);
  btVector3 from = ToBt(ray.origin), to = ToBt(ray.origin + dir * dist);
  // Hit fractions beside the caller's hits; on the stack for the usual small buffers.
  float local[64];
  std::vector<float> heap;
  std::span<float> fractions(local, std::min(out.size(), std::size(local)));
  if (out.size() > std::size(local)) {
    heap.resize(out.size());
    fractions = heap;
  }
  AllRays cb({layerMask, triggers == QueryTriggers::Collide}, out, fractions, from, to);
  RayWalk walk(from, to, cb);
  bt_->broadphase.rayTest(from, to, walk);
  return cb.count;
}

// ---- bodies ----

Vector3 PhysicsWorld::BodyVelocity(const Rigidbody& b, bool angular) const {
  if (b.entry_ && b.entry_->kind == PhysicsEntry::Kind::Body) {
    const btRigidBody* rb = b.entry_->rigid();
    return FromBt(angular ? rb->getAngularVelocity() : rb->getLinearVelocity());
  }
  return angular ? b.angularVelocity_ : b.velocity_;
}

void PhysicsWorld::SetBodyVelocity(Rigidbody& b, Vector3 v, bool angular) {
  (angular ? b.angularVelocity_ : b.velocity_) = v;
  if (!b.entry_ || !b.entry_->dynamic()) return;
  btRigidBody* rb = b.entry_->rigid();
  if (angular)
    rb->setAngularVelocity(ToBt(v));
  else
    rb->setLinearVelocity(ToBt(v));
  rb->activate(true);
}

void PhysicsWorld::ApplyImpulse(Rigidbody& b, Vector3 impulse, bool velocityChange) {
  if (b.kinematic()) return;
  Vector3 dv = velocityChange ? impulse : impulse / std::max(b.mass, 0.001f);
  if (!b.entry_ || !b.entry_->dynamic()) {
    b.velocity_ += dv;
    return;
  }
  btRigidBody* rb = b.entry_->rigid();
  rb->setLinearVelocity(rb->getLinearVelocity() + ToBt(dv));
  rb->activate(true);
}

bool PhysicsWorld::BodySleeping(const Rigidbody& b) const {
  return b.entry_ && b.entry_->dynamic() && !b.entry_->rigid()->isActive();
}

void PhysicsWorld::WakeBody(Rigidbody& b) {
  if (b.entry_ && b.entry_->dynamic()) b.entry_->rigid()->activate(true);
}

Collider* PhysicsWorld::ColliderOf(const PhysicsEntry& e, int childIndex) const {
  return ChildCollider(&e, childIndex);
}

// ---- character mover ----

namespace {

// The solid objects whose boxes meet a region, but one.
struct NearProbe : btBroadphaseAabbCallback {
  const btCollisionObject* self;
  const btCollisionObject** out;
  int capacity;
  int count = 0;
  NearProbe(const btCollisionObject* s, const btCollisionObject** o, int cap)
      : self(s), out(o), capacity(cap) {}
  bool process(const btBroadphaseProxy* proxy) override {
    auto* obj = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    if (obj == self || (proxy->m_collisionFilterGroup & kSolidGroups) == 0) return true;
    if (count < capacity) out[count] = obj;
    ++count;
    return true;
  }
};

}  // namespace

int PhysicsWorld::CollectNear(const btVector3& lo, const btVector3& hi, const btCollisionObject* self,
                              const btCollisionObject** out, int capacity) {
  NearProbe probe(self, out, capacity);
  bt_->broadphase.aabbTest(lo, hi, probe);
  if (probe.count > capacity) return -1;
  std::sort(out, out + probe.count);
  return probe.count;
}

bool PhysicsWorld::MoveStillHolds(const PhysicsEntry& e, int slot) {
  const PhysicsEntry::Move& m = e.moves[slot];
  const btCollisionObject* self = e.object.get();
  if (m.version == worldVersion_) return true;
  if (m.nearCount < 0 || m.structure != structureCount_) return false;
  // The same objects stand where the move looked, and none of them has moved since.
  const btCollisionObject* now[PhysicsEntry::Move::kMaxNear];
  if (CollectNear(m.lo, m.hi, self, now, PhysicsEntry::Move::kMaxNear) != m.nearCount) return false;
  for (int i = 0; i < m.nearCount; ++i)
    if (now[i] != m.near[i] || EntryOf(now[i])->changedAt > m.version) return false;
  return true;
}

// The mover's walk from its shape's centre p: out of what it overlaps, up a step, along the floor sliding
// on walls, down by the step and the asked fall, and out again. Returns where the centre ends.
btVector3 PhysicsWorld::Solve(const CharacterController& cc, PhysicsEntry& entry, btVector3 p, Vector3 motion,
                              float skin, float minWalkableY, uint8_t& flags, btVector3& lo, btVector3& hi) {
  PhysicsEntry* e = &entry;
  auto* shape = static_cast<btConvexShape*>(e->shape.get());
  btCollisionObject* self = e->object.get();
  // Every place a probe puts the capsule widens the region that the move depends on.
  bool anyRegion = false;
  auto look = [&](const btVector3& at) {
    btVector3 a, b;
    shape->getAabb(btTransform(btQuaternion::getIdentity(), at), a, b);
    if (!anyRegion) {
      lo = a;
      hi = b;
      anyRegion = true;
    } else {
      lo.setMin(a);
      hi.setMax(b);
    }
  };
  btVector3 hitPoint;
  auto sweep = [&](const btVector3& from, const btVector3& to, float& fraction, btVector3& normal) {
    look(from);
    look(to);
    btVector3 d = to - from;
    if (d.length2() < 1e-12f) return false;
    SweepProbe probe(self, d.normalized());
    bt_->world.convexSweepTest(shape, btTransform(btQuaternion::getIdentity(), from),
                               btTransform(btQuaternion::getIdentity(), to), probe);
    if (!probe.hasHit()) return false;
    fraction = probe.m_closestHitFraction;
    normal = probe.normal;
    hitPoint = probe.point;
    return true;
  };
  // Pushes the capsule out of what it overlaps. A centre already found clear in an unchanged world is
  // clear still; the version moves with every pose, shape and step.
  auto recover = [&](btVector3& p) {
    look(p);
    if (p == e->clearAt && e->clearVersion == worldVersion_) return;
    for (int i = 0; i < 4; ++i) {
      look(p);
      self->setWorldTransform(btTransform(btQuaternion::getIdentity(), p));
      PenetrationProbe probe(self);
      bt_->world.contactTest(self, probe);
      if (probe.deepest >= 0) {
        e->clearAt = p;
        e->clearVersion = worldVersion_;
        return;
      }
      p += probe.push * 1.001f;
    }
  };

  recover(p);
  auto* capsule = static_cast<btCapsuleShape*>(e->shape.get());
  const float feet = p.y() - capsule->getHalfHeight() - capsule->getRadius();
  btVector3 horizontal(motion.x, 0, motion.z);
  float lifted = 0;
  if (horizontal.length2() > 1e-12f && cc.stepOffset > 0) {
    float f;
    btVector3 n;
    lifted = sweep(p, p + btVector3(0, cc.stepOffset, 0), f, n) ? std::max(0.0f, cc.stepOffset * f - skin)
                                                                : cc.stepOffset;
    p.setY(p.y() + lifted);
  }
  btVector3 remaining = horizontal;
  for (int i = 0; i < 4 && remaining.length2() > 1e-12f; ++i) {
    float f;
    btVector3 n;
    if (!sweep(p, p + remaining, f, n)) {
      p += remaining;
      break;
    }
    float len = remaining.length();
    btVector3 dir = remaining / len;
    float moved = std::max(0.0f, len * f - skin);
    p += dir * moved;
    if (n.y() < minWalkableY) {
      // A wall (or a slope too steep to walk): slide along it without climbing it.
      flags |= kCollidedSides;
      n.setY(0);
      if (n.length2() < 1e-8f) break;
      n.normalize();
    }
    btVector3 left = dir * (len - moved);
    remaining = left - n * left.dot(n);
    if (remaining.dot(horizontal) <= 0) break;  // pushed back the way we came: stop in the corner
  }
  // Down by what the step lifted plus the asked fall (or up, for a jump). Ground is a walkable slope or
  // an edge no higher than a step above where the feet started (the nose of a stair, which the round
  // bottom of the capsule meets at a steep angle); any other steep contact, such as the edge of a ledge
  // too high to climb, is slid off, so a lifted step that finds no top comes back down before it.
  float dy = motion.y - lifted;
  btVector3 fall(0, dy, 0);
  for (int i = 0; i < 4 && fall.length2() > 1e-14f; ++i) {
    float f;
    btVector3 n;
    if (!sweep(p, p + fall, f, n)) {
      p += fall;
      break;
    }
    float len = fall.length();
    btVector3 dir = fall / len;
    float moved = std::max(0.0f, len * f - skin);
    p += dir * moved;
    if (dy > 0) {
      flags |= kCollidedAbove;
      break;
    }
    if (n.y() >= minWalkableY || (n.y() > 0 && hitPoint.y() <= feet + cc.stepOffset + skin)) {
      flags |= kCollidedBelow;
      break;
    }
    flags |= kCollidedSides;
    btVector3 left = dir * (len - moved);
    fall = left - n * left.dot(n);
    if (fall.y() >= 0) break;
  }
  recover(p);
  return p;
}

uint8_t PhysicsWorld::MoveCharacter(CharacterController& cc, Vector3 motion) {
  SyncForQuery();
  PhysicsEntry* e = cc.entry_;
  if (!e || e->kind != PhysicsEntry::Kind::Character || !Finite(motion)) return kCollidedNone;
  Transform& t = cc.transform();
  Vector3 offset = t.rotation() * Vector3::Scale(t.lossyScale(), cc.center);
  Vector3 start = t.position() + offset;
  btCollisionObject* self = e->object.get();
  const float skin = std::max(cc.skinWidth, 0.001f);
  const float minWalkableY = std::cos(Mathf::Clamp(cc.slopeLimit, 0.0f, 90.0f) * Mathf::kDeg2Rad);
  uint8_t flags = kCollidedNone;

  const btVector3 wasAt = self->getWorldTransform().getOrigin();
  const btVector3 from = ToBt(start);
  // The same move from the very same spot in a world unchanged since ends where it ended.
  const PhysicsEntry::Move* known = nullptr;
  for (int i = 0; i < static_cast<int>(std::size(e->moves)); ++i) {
    const PhysicsEntry::Move& m = e->moves[i];
    if (m.from == from && m.motion == motion && m.skin == skin && m.stepOffset == cc.stepOffset &&
        m.minWalkableY == minWalkableY && MoveStillHolds(*e, i))
      known = &m;
  }
  btVector3 p = from;
  btVector3 lo(0, 0, 0), hi(0, 0, 0);
  if (known) {
    p = known->to;
    flags = known->flags;
  } else {
    p = Solve(cc, *e, p, motion, skin, minWalkableY, flags, lo, hi);
  }

  Vector3 end = FromBt(p);
  t.SetPosition(end - offset);
  e->position = t.position();
  e->rotation = t.rotation();
  self->setWorldTransform(btTransform(btQuaternion::getIdentity(), p));
  bt_->world.updateSingleAabb(self);
  // Others see this mover somewhere new; its own probes and moves never see itself.
  if (!(p == wasAt)) {
    bool clear = e->clearAt == p && e->clearVersion == worldVersion_;
    for (auto& m : e->moves)
      if (m.version == worldVersion_) m.version = worldVersion_ + 1;
    e->changedAt = ++worldVersion_;
    if (clear) e->clearVersion = worldVersion_;
  }
  if (!known) {
    PhysicsEntry::Move& m = e->moves[e->nextMove];
    e->nextMove = static_cast<uint8_t>((e->nextMove + 1) % std::size(e->moves));
    m.version = worldVersion_;
    m.from = from;
    m.to = p;
    m.motion = motion;
    m.skin = skin;
    m.stepOffset = cc.stepOffset;
    m.minWalkableY = minWalkableY;
    m.flags = flags;
    m.lo = lo;
    m.hi = hi;
    m.structure = structureCount_;
    m.nearCount = CollectNear(lo, hi, self, m.near, PhysicsEntry::Move::kMaxNear);
  }
  float dt = scene_.app().time().deltaTime;
  cc.velocity_ = dt > 0 ? (end - start) / dt : Vector3::Zero();
  cc.flags_ = flags;
  return flags;
}

}  // namespace sv
