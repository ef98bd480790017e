/*
 * Runs the object tree: cached world poses, re-parenting, activation and the enable callbacks of
 * components. Local poses are the stored truth; a change marks the subtree stale, and the next
 * read recomputes the world pose from the parents down. Activation flows down the same tree,
 * reporting each object whose state changes to the App between BeginWake and EndWake. Components
 * hand their routines, start queue and guarded callbacks to the App as well.
 */
#include "engine/Object.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "engine/App.h"
#include "engine/Routine.h"
#include "engine/Scene.h"

namespace sv {

// ---- Transform ----

Transform* Transform::parent() const {
  return owner_.parent_ ? &owner_.parent_->transform_ : nullptr;
}
size_t Transform::childCount() const {
  return owner_.children_.size();
}
Transform& Transform::GetChild(size_t i) const {
  // at() throws std::out_of_range for a bad index.
  return owner_.children_.at(i)->transform_;
}

// Takes one path part per pass: "A/B" looks for A among the children, then for B below it. An
// empty path returns this transform. The first child with a matching name is taken without
// backtracking, so if two children are called A and only the second has a B, the result is null.
// Inactive children are found too.
Transform* Transform::Find(std::string_view path) const {
  const GameObject* cur = &owner_;
  while (!path.empty()) {
    size_t slash = path.find('/');
    std::string_view part = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    const GameObject* next = nullptr;
    for (auto& c : cur->children_)
      if (c->name_ == part) {
        next = c.get();
        break;
      }
    if (!next) return nullptr;
    cur = next;
  }
  return const_cast<Transform*>(&cur->transform_);
}

void Transform::Invalidate() {
  // A stale object already has a stale subtree, so the walk can stop. The version therefore rises
  // once per stale period, not once per move: a mirror that notes the version must also read the
  // pose, or later moves leave the number unchanged.
  if (worldStale_) return;
  worldStale_ = true;
  ++worldVersion_;
  for (auto& c : owner_.children_) c->transform_.Invalidate();
}

void Transform::UpdateWorld() const {
  if (!worldStale_) return;
  if (const GameObject* p = owner_.parent_) {
    const Transform& pt = p->transform_;
    // The parent is refreshed first, so a fresh object never sits below a stale one. Invalidate()
    // depends on that to stop early.
    pt.UpdateWorld();
    worldRotation_ = (pt.worldRotation_ * localRotation_).Normalized();
    // Scale is multiplied axis by axis, so the skew of a turned child under an unevenly scaled
    // parent is not represented.
    worldScale_ = Vector3::Scale(pt.worldScale_, localScale_);
    // Scale, then rotate, then move. With the parent at (10, 0, 0), yaw 90 and scale 2, local (0,
    // 0, 1) becomes (0, 0, 2), then (2, 0, 0), and ends at (12, 0, 0).
    worldPosition_ = pt.worldPosition_ + pt.worldRotation_ * Vector3::Scale(pt.worldScale_, localPosition_);
  } else {
    worldRotation_ = localRotation_;
    worldScale_ = localScale_;
    worldPosition_ = localPosition_;
  }
  worldStale_ = false;
}

Vector3 Transform::TransformPoint(Vector3 local) const {
  return position() + rotation() * Vector3::Scale(lossyScale(), local);
}

Vector3 Transform::InverseTransformPoint(Vector3 world) const {
  // Undoes TransformPoint in reverse order: move, rotate, then scale. An axis scaled to zero has
  // lost its coordinate, so it yields 0 rather than infinity.
  Vector3 d = rotation().Inverse() * (world - position());
  Vector3 s = lossyScale();
  auto safe = [](float v, float k) { return std::fabs(k) > 1e-12f ? v / k : 0.0f; };
  return {safe(d.x, s.x), safe(d.y, s.y), safe(d.z, s.z)};
}

// Setting the pose an object already has (a network mirror does so every frame while its owner stands
// still) changes nothing, so the version stays and mirrors of the pose need not read it again. Compared
// bit for bit: a sign of zero is a change.
void Transform::SetPosition(Vector3 world) {
  Vector3 local = owner_.parent_ ? owner_.parent_->transform_.InverseTransformPoint(world) : world;
  if (SameBits(local, localPosition_)) return;
  localPosition_ = local;
  Invalidate();
}

void Transform::SetRotation(Quaternion world) {
  world = world.Normalized();
  // World rotation is parent * local, so the parent's inverse goes on the left.
  Quaternion local =
      owner_.parent_ ? (owner_.parent_->transform_.rotation().Inverse() * world).Normalized() : world;
  if (SameBits(local, localRotation_)) return;
  localRotation_ = local;
  Invalidate();
}

void Transform::LookAt(Vector3 target, Vector3 up) {
  Vector3 d = target - position();
  // A target at the object's own position gives no direction; the rotation is kept, where
  // LookRotation would return the identity.
  if (d.SqrMagnitude() < 1e-12f) return;
  SetRotation(Quaternion::LookRotation(d, up));
}

void Transform::SetParent(Transform* newParent, bool worldPositionStays) {
  GameObject& self = owner_;
  GameObject* np = newParent ? &newParent->owner_ : nullptr;
  // Setting the current parent again changes nothing: sibling order stays and no callback runs.
  if (np == self.parent_) return;
  for (GameObject* p = np; p; p = p->parent_)
    assert(p != &self && "an object cannot become its own descendant");
  // Read before the link changes, since afterwards these calls would answer relative to the new
  // parent.
  Vector3 wp = position();
  Quaternion wr = rotation();
  Vector3 ws = lossyScale();

  std::unique_ptr<GameObject> owned;
  Scene* scene = self.scene_;
  if (self.parent_) {
    auto& sib = self.parent_->children_;
    auto it = std::find_if(sib.begin(), sib.end(), [&](auto& c) { return c.get() == &self; });
    // The owning pointer is taken out before its slot is erased; erasing it while it still owned
    // the object would delete the object in the middle of this call.
    owned = std::move(*it);
    sib.erase(it);
  } else if (scene) {
    auto& roots = scene->roots_;
    auto it = std::find_if(roots.begin(), roots.end(), [&](auto& c) { return c.get() == &self; });
    if (it != roots.end()) {
      owned = std::move(*it);
      roots.erase(it);
    }
  }
  assert(owned && "re-parenting an object that nothing owns");
  self.parent_ = np;
  self.app_.StructureChanged();  // what sits above an object is part of the structure
  // The pose reads above left this object fresh, so this call does not stop early: it raises the
  // version and marks the subtree, even when the local pose is kept.
  Invalidate();
  if (np) {
    np->children_.push_back(std::move(owned));
  } else if (scene) {
    scene->roots_.push_back(std::move(owned));
  }
  if (worldPositionStays) {
    SetPosition(wp);
    SetRotation(wr);
    Vector3 ps = np ? np->transform_.lossyScale() : Vector3::One();
    // Example: world scale 2 under a parent of scale 4 gives local 0.5. On an axis where the
    // parent's scale is zero, the world value is used as it is.
    auto safe = [](float v, float k) { return std::fabs(k) > 1e-12f ? v / k : v; };
    SetLocalScale({safe(ws.x, ps.x), safe(ws.y, ps.y), safe(ws.z, ps.z)});
  }
  bool parentActive = np ? np->activeInHierarchy_ : (scene != nullptr);
  size_t wake = self.app_.BeginWake();
  // The new parent may be active when the old one was not, or the reverse, so the whole subtree is
  // worked out again.
  self.PropagateActive(parentActive);
  self.app_.EndWake(wake);
  for (auto& c : self.components_)
    if (!c->destroyRequested_) c->OnTransformParentChanged();
}

void Transform::SetAsLastSibling() {
  GameObject& self = owner_;
  auto move = [&](std::vector<std::unique_ptr<GameObject>>& list) {
    auto it = std::find_if(list.begin(), list.end(), [&](auto& c) { return c.get() == &self; });
    // Shifts the later siblings forward by one and keeps their order: moving B in A B C D gives A
    // C D B.
    if (it != list.end()) std::rotate(it, it + 1, list.end());
  };
  if (self.parent_)
    move(self.parent_->children_);
  else if (self.scene_)
    move(self.scene_->roots_);
  self.app_.StructureChanged();
}

// ---- GameObject ----

GameObject::GameObject(App& app, std::string name)
    : app_(app), instanceId_(app.NextInstanceId()), name_(std::move(name)), transform_(*this) {}

GameObject::~GameObject() {
  // Marked dead first, so IsDestroyed() is already true while the children and components are
  // being torn down.
  life_.Kill();
  // Children and components go with their owner; the App already ran their OnDestroy.
  children_.clear();
  components_.clear();
}

void GameObject::AttachComponent(std::unique_ptr<Component> c) {
  // Set before the App hears of the component, because gameObject(), transform() and app() all
  // dereference it.
  c->object_ = this;
  components_.push_back(std::move(c));
  if (scene_) app_.OnComponentAttached(*components_.back());
}

void GameObject::SetActive(bool active) {
  if (activeSelf_ == active) return;
  activeSelf_ = active;
  // An inactive parent keeps this object inactive whatever its own flag says; a root depends only
  // on being in a scene.
  bool parentActive = parent_ ? parent_->activeInHierarchy_ : (scene_ != nullptr);
  size_t wake = app_.BeginWake();
  PropagateActive(parentActive);
  app_.EndWake(wake);
}

void GameObject::PropagateActive(bool parentActive) {
  bool now = parentActive && activeSelf_ && scene_ != nullptr;
  if (now == activeInHierarchy_) {
    // Children may still differ when this object just moved under another parent.
    for (size_t i = 0; i < children_.size(); ++i) children_[i]->PropagateActive(now);
    return;
  }
  // Set before the App is told, so code run from there sees the new state. Parents are handled
  // before their children.
  activeInHierarchy_ = now;
  if (now)
    app_.OnObjectActivated(*this);
  else
    app_.OnObjectDeactivated(*this);
  // Walks by index because an iterator would be invalidated if code run on activation added a
  // child.
  for (size_t i = 0; i < children_.size(); ++i) children_[i]->PropagateActive(now);
}

// ---- Component ----

void Component::SetEnabled(bool e) {
  if (enabled_ == e) return;
  enabled_ = e;
  // On an inactive object, or before Awake, only the flag changes and no callback runs.
  if (!object_ || !object_->activeInHierarchy() || !awoken_) return;
  if (e) {
    if (!enabledCalled_) {
      // Set before the callback so that a SetEnabled(false) made inside OnEnable still gets its
      // matching OnDisable.
      enabledCalled_ = true;
      app().Guarded(*this, "OnEnable", [this] { OnEnable(); });
    }
    if (!started_) app().QueueStart(*this);
  } else if (enabledCalled_) {
    enabledCalled_ = false;
    app().Guarded(*this, "OnDisable", [this] { OnDisable(); });
  }
}

// An override that calls this base version clears the flag too.
void Component::Update() {
  // Reached only by classes without an Update of their own: take this component off the per-frame list.
  wantsUpdate_ = false;
}

RoutineHandle Component::StartRoutine(Routine routine) {
  return app().routines().Start(*this, std::move(routine));
}

void Component::StopRoutine(RoutineHandle& handle) {
  if (handle) app().routines().Stop(handle.id());
  // Clearing the handle makes a second stop through it do nothing.
  handle.Clear();
}

void Component::StopAllRoutines() {
  app().routines().StopAll(this);
}

}  // namespace sv
