/*
 * Adds TalkButton to the component registry that the caller passes in.
 */
#include "game/core/Registration.h"

#include "engine/Registry.h"
#include "game/voice/TalkButton.h"

namespace sv::game {

void RegisterVoiceComponents(ComponentRegistry& r) {
  r.Add<TalkButton>();
}

}  // namespace sv::game
