// The tutorial's two scripted sequences. Each arms a trigger zone (its own collider) and, when the
// player walks in, takes the controls away and moves the first-person view along a short timeline:
// the closet cinematic walks the player into the closet, shuts its doors and lets the ghost hunt past
// for five seconds; the picture cinematic makes the player flee from the ghost, turns them about to
// face it and waits until they have photographed it to death. Both report to the tutorial controller.
#pragma once

#include <vector>

#include "engine/Event.h"
#include "engine/Object.h"
#include "engine/Reflect.h"
#include "engine/Routine.h"
#include "engine/physics/Collider.h"
#include "engine/ui/UI.h"
#include "game/core/Injector.h"
#include "game/ghost/Ghost.h"
#include "game/journal/PlayerUIController.h"
#include "game/scene/WindowsManager.h"
#include "game/tutorial/TutorialController.h"

namespace sv::game {

class Door;
class PlayerController;

class Cinematic : public Component {
  SV_COMPONENT(Cinematic, Component)

 public:
  Event<> OnComplete;
  Ref<Collider> trigger;  // the object's own collider

  // With `force` false arms the zone; with `force` true runs the timeline now with the scene's player.
  virtual void Activate(bool force);
  bool armed() const { return trigger && trigger->enabled(); }
  bool running() const;

  void Awake() override;
  void OnTriggerEnter(Collider& other) override;

 protected:
  virtual Routine ITimeLine(Ref<PlayerController> controller);
  // The base timeline's end: one frame, then OnComplete.
  Routine IBaseTimeLine();
  void Run(PlayerController& controller);

  RoutineHandle timeline_;
};

class HidingCinematic : public Cinematic, public Injectable {
  SV_COMPONENT(HidingCinematic, Cinematic)
  SV_INJECTABLE(HidingCinematic, Injectable)

 public:
  static void InjectFields(InjectAttribute<HidingCinematic>& a) {
    a.Field(&HidingCinematic::ghost, Access::Public);
    a.Field(&HidingCinematic::tutorialController, Access::Public);
  }
  static constexpr double kDoorPause = 0.5;  // game seconds after each door
  static constexpr double kBeforeHunt = 1;   // real seconds
  static constexpr double kHuntSeconds = 5;  // game seconds the ghost hunts past the closet

  Ghost* ghost = nullptr;
  TutorialController* tutorialController = nullptr;
  Ref<GameObject> wardrobe;
  Ref<GameObject> point;
  float duration = 1;  // seconds of each movement phase
  std::vector<Ref<Door>> doors;

  void Reflect(Reflector& r) override;

 protected:
  Routine ITimeLine(Ref<PlayerController> controller) override;
};

class TakePictureCinematic : public Cinematic, public Injectable {
  SV_COMPONENT(TakePictureCinematic, Cinematic)
  SV_INJECTABLE(TakePictureCinematic, Injectable)

 public:
  static void InjectFields(InjectAttribute<TakePictureCinematic>& a) {
    a.Field(&TakePictureCinematic::ghost, Access::Public);
    a.Field(&TakePictureCinematic::windowsManager, Access::Public);
    a.Field(&TakePictureCinematic::playerUIController, Access::Public);
    a.Field(&TakePictureCinematic::tutorialController, Access::Public);
  }
  static constexpr double kAfterWindow = 0.1;  // real seconds
  static constexpr float kGhostSpeed = 0.5f;   // the ghost's pace while the player takes the picture
  static constexpr float kNodDegrees = 25;

  Ghost* ghost = nullptr;
  WindowsManager* windowsManager = nullptr;
  PlayerUIController* playerUIController = nullptr;
  TutorialController* tutorialController = nullptr;
  UIEvent<> onStepComplete;
  Ref<GameObject> spawnPoint;
  Ref<GameObject> point;
  Ref<GameObject> point2;
  float duration = 1;  // seconds of the flight; the turn takes half of it

  GameObject* GetSpawnPoint() const { return spawnPoint.Get(); }
  // Stops a running timeline (the revive restarts it from the top).
  void StopTimeLines();

  void Reflect(Reflector& r) override;

 protected:
  Routine ITimeLine(Ref<PlayerController> controller) override;
};

}  // namespace sv::game
