// The start screen's way into the tutorial: plays alone (offline, a team of one) in the tutorial's
// location. Its button calls Play from the start screen's content.
#pragma once

#include "engine/Object.h"
#include "engine/Reflect.h"

namespace sv::game {

class TutorialStarter : public Component {
  SV_COMPONENT(TutorialStarter, Component)
 public:
  void Play();
  void Reflect(Reflector& r) override;
};

}  // namespace sv::game
