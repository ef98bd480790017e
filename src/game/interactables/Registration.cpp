/*
 * Enters the classes for interactable objects, lights and rooms in the component registry by type;
 * the light-map data goes in through AddAsset because the light manager holds it as an asset, not
 * as a component.
 */
#include "game/core/Registration.h"
#include "engine/Registry.h"
#include "game/interactables/CustomLightmapData.h"
#include "game/interactables/Door.h"
#include "game/interactables/InteractableObject.h"
#include "game/interactables/LeaveGame.h"
#include "game/interactables/LightManager.h"
#include "game/interactables/LightSwitcher.h"
#include "game/interactables/Room.h"
#include "game/interactables/RoomManager.h"

namespace sv::game {

void RegisterInteractablesComponents(ComponentRegistry& r) {
  r.Add<InteractableObject>();
  r.Add<Door>();
  r.Add<LeaveGame>();
  r.Add<LightSwitcher>();
  r.Add<LightManager>();
  r.AddAsset<CustomLightmapData>();
  r.Add<Room>();
  r.Add<RoomManager>();
}

}  // namespace sv::game
