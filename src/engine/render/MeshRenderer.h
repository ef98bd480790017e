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
  // Adds `overlay` over the others unless it is there already; removes it and only it. Whoever adds a
  // further material (a highlight) takes away its own and leaves the rest drawn.
  void AddOverlayMaterial(const Asset<Material>& overlay) {
    if (!overlay || HasOverlayMaterial(overlay)) return;
    overlayMaterials.push_back(overlay);
  }
  void RemoveOverlayMaterial(const Asset<Material>& overlay) {
    std::erase_if(overlayMaterials, [&](const Asset<Material>& m) { return m.get() == overlay.get(); });
  }
  bool HasOverlayMaterial(const Asset<Material>& overlay) const {
    for (const Asset<Material>& m : overlayMaterials)
      if (m.get() == overlay.get()) return true;
    return false;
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
