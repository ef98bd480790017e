/*
 * Fills a registry with the engine's component classes, one subsystem after another; Add assigns
 * by kTypeName, so a later class with the same name replaces the earlier one.
 */
#include "engine/Registry.h"

#include "engine/audio/AudioSource.h"
#include "engine/camera/Camera.h"
#include "engine/navigation/NavMesh.h"
#include "engine/physics/Collider.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/Renderer.h"
#include "engine/ui/UI.h"

namespace sv {

void RegisterEngineComponents(ComponentRegistry& r) {
  RegisterUIComponents(r);
  RegisterAudioComponents(r);
  RegisterRenderComponents(r);
  RegisterPhysicsComponents(r);
  RegisterCameraComponents(r);
  RegisterNavigationComponents(r);
  r.Add<ParticleSystem>();
}

}  // namespace sv
