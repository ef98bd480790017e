// The HUD's talk button for touch screens: the voice is on while a finger holds it (push-to-talk), as
// the desktop's talk key holds it.
#pragma once

#include "engine/Object.h"
#include "engine/ui/UI.h"

namespace sv::game {

class TalkButton : public Component, public IPointerHandler {
  SV_COMPONENT(TalkButton, Component)
 public:
  void OnPointerDown(const PointerEventData& event) override;
  void OnPointerUp(const PointerEventData& event) override;
  void OnDisable() override;
  bool held() const { return held_; }

 private:
  bool held_ = false;
};

}  // namespace sv::game
