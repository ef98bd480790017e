// What the routine example takes for granted: a light to blink, and a component that starts the
// routine and keeps its handle.
#include "engine/Object.h"
#include "engine/Routine.h"
#include "engine/render/Light.h"

namespace sv::examples {

#include "engine/Routine.1.inc"

class Blinker : public Component {
  SV_COMPONENT(Blinker, Component)
 public:
  Light* light = nullptr;
  RoutineHandle handle;

  void Start() override {
#include "engine/Routine.2.inc"
  }
};

}  // namespace sv::examples
