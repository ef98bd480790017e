// A two-picture toggle on an icon button: the "on" picture while its setting is on, the other while off.
#pragma once

#include <string>

#include "engine/Event.h"
#include "engine/ui/UI.h"

namespace sv::game {

class SwapIcon : public Component {
  SV_COMPONENT(SwapIcon, Component)
 public:
  Event<bool> onToggled;      // the new state, raised by Toggle only
  std::string defaultSprite;  // shown while the setting is on
  std::string toggledSprite;  // shown while it is off
  Ref<Button> button;
  std::string outputTarget;  // "SFX": the effects setting; anything else: the music setting
  bool isToggled = false;    // the setting is on

  void Reflect(Reflector& r) override;
  void Start() override;
  void Toggle();
  void SetToggle(bool toggle);

 private:
  void ShowPicture();
};

}  // namespace sv::game
