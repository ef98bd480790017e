// Colliders: the shapes that physics, ray casts, triggers and the navigation mesh see.
//
// A collider joins its scene's PhysicsWorld while it is enabled on an active object. It belongs to the
// nearest enabled Rigidbody on its own object or above it; without one it is static geometry that
// follows its transform when moved. A trigger (isTrigger) collides with nothing and reports enter and
// exit instead (Component::OnTriggerEnter/OnTriggerExit); a pair reports only when at least one side can
// move (a Rigidbody or a CharacterController), so static zones do not "enter" the floor they sit on.
// The layer is the GameObject's layer, read whenever a query runs.
//
// Sizes are in the object's local units and follow the object's world scale.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/Math.h"
#include "engine/Object.h"

class btCollisionShape;

namespace sv {

class PhysicsWorld;
class Rigidbody;
struct PhysicsEntry;

class Collider : public Component {
  SV_COMPONENT(Collider, Component)
 public:
  bool isTrigger = false;
  Vector3 center;  // local offset of the shape from the object's origin
  // Whether the navigation mesh takes this collider as static level geometry (floors, walls, furniture).
  // Doors switch it off so that a doorway stays open to walkers whether the door is open or shut.
  bool navigationStatic = true;

  void Reflect(Reflector& r) override;

  // The world-space box that holds the shape, from the transform as it is now (also while disabled).
  virtual Bounds bounds() const;
  // The body this collider moves with, or null for static geometry and triggers that follow transforms.
  Rigidbody* attachedRigidbody() const;
  int layer() const { return gameObject().layer(); }
  // Whether the collider is in its scene's physics world now.
  bool registered() const { return world_ != nullptr; }

  // ---- engine internals ----
  // Builds the Bullet shape at the given world scale, or returns null with a reason. `convex` asks for a
  // shape that a moving body can carry (meshes become their convex hull).
  virtual std::unique_ptr<btCollisionShape> CreateShape(Vector3 scale, bool convex,
                                                        std::string* error) const = 0;
  // Appends the shape's world-space triangles (outward faces wound so that cross(b - a, c - a) points
  // out) for the navigation mesh.
  virtual void AppendTriangles(std::vector<float>& verts, std::vector<int>& tris) const;
  // A digest of the fields that shape the collider, so that edits at run time rebuild it. Meshes digest
  // their sizes only: a mesh edited in place is picked up by disabling and enabling the collider.
  virtual uint64_t ShapeHash() const;
  uint64_t serial() const { return serial_; }

  void OnEnable() override;
  void OnDisable() override;
  void OnTransformParentChanged() override;

 protected:
  // The shape's box in the object's unscaled local space, centre included.
  virtual Bounds LocalBounds() const = 0;
  PhysicsWorld* world() const { return world_; }

 private:
  friend class PhysicsWorld;
  PhysicsWorld* world_ = nullptr;
  PhysicsEntry* entry_ = nullptr;  // the Bullet object this collider is part of, once built
  int childIndex_ = -1;            // index in a body's compound shape
  uint64_t serial_ = 0;            // registration order in the world; sorts events deterministically
  bool shapeFailed_ = false;       // the shape could not be built; the error was logged once
};

class BoxCollider : public Collider {
  SV_COMPONENT(BoxCollider, Collider)
 public:
  Vector3 size = Vector3::One();

  void Reflect(Reflector& r) override;
  std::unique_ptr<btCollisionShape> CreateShape(Vector3 scale, bool convex,
                                                std::string* error) const override;
  void AppendTriangles(std::vector<float>& verts, std::vector<int>& tris) const override;
  uint64_t ShapeHash() const override;

 protected:
  Bounds LocalBounds() const override { return {center, size}; }
};

class SphereCollider : public Collider {
  SV_COMPONENT(SphereCollider, Collider)
 public:
  float radius = 0.5f;

  void Reflect(Reflector& r) override;
  Bounds bounds() const override;
  std::unique_ptr<btCollisionShape> CreateShape(Vector3 scale, bool convex,
                                                std::string* error) const override;
  uint64_t ShapeHash() const override;

 protected:
  Bounds LocalBounds() const override { return {center, Vector3::One() * (2 * radius)}; }
};

class CapsuleCollider : public Collider {
  SV_COMPONENT(CapsuleCollider, Collider)
 public:
  float radius = 0.5f;
  float height = 2.0f;  // end to end, caps included
  int direction = 1;    // the long axis: 0 = X, 1 = Y, 2 = Z

  void Reflect(Reflector& r) override;
  Bounds bounds() const override;
  std::unique_ptr<btCollisionShape> CreateShape(Vector3 scale, bool convex,
                                                std::string* error) const override;
  uint64_t ShapeHash() const override;

 protected:
  Bounds LocalBounds() const override;
};

// A triangle mesh given inline: vertices in local space and three indices per triangle, outward faces
// wound clockwise seen from outside (so that cross(b - a, c - a) points out, as for the box). Static
// meshes collide triangle by triangle; a mesh that moves with a body collides as its convex hull.
class MeshCollider : public Collider {
  SV_COMPONENT(MeshCollider, Collider)
 public:
  std::vector<Vector3> vertices;
  std::vector<int> triangles;

  void Reflect(Reflector& r) override;
  std::unique_ptr<btCollisionShape> CreateShape(Vector3 scale, bool convex,
                                                std::string* error) const override;
  void AppendTriangles(std::vector<float>& verts, std::vector<int>& tris) const override;
  uint64_t ShapeHash() const override;
  // Empty when the mesh can be built, otherwise what is wrong with it.
  std::string Validate() const;

 protected:
  Bounds LocalBounds() const override;
};

void RegisterPhysicsComponents(class ComponentRegistry& registry);

}  // namespace sv
