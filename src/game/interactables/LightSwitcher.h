// A light switch. Every switch turns all the house's lights on or off through the location's
// LightManager, which keeps every switch's on/off look in step and blocks them all during a hunt.
#pragma once

#include <string>

#include "game/core/Injector.h"
#include "game/interactables/InteractableObject.h"

namespace sv::game {

class LightManager;

class LightSwitcher : public InteractableObject, public Injectable {
  SV_COMPONENT(LightSwitcher, InteractableObject)
  SV_INJECTABLE(LightSwitcher, Injectable)

 public:
  static void InjectFields(InjectAttribute<LightSwitcher>& a) {
    a.Field(&LightSwitcher::lightManager, Access::Public);
  }

  LightManager* lightManager = nullptr;  // injected; set by the manager's Init
  UIEvent<> onSwitched;                  // raised after every accepted use
  UIEvent<> onGhostSwitched;             // for content; nothing in the game raises it
  bool locked = false;
  Ref<GameObject> lightOn;   // shown while the lights are on
  Ref<GameObject> lightOff;  // shown while they are off

  bool isLocked() const override { return locked; }
  // What a use does: the house's lights go the other way.
  std::string objectName() const override;
  void Action(bool ghost) override;

  // Called by the light manager after wiring: takes the audio source and shows the current state.
  void Init();
  void SwitchTogle(bool isVisible);

  void Reflect(Reflector& r) override;
};

}  // namespace sv::game
