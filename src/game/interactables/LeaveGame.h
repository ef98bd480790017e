// The truck's panel, which starts the mission (the truck's door slides open) and ends it (the door slides
// shut, the engine starts, the way in is blocked, and the gallery opens on every member). It has two
// uses and a cool-down from each use until three seconds after its slide ends; after the second use it
// stays locked for good.
#pragma once

#include <string>

#include "engine/Routine.h"
#include "game/interactables/InteractableObject.h"
#include "net/SharedState.h"

namespace sv::game {

class WindowsManager;

class LeaveGame : public InteractableObject, public net::SharedState {
  SV_COMPONENT(LeaveGame, InteractableObject)

 public:
  static constexpr float kSlideDistance = 1.5f;      // world units along x
  static constexpr float kSlideSpeed = 0.5f;         // of the slide per second: two seconds
  static constexpr double kAfterSlideSeconds = 3.0;  // real time

  UIEvent<> onTogled;  // raised on every accepted use (the tutorial listens)
  Ref<AudioSource> truckAudioSource;
  Ref<GameObject> truckDoor;
  Ref<GameObject> enterBlockCollider;  // active exactly when the mission is over
  int32_t useCount = 0;
  bool cooldown = false;

  bool isLocked() const override { return _isLocked || cooldown || useCount == 2; }
  std::string objectName() const override;
  void Action(bool ghost) override;

  // How often it was used: a member that missed the truck's opening sees the truck open (and one that
  // missed the drive away drives away too), or its next use would count for the wrong one.
  int32_t stateId() const override { return id(); }
  void WriteState(net::Writer& w) const override;
  void ReadState(net::Reader& r) override;

  void Reflect(Reflector& r) override;
  void Awake() override;

 private:
  Routine IGameStartOrEnd();
  Ref<WindowsManager> windowsManager;  // found on creation
  RoutineHandle sequence_;
};

}  // namespace sv::game
