// A loaded scene: its root objects in enumeration order and its scene-wide services (the physics world,
// the navigation mesh), which live exactly as long as the scene.
#pragma once

#include <memory>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/Object.h"

namespace sv {

// Base of everything a scene holds besides its objects; destroyed after the objects when the scene ends.
class SceneService {
 public:
  virtual ~SceneService() = default;
};

class Scene {
 public:
  Scene(App& app, std::string name) : app_(app), name_(std::move(name)) {}
  ~Scene();
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  const std::string& name() const { return name_; }
  App& app() const { return app_; }
  const std::vector<std::unique_ptr<GameObject>>& roots() const { return roots_; }
  // True while a loaded scene's objects are being placed and woken, before sceneLoaded: work that needs
  // the whole scene (building the navigation mesh) waits until it is false.
  bool loading() const { return loading_; }

  // Scene-wide services by type, created on first use with Get<T>().
  template <class T>
  T& Service() {
    auto it = services_.find(typeid(T));
    if (it == services_.end()) {
      auto s = std::make_unique<T>(*this);
      T& ref = *s;
      services_.emplace(typeid(T), std::move(s));
      serviceOrder_.push_back(&ref);
      return ref;
    }
    return static_cast<T&>(*it->second);
  }
  template <class T>
  T* FindService() const {
    auto it = services_.find(typeid(T));
    return it == services_.end() ? nullptr : static_cast<T*>(it->second.get());
  }

  // Visits every object depth first in enumeration order (file order, then creation order).
  template <class F>
  void ForEachObject(bool includeInactive, F&& f) const {
    for (auto& r : roots_) VisitTree(*r, includeInactive, f);
  }
  // The same walk, stopping at the first object for which `f` returns true; returns that object or null.
  template <class F>
  GameObject* FindFirst(bool includeInactive, F&& f) const {
    for (auto& r : roots_)
      if (GameObject* o = FindInTree(*r, includeInactive, f)) return o;
    return nullptr;
  }

 private:
  friend class App;
  friend class GameObject;
  friend class Transform;
  friend class ContentBuilder;
  template <class F>
  static void VisitTree(GameObject& o, bool includeInactive, F& f) {
    if (!includeInactive && !o.activeInHierarchy()) return;
    f(o);
    for (size_t i = 0; i < o.children().size(); ++i) VisitTree(*o.children()[i], includeInactive, f);
  }

  template <class F>
  static GameObject* FindInTree(GameObject& o, bool includeInactive, F& f) {
    if (!includeInactive && !o.activeInHierarchy()) return nullptr;
    if (f(o)) return &o;
    for (size_t i = 0; i < o.children().size(); ++i)
      if (GameObject* found = FindInTree(*o.children()[i], includeInactive, f)) return found;
    return nullptr;
  }

  App& app_;
  std::string name_;
  std::vector<std::unique_ptr<GameObject>> roots_;
  std::unordered_map<std::type_index, std::unique_ptr<SceneService>> services_;
  std::vector<SceneService*> serviceOrder_;
  bool loading_ = false;
};

}  // namespace sv
