/*
 * Turns collider fields into what physics and navigation need: Bullet shapes from CreateShape,
 * world-space triangles from AppendTriangles, and world-space bounds. ShapeHash sums up shape data
 * as one number without building a shape. Scale reaches CreateShape as an argument, while
 * triangles and bounds take it from the transform. OnEnable registers a collider with its scene's
 * PhysicsWorld, and OnDisable leaves through world_.
 */
#include "engine/physics/Collider.h"

#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <cstring>

#include "engine/App.h"
#include "engine/Reflect.h"
#include "engine/Registry.h"
#include "engine/physics/CharacterController.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"

namespace sv {

namespace {

// FNV-1a 64 over the fields' 32-bit words (a float, an int, a component of a vector): it runs for every
// collider every step, and a word at a time is a quarter of the work of a byte at a time.
struct Digest {
  uint64_t h = 14695981039346656037ull;
  // Each word is mixed into the running hash, so the order of the Add calls matters: swapping two
  // different values gives another result. An eight-byte value such as a size_t counts as two
  // words.
  template <class T>
  Digest& Add(const T& v) {
    static_assert(sizeof(T) % sizeof(uint32_t) == 0 || sizeof(T) == sizeof(uint64_t));
    uint32_t words[sizeof(T) / sizeof(uint32_t)];
    std::memcpy(words, &v, sizeof words);
    for (uint32_t w : words) h = (h ^ w) * 1099511628211ull;
    return *this;
  }
};

float MaxOf(Vector3 v) {
  return std::max({v.x, v.y, v.z});
}

// Transformed corners of a local box, the first with all minimum coordinates; bit 0 is x, 1 is y, 2 is z.
void BoxCorners(const Transform& t, Vector3 center, Vector3 size, Vector3 out[8]) {
  Vector3 h = size * 0.5f;
  for (int i = 0; i < 8; ++i) {
    Vector3 local{center.x + ((i & 1) ? h.x : -h.x), center.y + ((i & 2) ? h.y : -h.y),
                  center.z + ((i & 4) ? h.z : -h.z)};
    out[i] = t.TransformPoint(local);
  }
}

// Twelve triangles of a box given by its corners, each wound so that its normal points away from the
// box's middle (which also holds for mirrored scales).
void AppendBox(const Vector3 c[8], std::vector<float>& verts, std::vector<int>& tris) {
  static constexpr int kFaces[6][4] = {{0, 2, 6, 4}, {1, 3, 7, 5}, {0, 1, 5, 4},
                                       {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 5, 7, 6}};
  Vector3 mid;
  for (int i = 0; i < 8; ++i) mid += c[i];
  mid = mid / 8.0f;
  // Indices count vertices, not floats, and start after what is already there: with 24 floats
  // present, the new corners begin at 8.
  int base = static_cast<int>(verts.size() / 3);
  for (int i = 0; i < 8; ++i) verts.insert(verts.end(), {c[i].x, c[i].y, c[i].z});
  for (auto& f : kFaces) {
    Vector3 faceMid = (c[f[0]] + c[f[1]] + c[f[2]] + c[f[3]]) / 4.0f;
    Vector3 n = Vector3::Cross(c[f[1]] - c[f[0]], c[f[2]] - c[f[0]]);
    // The normal is compared with the direction from the box's middle to the face. In an unrotated
    // box, face {1,3,7,5} at maximum x has a normal along +x and is kept; face {0,2,6,4} at
    // minimum x also gets +x, so it is flipped to 0,6,2 and 0,4,6.
    bool flip = Vector3::Dot(n, faceMid - mid) < 0;
    int a = f[0], b = flip ? f[2] : f[1], d = flip ? f[1] : f[2];
    tris.insert(tris.end(), {base + a, base + b, base + d});
    b = flip ? f[3] : f[2];
    d = flip ? f[2] : f[3];
    tris.insert(tris.end(), {base + a, base + b, base + d});
  }
}

// A static triangle mesh that owns its triangles.
struct MeshStorage {
  std::unique_ptr<btTriangleMesh> mesh;
};
// Bullet's mesh shape only points at the triangles and does not own them. MeshStorage is the first
// base so that it is constructed before the shape reads it and destroyed after the shape is gone;
// swapping the bases would break both.
class OwnedMeshShape : private MeshStorage, public btBvhTriangleMeshShape {
 public:
  explicit OwnedMeshShape(std::unique_ptr<btTriangleMesh> m)
      : MeshStorage{std::move(m)}, btBvhTriangleMeshShape(mesh.get(), true) {}
};

}  // namespace

// ---- Collider ----

void Collider::Reflect(Reflector& r) {
  Super::Reflect(r);
  r.Field("isTrigger", isTrigger);
  r.Field("center", center);
  r.Field("navigationStatic", navigationStatic);
}

// All eight corners are transformed before taking the extremes, because under rotation any of them
// may be the outermost. The result encloses the turned local box, so it can be larger than the
// shape itself.
Bounds Collider::bounds() const {
  Vector3 c[8];
  Bounds local = LocalBounds();
  BoxCorners(transform(), local.center, local.size, c);
  Vector3 lo = c[0], hi = c[0];
  for (int i = 1; i < 8; ++i) {
    lo = Vector3::Min(lo, c[i]);
    hi = Vector3::Max(hi, c[i]);
  }
  return Bounds::FromMinMax(lo, hi);
}

// Searches this object first and then its parents, so the nearest active and enabled body wins.
// Disabled or destroyed bodies are passed over and the search goes on upwards.
Rigidbody* Collider::attachedRigidbody() const {
  for (const GameObject* g = &gameObject(); g; g = g->parent())
    for (auto& comp : g->components())
      if (auto* b = dynamic_cast<Rigidbody*>(comp.get()); b && !b->IsDestroyed() && b->isActiveAndEnabled())
        return b;
  return nullptr;
}

// The general form for a shape without triangles of its own: its world-aligned bounds as a box.
// The corners are numbered as in BoxCorners, which AppendBox requires.
void Collider::AppendTriangles(std::vector<float>& verts, std::vector<int>& tris) const {
  Bounds b = bounds();
  Vector3 lo = b.Min(), hi = b.Max(), c[8];
  for (int i = 0; i < 8; ++i) c[i] = {(i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z};
  AppendBox(c, verts, tris);
}

uint64_t Collider::ShapeHash() const {
  return Digest{}.Add(center).h;
}

void Collider::OnEnable() {
  if (Scene* s = gameObject().scene()) s->Service<PhysicsWorld>().Register(*this);
}

void Collider::OnDisable() {
  if (world_) world_->Unregister(*this);
}

void Collider::OnTransformParentChanged() {
  // A new parent can change which Rigidbody attachedRigidbody finds, since that search climbs the
  // parents.
  if (world_) world_->MarkStructureDirty();
}

// ---- BoxCollider ----

void BoxCollider::Reflect(Reflector& r) {
  Super::Reflect(r);
  r.Field("size", size);
}

std::unique_ptr<btCollisionShape> BoxCollider::CreateShape(Vector3 scale, bool, std::string* error) const {
  Vector3 half = Vector3::Scale(size, scale) * 0.5f;
  // Mirrored scales give negative halves. The sign has to go before the minimum thickness is
  // applied below, or a mirrored side would shrink to 0.005.
  half = {std::fabs(half.x), std::fabs(half.y), std::fabs(half.z)};
  if (!std::isfinite(half.x) || !std::isfinite(half.y) || !std::isfinite(half.z)) {
    if (error) *error = "its size is not a finite number";
    return nullptr;
  }
  // Flat boxes (a floor plane) are fine; Bullet only needs a sliver of thickness.
  half = Vector3::Max(half, Vector3::One() * 0.005f);
  auto box = std::make_unique<btBoxShape>(btVector3(half.x, half.y, half.z));
  // Bullet keeps a box's margin inside its half extents, so the margin must stay smaller than the
  // thinnest of them. A floor with half thickness 0.005 gets 0.0025, while a box with halves of
  // 0.5 gets the full 0.04.
  box->setMargin(std::min(0.04f, 0.5f * std::min({half.x, half.y, half.z})));
  return box;
}

// Uses the box's own corners instead of the base's world-aligned bounds, so a rotated wall keeps
// its real outline on the navigation mesh.
void BoxCollider::AppendTriangles(std::vector<float>& verts, std::vector<int>& tris) const {
  Vector3 c[8];
  BoxCorners(transform(), center, size, c);
  AppendBox(c, verts, tris);
}

uint64_t BoxCollider::ShapeHash() const {
  return Digest{}.Add(center).Add(size).h;
}

// ---- SphereCollider ----

void SphereCollider::Reflect(Reflector& r) {
  Super::Reflect(r);
  r.Field("radius", radius);
}

// A sphere stays round under uneven scale by taking the largest axis: radius 0.5 with scale (1, 2,
// 1) becomes 1, so the bounds are 2 on each side. Rotation only matters for where the center
// lands.
Bounds SphereCollider::bounds() const {
  Vector3 s = transform().lossyScale();
  float r = std::fabs(radius) * MaxOf({std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)});
  return {transform().TransformPoint(center), Vector3::One() * (2 * r)};
}

std::unique_ptr<btCollisionShape> SphereCollider::CreateShape(Vector3 scale, bool, std::string* error) const {
  float r = radius * MaxOf(scale);
  // Written as a negation so that NaN is refused too, as every comparison with NaN is false. The
  // center is not part of this shape, unlike in a mesh shape, where it is added to the vertices.
  if (!(r > 0) || !std::isfinite(r)) {
    if (error) *error = "its radius " + std::to_string(radius) + " is not a positive number";
    return nullptr;
  }
  return std::make_unique<btSphereShape>(r);
}

uint64_t SphereCollider::ShapeHash() const {
  return Digest{}.Add(center).Add(radius).h;
}

// ---- CapsuleCollider ----

namespace {
struct CapsuleDims {
  float radius, height;  // world units; height end to end
};
// The length scales with the capsule's own axis and the radius with the larger of the other two.
// Upright, with radius 0.5, height 2 and scale (1, 3, 2), that is radius 1 and height 6. An axis
// other than 0 or 2 counts as y.
CapsuleDims ScaledCapsule(float radius, float height, int axis, Vector3 s) {
  float along = axis == 0 ? s.x : axis == 2 ? s.z : s.y;
  float across = axis == 0 ? std::max(s.y, s.z) : axis == 2 ? std::max(s.x, s.y) : std::max(s.x, s.z);
  return {radius * across, height * along};
}
}  // namespace

void CapsuleCollider::Reflect(Reflector& r) {
  Super::Reflect(r);
  r.Field("radius", radius);
  r.Field("height", height);
  r.Field("direction", direction);
}

Bounds CapsuleCollider::LocalBounds() const {
  // A capsule is never shorter than its two caps, so a height below the diameter counts as the
  // diameter.
  float len = std::max(height, 2 * radius);
  Vector3 size = Vector3::One() * (2 * radius);
  if (direction == 0)
    size.x = len;
  else if (direction == 2)
    size.z = len;
  else
    size.y = len;
  return {center, size};
}

Bounds CapsuleCollider::bounds() const {
  const Transform& t = transform();
  Vector3 s = t.lossyScale();
  s = {std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)};
  CapsuleDims d = ScaledCapsule(std::fabs(radius), std::fabs(height), direction, s);
  // Half the distance between the centers of the two caps. Boxing those two points and widening by
  // the radius fits a tilted capsule more closely than turning its local box would. With radius
  // 0.5 and height 2 the points lie 0.5 either side of the middle, which gives 2 from end to end.
  float half = std::max(0.0f, d.height * 0.5f - d.radius);
  Vector3 axis = direction == 0 ? Vector3::Right() : direction == 2 ? Vector3::Forward() : Vector3::Up();
  Vector3 mid = t.TransformPoint(center);
  // Only the rotation is applied to the axis, because ScaledCapsule has already put the scale into
  // the length.
  Vector3 a = mid + t.rotation() * axis * half, b = mid - t.rotation() * axis * half;
  Vector3 r = Vector3::One() * d.radius;
  return Bounds::FromMinMax(Vector3::Min(a, b) - r, Vector3::Max(a, b) + r);
}

std::unique_ptr<btCollisionShape> CapsuleCollider::CreateShape(Vector3 scale, bool,
                                                               std::string* error) const {
  CapsuleDims d = ScaledCapsule(radius, height, direction, scale);
  if (!(d.radius > 0) || !std::isfinite(d.radius) || !std::isfinite(d.height)) {
    if (error) *error = "its radius " + std::to_string(radius) + " is not a positive number";
    return nullptr;
  }
  // Bullet wants the length between the cap centers, so both radii come off. Its plain capsule
  // stands along y; the X and Z classes serve the other directions.
  float cylinder = std::max(0.0f, d.height - 2 * d.radius);
  if (direction == 0) return std::make_unique<btCapsuleShapeX>(d.radius, cylinder);
  if (direction == 2) return std::make_unique<btCapsuleShapeZ>(d.radius, cylinder);
  return std::make_unique<btCapsuleShape>(d.radius, cylinder);
}

uint64_t CapsuleCollider::ShapeHash() const {
  return Digest{}.Add(center).Add(radius).Add(height).Add(direction).h;
}

// ---- MeshCollider ----

void MeshCollider::Reflect(Reflector& r) {
  Super::Reflect(r);
  r.Field("vertices", vertices);
  r.Field("triangles", triangles);
}

// Returns the first problem found, or an empty string for a usable mesh. The order matters:
// indices are checked before they are used to read vertices, and finiteness before area, since NaN
// would otherwise be reported as zero area.
std::string MeshCollider::Validate() const {
  if (vertices.empty()) return "the mesh has no vertices";
  if (triangles.empty() || triangles.size() % 3 != 0)
    return "the mesh needs three vertex indices per triangle (it has " + std::to_string(triangles.size()) +
           ")";
  for (auto& v : vertices)
    if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z))
      return "the mesh has a vertex that is not a finite number";
  bool anyArea = false;
  for (size_t i = 0; i < triangles.size(); i += 3) {
    for (size_t k = 0; k < 3; ++k) {
      int idx = triangles[i + k];
      if (idx < 0 || static_cast<size_t>(idx) >= vertices.size())
        return "triangle " + std::to_string(i / 3) + " uses vertex " + std::to_string(idx) +
               ", but the mesh has " + std::to_string(vertices.size()) + " vertices";
    }
    Vector3 a = vertices[static_cast<size_t>(triangles[i])],
            b = vertices[static_cast<size_t>(triangles[i + 1])],
            c = vertices[static_cast<size_t>(triangles[i + 2])];
    // The cross product's length is twice the triangle's area. One triangle with area is enough,
    // as CreateShape leaves out the thin ones.
    anyArea |= Vector3::Cross(b - a, c - a).SqrMagnitude() > 1e-12f;
  }
  if (!anyArea) return "every triangle of the mesh has zero area (degenerate geometry)";
  return {};
}

Bounds MeshCollider::LocalBounds() const {
  // An empty mesh has no first vertex to start from, so it gets a box of zero size at center.
  if (vertices.empty()) return {center, {}};
  Vector3 lo = vertices[0], hi = vertices[0];
  for (auto& v : vertices) {
    lo = Vector3::Min(lo, v);
    hi = Vector3::Max(hi, v);
  }
  Bounds b = Bounds::FromMinMax(lo, hi);
  b.center += center;
  return b;
}

std::unique_ptr<btCollisionShape> MeshCollider::CreateShape(Vector3 scale, bool convex,
                                                            std::string* error) const {
  std::string why = Validate();
  if (!why.empty()) {
    if (error) *error = why;
    return nullptr;
  }
  auto at = [&](int i) {
    // Center is added before scaling, the same order as in AppendTriangles, where the transform
    // scales the sum.
    Vector3 v = Vector3::Scale(vertices[static_cast<size_t>(i)] + center, scale);
    return btVector3(v.x, v.y, v.z);
  };
  // The hull takes every vertex, used by a triangle or not, and fills in hollows. The triangle
  // form keeps them, but Bullet means it for bodies that do not move.
  if (convex) {
    auto hull = std::make_unique<btConvexHullShape>();
    // Passing false puts off the bounds update, which then runs once after the loop instead of
    // once for each point.
    for (size_t i = 0; i < vertices.size(); ++i) hull->addPoint(at(static_cast<int>(i)), false);
    hull->recalcLocalAabb();
    hull->setMargin(0.01f);
    return hull;
  }
  auto mesh = std::make_unique<btTriangleMesh>();
  for (size_t i = 0; i < triangles.size(); i += 3) {
    btVector3 a = at(triangles[i]), b = at(triangles[i + 1]), c = at(triangles[i + 2]);
    // Tested again after scaling, which can flatten a triangle that Validate accepted.
    if ((b - a).cross(c - a).length2() > 1e-12f) mesh->addTriangle(a, b, c, false);
  }
  return std::make_unique<OwnedMeshShape>(std::move(mesh));
}

void MeshCollider::AppendTriangles(std::vector<float>& verts, std::vector<int>& tris) const {
  // An invalid mesh adds nothing, so no bad index gets into the shared lists.
  if (!Validate().empty()) return;
  int base = static_cast<int>(verts.size() / 3);
  const Transform& t = transform();
  for (auto& v : vertices) {
    Vector3 w = t.TransformPoint(v + center);
    verts.insert(verts.end(), {w.x, w.y, w.z});
  }
  // The mesh's indices start at 0, so each is shifted past the vertices that earlier colliders
  // added.
  for (int i : triangles) tris.push_back(base + i);
}

uint64_t MeshCollider::ShapeHash() const {
  return Digest{}.Add(center).Add(vertices.size()).Add(triangles.size()).h;
}

// ---- registration ----

void RegisterPhysicsComponents(ComponentRegistry& r) {
  r.Add<BoxCollider>();
  r.Add<SphereCollider>();
  r.Add<CapsuleCollider>();
  r.Add<MeshCollider>();
  r.Add<Rigidbody>();
  r.Add<CharacterController>();
}

}  // namespace sv
