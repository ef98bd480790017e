// The death scare: a small stage with its own camera, far from the house, where the mission's ghost skin
// plays its scare animation to the dying player with a scream. It runs on the dying player's own client
// only; each scare makes and removes its own copy of the skin, so a second death scares again.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/Object.h"
#include "engine/Reflect.h"
#include "engine/Resources.h"
#include "engine/Routine.h"
#include "engine/audio/AudioSource.h"
#include "engine/camera/Camera.h"
#include "engine/render/Animator.h"
#include "engine/ui/UI.h"

namespace sv::game {

class ScreamerScene : public Component {
  SV_COMPONENT(ScreamerScene, Component)

 public:
  static constexpr const char* kSkinFolder = "GhostSkins";
  static constexpr const char* kTrigger = "Screamer";
  static constexpr double kBeforeCamera = 0.1;  // game seconds from the skin's appearance to the cut
  static constexpr double kBeforeScream = 0.5;  // game seconds
  static constexpr double kScream = 2.0;        // real seconds: the end comes even while the game is paused

  UIEvent<> onScreamerEnd;
  Ref<GameObject> ghostPosition;  // where the scaring skin stands, with its rotation

  // Takes the audio source, finds the stage camera (also when inactive) and switches it off, and picks
  // the skin: item `ghostSkinID` of the "GhostSkins" templates sorted by name, as the ghost's own skin.
  void Init(Asset<AnimatorController> screamerAnimation, int32_t ghostSkinID);
  void Screamer();

  Camera* stageCamera() const { return camera.Get(); }
  // Whether the stage camera draws now.
  bool stageCameraOn() const { return camera && camera->isActiveAndEnabled(); }
  // The skin copy of the running scare, or null.
  GameObject* currentSkin() const { return skinInstance_.Get(); }
  const std::shared_ptr<const Template>& ghostSkin() const { return ghostSkin_; }

  void Reflect(Reflector& r) override;

 private:
  Routine IScreamer();
  void SetStageCamera(bool on);

  Ref<AudioSource> audioSource;
  Ref<Animator> animator;  // of the current scaring skin
  Ref<Camera> camera;
  std::shared_ptr<const Template> ghostSkin_;
  Asset<AnimatorController> screamerAnimation;
  Ref<GameObject> skinInstance_;
  RoutineHandle scare_;
};

}  // namespace sv::game
