#include "engine/Scene.h"

namespace sv {

Scene::~Scene() {
  // The App has already run OnDestroy for the objects; services go last, newest first, because later
  // services may use earlier ones.
  roots_.clear();
  for (auto it = serviceOrder_.rbegin(); it != serviceOrder_.rend(); ++it)
    for (auto& [type, s] : services_)
      if (s.get() == *it) s.reset();
  services_.clear();
}

}  // namespace sv
