// A cached list of the live components of one class in the loaded scene, in the scene's enumeration
// order. Rooms and havens are asked about every frame (the EMF reader) but never change while a
// location is loaded, so walking the whole scene per query would be wasted work. Members mark the index
// stale when they appear or go; the next query walks the scene once and rebuilds.
#pragma once

#include <vector>

#include "engine/App.h"

namespace sv::game {

template <class T>
class SceneIndex : public AppService {
 public:
  explicit SceneIndex(App& app) : app_(app) {
    sceneHook_ = app_.sceneLoaded().AddListener([this](Scene&) { stale_ = true; });
  }
  ~SceneIndex() override { app_.sceneLoaded().RemoveListener(sceneHook_); }

  static SceneIndex& Of(App& app) { return app.Service<SceneIndex>(); }
  // Called by T when it becomes enabled or disabled, is destroyed, or changes its place in the scene.
  static void MarkStale(App& app) {
    if (auto* index = app.FindService<SceneIndex>()) index->stale_ = true;
  }

  // The members in enumeration order. The pointers are valid until the next structural change; do not
  // keep them across frames.
  const std::vector<T*>& Members() {
    if (stale_) {
      members_ = app_.FindObjectsOfType<T>();
      std::erase_if(members_, [](T* t) { return !t->isActiveAndEnabled(); });
      stale_ = false;
    }
    return members_;
  }

 private:
  App& app_;
  std::vector<T*> members_;
  bool stale_ = true;
  ListenerHandle sceneHook_;
};

}  // namespace sv::game
