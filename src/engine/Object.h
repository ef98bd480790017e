// Scene objects: GameObject with its Transform, and the Component base class with its callbacks.
//
// Ownership: a Scene owns its root objects, an object owns its children and its components. Everything
// else holds a Ref (engine/Ref.h). Structural changes asked for during a frame (Destroy) are applied at
// the end of that frame; adding objects or components takes effect at once, but a new component's
// Start runs before its first Update, at the next update phase.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/Math.h"
#include "engine/Ref.h"

namespace sv {

class App;
class Scene;
class GameObject;
class Component;
class Collider;
struct Collision;
class Reflector;
class RoutineHandle;
class Routine;

class Transform {
 public:
  explicit Transform(GameObject& owner) : owner_(owner) {}

  GameObject& gameObject() const { return owner_; }
  Transform* parent() const;
  size_t childCount() const;
  Transform& GetChild(size_t i) const;
  // Finds a direct child by name, or a descendant by a "A/B/C" path; null when there is none.
  Transform* Find(std::string_view path) const;

  Vector3 localPosition() const { return localPosition_; }
  Quaternion localRotation() const { return localRotation_; }
  Vector3 localScale() const { return localScale_; }
  void SetLocalPosition(Vector3 p) {
    localPosition_ = p;
    Invalidate();
  }
  void SetLocalRotation(Quaternion q) {
    localRotation_ = q.Normalized();
    Invalidate();
  }
  void SetLocalScale(Vector3 s) {
    localScale_ = s;
    Invalidate();
  }
  Vector3 localEulerAngles() const { return localRotation_.EulerAngles(); }
  void SetLocalEulerAngles(Vector3 e) { SetLocalRotation(Quaternion::Euler(e)); }

  // World pose, cached: computed on first read after this object or one of its parents moved.
  Vector3 position() const {
    UpdateWorld();
    return worldPosition_;
  }
  Quaternion rotation() const {
    UpdateWorld();
    return worldRotation_;
  }
  Vector3 lossyScale() const {
    UpdateWorld();
    return worldScale_;
  }
  // Changes whenever the world pose may have changed (this object, a parent or the parent link moved),
  // so that mirrors of the pose (the physics world) can skip objects that stood still.
  uint64_t worldVersion() const { return worldVersion_; }
  // Marks the cached world pose of this object and its children stale. The setters call it; so does
  // anything that changes the parent link directly.
  void Invalidate();
  void SetPosition(Vector3 world);
  void SetRotation(Quaternion world);
  void SetPositionAndRotation(Vector3 p, Quaternion q) {
    SetPosition(p);
    SetRotation(q);
  }
  Vector3 eulerAngles() const { return rotation().EulerAngles(); }
  void SetEulerAngles(Vector3 e) { SetRotation(Quaternion::Euler(e)); }

  Vector3 forward() const { return rotation() * Vector3::Forward(); }
  Vector3 right() const { return rotation() * Vector3::Right(); }
  Vector3 up() const { return rotation() * Vector3::Up(); }

  Vector3 TransformPoint(Vector3 local) const;
  Vector3 InverseTransformPoint(Vector3 world) const;
  Vector3 TransformDirection(Vector3 local) const { return rotation() * local; }
  void Translate(Vector3 worldDelta) { SetPosition(position() + worldDelta); }
  void Rotate(Vector3 eulerDegrees) {
    localRotation_ = (localRotation_ * Quaternion::Euler(eulerDegrees)).Normalized();
  }
  void LookAt(Vector3 worldTarget, Vector3 up = Vector3::Up());

  // Re-parents this object. With worldPositionStays the world pose is kept, otherwise the local one.
  // Null makes it a root object of its scene.
  void SetParent(Transform* parent, bool worldPositionStays = true);
  // Moves this object behind its siblings, so that UI drawn in tree order puts it in front of them.
  void SetAsLastSibling();

 private:
  void UpdateWorld() const;

  GameObject& owner_;
  Vector3 localPosition_;
  Quaternion localRotation_;
  Vector3 localScale_ = Vector3::One();
  // A stale object's children are stale too: every invalidation walks down until it meets a stale one.
  mutable bool worldStale_ = true;
  mutable Vector3 worldPosition_;
  mutable Quaternion worldRotation_;
  mutable Vector3 worldScale_ = Vector3::One();
  uint64_t worldVersion_ = 0;
};

class GameObject {
 public:
  GameObject(App& app, std::string name);
  ~GameObject();
  GameObject(const GameObject&) = delete;
  GameObject& operator=(const GameObject&) = delete;

  // Identity and flags.
  App& app() const { return app_; }
  Scene* scene() const { return scene_; }
  uint64_t instanceId() const { return instanceId_; }
  const std::string& name() const { return name_; }
  void SetName(std::string n) { name_ = std::move(n); }
  const std::string& tag() const { return tag_; }
  void SetTag(std::string t) { tag_ = std::move(t); }
  int layer() const { return layer_; }
  void SetLayer(int l) { layer_ = l; }
  bool activeSelf() const { return activeSelf_; }
  bool activeInHierarchy() const { return activeInHierarchy_; }
  // Deactivating stops every routine of the object's and its children's components.
  void SetActive(bool active);
  bool IsDestroyed() const { return destroyRequested_ || !life_.Alive(); }

  Transform& transform() { return transform_; }
  const Transform& transform() const { return transform_; }
  GameObject* parent() const { return parent_; }
  const std::vector<std::unique_ptr<GameObject>>& children() const { return children_; }

  // Components.
  template <class T, class... A>
  T& AddComponent(A&&... args) {
    static_assert(std::is_base_of_v<Component, T>);
    auto c = std::make_unique<T>(std::forward<A>(args)...);
    T& ref = *c;
    AttachComponent(std::move(c));
    return ref;
  }
  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }
  template <class T>
  T* GetComponent() const;
  template <class T>
  void GetComponents(std::vector<T*>& out) const;
  // Depth first from this object, this object included. includeInactive also visits inactive objects.
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const;
  template <class T>
  std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;
  // This object, then its parents up to the root.
  template <class T>
  T* GetComponentInParent(bool includeInactive = false) const;

  const LifeToken& Life() const { return life_; }

 private:
  friend class Transform;
  friend class Scene;
  friend class App;
  friend class ContentBuilder;
  void AttachComponent(std::unique_ptr<Component> c);
  void PropagateActive(bool parentActive);
  template <class F>
  bool Walk(bool includeInactive, F&& f) const;

  App& app_;
  Scene* scene_ = nullptr;
  uint64_t instanceId_;
  std::string name_;
  std::string tag_;
  int layer_ = 0;
  bool activeSelf_ = true;
  bool activeInHierarchy_ = false;  // set once the object is placed in a scene
  bool destroyRequested_ = false;
  bool dontDestroyOnLoad_ = false;
  GameObject* parent_ = nullptr;
  Transform transform_;
  std::vector<std::unique_ptr<GameObject>> children_;
  std::vector<std::unique_ptr<Component>> components_;
  LifeToken life_;
};

class Component {
 public:
  Component() = default;
  virtual ~Component() = default;
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;

  // The class name as used in content files and logs.
  virtual std::string_view TypeName() const { return "Component"; }
  // Declares the designer-set fields (and data-callable methods) of the class; derived classes call
  // their base's Reflect first.
  virtual void Reflect(Reflector&) {}

  GameObject& gameObject() const { return *object_; }
  Transform& transform() const { return object_->transform(); }
  App& app() const { return object_->app(); }
  bool enabled() const { return enabled_; }
  void SetEnabled(bool e);
  // Enabled and on an object that is active in the hierarchy.
  bool isActiveAndEnabled() const { return enabled_ && object_->activeInHierarchy(); }
  bool IsDestroyed() const { return destroyRequested_ || !life_.Alive() || object_->IsDestroyed(); }

  template <class T>
  T* GetComponent() const {
    return object_->GetComponent<T>();
  }

  // Timed routines owned by this component: they end with it and when its object is deactivated.
  // The routine runs at once, inside this call, up to its first wait.
  RoutineHandle StartRoutine(Routine routine);
  void StopRoutine(RoutineHandle& handle);
  void StopAllRoutines();

  const LifeToken& Life() const { return life_; }

  // Callbacks, named by when they run. Whatever becomes active together (a scene file, a template
  // instance, a subtree switched on) stands whole before the first of its Awakes: every Awake runs,
  // depth first in file order, then every OnEnable, and Start comes at the next update phase.
  // An exception thrown from any of them is logged with the object and the class, and the frame goes on.
  virtual void Awake() {}  // on creation (or at first activation when created inactive)
  virtual void OnEnable() {}
  virtual void Start() {}  // when first active, before the first Update
  // Every frame while active and enabled. The base version tells the App that this class has none,
  // so components without an Update cost nothing per frame.
  virtual void Update();
  virtual void OnDisable() {}
  virtual void OnDestroy() {}  // when destroyed, or when its scene unloads
  virtual void OnTriggerEnter(Collider&) {}
  virtual void OnTriggerExit(Collider&) {}
  virtual void OnCollisionEnter(const Collision&) {}
  virtual void OnTransformParentChanged() {}

 private:
  friend class GameObject;
  friend class Transform;
  friend class App;
  friend class Scene;
  friend class ContentBuilder;
  GameObject* object_ = nullptr;
  bool enabled_ = true;
  bool awoken_ = false;
  bool started_ = false;
  bool startQueued_ = false;
  bool enabledCalled_ = false;  // OnEnable ran without a matching OnDisable
  bool destroyRequested_ = false;
  bool wantsUpdate_ = true;
  int32_t updateSlot_ = -1;
  LifeToken life_;
};

// Declares a component class's name. Put it first in the class body.
#define SV_COMPONENT(Class, Base)                       \
 public:                                                \
  using Super = Base;                                   \
  static constexpr std::string_view kTypeName = #Class; \
  std::string_view TypeName() const override {          \
    return kTypeName;                                   \
  }                                                     \
                                                        \
 private:

// ---- template implementations ----

template <class F>
bool GameObject::Walk(bool includeInactive, F&& f) const {
  if (!includeInactive && !activeInHierarchy_) return false;
  if (f(*this)) return true;
  for (auto& c : children_)
    if (c->Walk(includeInactive, f)) return true;
  return false;
}

template <class T>
T* GameObject::GetComponent() const {
  for (auto& c : components_)
    if (!c->destroyRequested_)
      if (auto* t = dynamic_cast<T*>(c.get())) return t;
  return nullptr;
}

template <class T>
void GameObject::GetComponents(std::vector<T*>& out) const {
  for (auto& c : components_)
    if (!c->destroyRequested_)
      if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
}

template <class T>
T* GameObject::GetComponentInChildren(bool includeInactive) const {
  T* found = nullptr;
  // The object itself is searched even when inactive if asked for directly with includeInactive.
  Walk(includeInactive, [&](const GameObject& o) { return (found = o.GetComponent<T>()) != nullptr; });
  return found;
}

template <class T>
std::vector<T*> GameObject::GetComponentsInChildren(bool includeInactive) const {
  std::vector<T*> out;
  Walk(includeInactive, [&](const GameObject& o) {
    o.GetComponents<T>(out);
    return false;
  });
  return out;
}

template <class T>
T* GameObject::GetComponentInParent(bool includeInactive) const {
  for (const GameObject* o = this; o; o = o->parent_) {
    if (!includeInactive && !o->activeInHierarchy_) continue;
    if (auto* t = o->GetComponent<T>()) return t;
  }
  return nullptr;
}

}  // namespace sv
