/*
 * Copies the remembered camera's rotation, not its direction from the label, so labels stay
 * parallel to the screen.
 */
#include "game/scene/LookAtCamera.h"

#include "engine/App.h"

namespace sv::game {

void LookAtCamera::Awake() {
  camera = Camera::main(app());
}

void LookAtCamera::Update() {
  Camera* cam = camera.Get();
  if (!cam) return;
  Transform& view = cam->transform();
  transform().SetRotation(Quaternion::LookRotation(view.forward(), view.up()));
}

}  // namespace sv::game
