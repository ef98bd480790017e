// Components that draw a mesh with a material. Whether something is seen is exactly whether its
// renderer components are enabled (the ghost's skin is shown and hidden this way), so the headless
// renderer and the desktop one agree on visibility without any drawing.
#pragma once

#include <string>
#include <vector>

#include "engine/Object.h"
#include "engine/Reflect.h"
#include "engine/render/Material.h"

namespace sv {

class MeshRendererBase : public Component {
  SV_COMPONENT(MeshRendererBase, Component)

 public:
  // A built-in primitive ("Cube", "Quad", "Plane", "Capsule", "Sphere") or a mesh resource path.
  std::string mesh = "Cube";
  Asset<Material> material;
  // Drawn over the mesh after `material`, in order (a highlight's glow): the renderer's further materials.
  std::vector<Asset<Material>> overlayMaterials;

  void Reflect(Reflector& r) override {
    r.Field("mesh", mesh);
    r.Field("material", material);
    r.Field("overlayMaterials", overlayMaterials);
  }
  // Seen when enabled on an active object.
  bool isVisible() const { return isActiveAndEnabled(); }
};

class MeshRenderer : public MeshRendererBase {
  SV_COMPONENT(MeshRenderer, MeshRendererBase)
};

// A mesh deformed by a skeleton (characters, the ghost's skins). Headless runs keep the pose abstract:
// the Animator says which state plays.
class SkinnedMeshRenderer : public MeshRendererBase {
  SV_COMPONENT(SkinnedMeshRenderer, MeshRendererBase)
};

}  // namespace sv
