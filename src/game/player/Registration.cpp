/*
 * Adds the player's component types to the component registry in one call, from the body and its
 * controls to the HUD and phrase buttons.
 */
#include "game/core/Registration.h"
#include "engine/Registry.h"
#include "game/player/HandPoint.h"
#include "game/player/HudMessages.h"
#include "game/player/Inventory.h"
#include "game/player/Joystick.h"
#include "game/player/MissionObjectives.h"
#include "game/player/PhraseContainer.h"
#include "game/player/PlayerBehaviour.h"
#include "game/player/PlayerController.h"
#include "game/player/PlayerUI.h"
#include "game/player/SystemInteractive.h"
#include "game/player/TutorialCursor.h"

namespace sv::game {

// A new player component needs its own line here as well as its header above.
void RegisterPlayerComponents(ComponentRegistry& r) {
  r.Add<PlayerBehaviour>();
  r.Add<PlayerController>();
  r.Add<Inventory>();
  r.Add<PlayerUI>();
  r.Add<Joystick>();
  r.Add<HandPoint>();
  r.Add<HudMessages>();
  r.Add<MissionObjectives>();
  r.Add<TutorialCursor>();
  r.Add<SystemInteractive>();
  r.Add<PhraseContainer>();
  // PhraseButton has no header named after it above; its type arrives through one of the others.
  r.Add<PhraseButton>();
}

}  // namespace sv::game
