/*
 * Registers the scene folder's components and its one data asset type, so that the registry knows
 * them by type.
 */
#include "game/core/Registration.h"
#include "engine/Registry.h"
#include "game/scene/ContentLoader.h"
#include "game/scene/Locations.h"
#include "game/scene/LookAtCamera.h"
#include "game/scene/WindowsManager.h"

namespace sv::game {

void RegisterSceneComponents(ComponentRegistry& r) {
  r.Add<Window>();
  r.Add<PromptWindow>();
  r.Add<WindowsManager>();
  r.Add<WindowOpener>();
  r.Add<LoadingScreen>();
  r.Add<LookAtCamera>();
  r.Add<ContentLoader>();
  r.AddAsset<Location>();
}

}  // namespace sv::game
