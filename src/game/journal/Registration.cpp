/*
 * Adds the journal's component types, and one asset type, to the component registry in a single
 * function.
 */
#include "game/core/Registration.h"
#include "engine/Registry.h"
#include "game/journal/CameraConfig.h"
#include "game/journal/CharacterSelection.h"
#include "game/journal/ConfigWheel.h"
#include "game/journal/Dashboard.h"
#include "game/journal/DashboardController.h"
#include "game/journal/Gallery.h"
#include "game/journal/GhostPhotosGenerator.h"
#include "game/journal/MissionResults.h"
#include "game/journal/SettingsWindow.h"
#include "game/journal/SwapIcon.h"
#include "game/journal/TasksManager.h"
#include "game/loot/ObjectsInfo.h"
#include "game/loot/ObjectsInfoGenerator.h"

namespace sv::game {

void RegisterJournalComponents(ComponentRegistry& r) {
  r.Add<CameraConfig>();
  r.Add<CharacterSelection>();
  r.Add<ConfigWheel>();
  r.Add<Dashboard>();
  r.Add<DashboardController>();
  r.Add<EvidenceSlot>();
  r.Add<Gallery>();
  // Small parts need their own entry although they share a header with the class that copies them:
  // GhostPhoto is in GhostPhotosGenerator.h, PhotoFrame in Gallery.h and ResultLine in
  // MissionResults.h.
  r.Add<GhostPhoto>();
  r.Add<GhostPhotosGenerator>();
  r.Add<GhostSlot>();
  r.Add<MissionResults>();
  r.Add<PhotoFrame>();
  r.Add<ResultLine>();
  r.Add<SettingsWindow>();
  r.Add<SwapIcon>();
  r.Add<TasksManager>();
  // The catalogue pages belong to the loot's data, but only the journal shows them.
  r.Add<ObjectsInfoGenerator>();
  // Goes in through AddAsset as an asset type, unlike the component types above.
  r.AddAsset<ObjectsInfo>();
}

}  // namespace sv::game
