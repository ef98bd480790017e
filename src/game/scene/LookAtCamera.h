// Keeps a label square to the screen: every frame it takes the rotation of the camera that was the main
// one when it was created. Once that camera is gone, it stops turning.
#pragma once

#include "engine/Object.h"
#include "engine/Ref.h"
#include "engine/camera/Camera.h"

namespace sv::game {

class LookAtCamera : public Component {
  SV_COMPONENT(LookAtCamera, Component)

 public:
  Ref<Camera> camera;

  void Awake() override;
  void Update() override;
};

}  // namespace sv::game
