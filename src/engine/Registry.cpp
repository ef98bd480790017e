#include "engine/Registry.h"

#include "engine/audio/AudioSource.h"
#include "engine/ui/UI.h"

namespace sv {

void RegisterEngineComponents(ComponentRegistry& r) {
  RegisterUIComponents(r);
  RegisterAudioComponents(r);
}

}  // namespace sv
