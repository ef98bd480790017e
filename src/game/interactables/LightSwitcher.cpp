/*
 * Turns a use into a flip of the manager's shared light state; the switch stores no on/off state
 * of its own. Its look is set through SwitchTogle, which activates one of two objects and hides
 * the other.
 */
#include "game/interactables/LightSwitcher.h"

#include "engine/App.h"
#include "game/interactables/InteractionSound.h"
#include "game/interactables/LightManager.h"

namespace sv::game {

void LightSwitcher::Reflect(Reflector& r) {
  Super::Reflect(r);
  r.Field("onSwitched", onSwitched);
  r.Field("onGhostSwitched", onGhostSwitched);
  r.Field("locked", locked);
  r.Field("lightOn", lightOn);
  r.Field("lightOff", lightOff);
}

void LightSwitcher::Init() {
  audioSource = GetComponent<AudioSource>();
  if (lightManager) SwitchTogle(lightManager->currentLightStatus());
}

std::string LightSwitcher::objectName() const {
  if (locked) return "Light switcher locked";
  // With no manager the text falls to the second choice, as if the lights were on.
  return lightManager && !lightManager->currentLightStatus() ? "Lights: switch on" : "Lights: switch off";
}

void LightSwitcher::SwitchTogle(bool isVisible) {
  if (GameObject* on = lightOn.Get()) on->SetActive(isVisible);
  if (GameObject* off = lightOff.Get()) off->SetActive(!isVisible);
}

void LightSwitcher::Action(bool ghost) {
  (void)ghost;  // the ghost uses a switch exactly as a player does
  // Returns before the sound and the event, so a use of a locked switch is silent and onSwitched
  // listeners hear nothing of it.
  if (locked) return;
  if (lightManager)
    lightManager->SetLighting(!lightManager->currentLightStatus());
  else
    app().log().Warning(
        "LightSwitcher " + gameObject().name() +
        " has no light manager: the scene needs a LightManager, whose Init wires every switch");
  PlayInteractionSound(Sound::LightSwitch, audioSource.Get());
  onSwitched.Invoke();
}

}  // namespace sv::game
