// What the designer-field example takes for granted: a component with one field of each kind it shows
// and a method content may call.
#include <vector>

#include "engine/Math.h"
#include "engine/Object.h"
#include "engine/Ref.h"
#include "engine/Reflect.h"
#include "engine/Resources.h"
#include "engine/audio/AudioClip.h"

namespace sv::examples {

class StartScreenIniter : public Component {
  SV_COMPONENT(StartScreenIniter, Component)
 public:
  float speed = 1;
  Ref<GameObject> pivot;
  Asset<AudioClip> clip;
  std::vector<Vector3> points;
  void SinglePlay() {}

#include "engine/Reflect.1.inc"
};

}  // namespace sv::examples
