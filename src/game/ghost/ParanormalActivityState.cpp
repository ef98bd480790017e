/*
 * Logs the burst, then hands the ghost to the idle state from within Start.
 */
#include "game/ghost/ParanormalActivityState.h"

#include "engine/App.h"
#include "game/ghost/Ghost.h"
#include "game/ghost/IdleState.h"

namespace sv::game {

void ParanormalActivityState::Start(Ghost& ghost) {
  ghost.app().log().Info("PARANORMAL");
  ghost.SetState<IdleState>();
}

}  // namespace sv::game
