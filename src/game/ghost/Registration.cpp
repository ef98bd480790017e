/*
 * Enters the ghost's two data assets and eight component types in the registry passed in, keeping
 * no state of its own.
 */
#include "game/core/Registration.h"
#include "engine/Registry.h"
#include "game/core/Evidence.h"
#include "game/core/GhostProfile.h"
#include "game/ghost/EMFBrokenZone.h"
#include "game/ghost/GameDataCollector.h"
#include "game/ghost/Ghost.h"
#include "game/ghost/GhostPresenter.h"
#include "game/ghost/GhostSync.h"
#include "game/ghost/GhostView.h"
#include "game/ghost/Haven.h"
#include "game/ghost/ScreamerScene.h"

namespace sv::game {

void RegisterGhostComponents(ComponentRegistry& r) {
  r.AddAsset<Evidence>();
  r.AddAsset<GhostProfile>();
  // Idle, pre-hunt, hunt and the other IGhostState classes have no entry here: they are not
  // components, and the ghost creates a fresh one at every switch.
  r.Add<Haven>();
  r.Add<EMFBrokenZone>();
  r.Add<GhostPresenter>();
  r.Add<GhostView>();
  r.Add<ScreamerScene>();
  r.Add<Ghost>();
  r.Add<GhostSync>();
  r.Add<GameDataCollector>();
}

}  // namespace sv::game
