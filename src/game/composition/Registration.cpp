/*
 * Hands the window types, the window manager, the Initer components and the content loader to the
 * registry the caller passes in, one Add per type, and keeps no state of its own.
 */
#include "game/Registration.h"
#include "engine/Registry.h"
#include "game/composition/CharacterMenuIniter.h"
#include "game/composition/ContentLoader.h"
#include "game/composition/GameIniter.h"
#include "game/composition/LocationIniter.h"
#include "game/composition/MultiplayerStartScreenIniter.h"
#include "game/composition/StartScreenIniter.h"
#include "game/composition/WindowsManager.h"

namespace sv::game {

void RegisterCompositionComponents(ComponentRegistry& r) {
  r.Add<Window>();
  r.Add<PromptWindow>();
  r.Add<WindowsManager>();
  r.Add<LoadingScreen>();
  r.Add<GameIniter>();
  r.Add<StartScreenIniter>();
  r.Add<CharacterMenuIniter>();
  r.Add<MultiplayerStartScreenIniter>();
  r.Add<LocationIniter>();
  r.Add<ContentLoader>();
}

}  // namespace sv::game
