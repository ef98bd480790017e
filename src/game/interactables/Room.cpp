/*
 * Tests points against the room's boxes, placed from the object's position at the moment of the
 * call, and marks the scene's cached room list stale when a room is enabled or disabled, so the
 * next query rebuilds it.
 */
#include "game/interactables/Room.h"

#include "game/interactables/SceneIndex.h"

namespace sv::game {

void Room::Reflect(Reflector& r) {
  r.Field("_id", _id);
  r.Field("allowGhostSpawn", allowGhostSpawn);
  r.Field("floorLevel", floorLevel);
  r.Field("navigationPoints", navigationPoints);
  r.Field("bounds", bounds);
  r.Field("additionalBounds", additionalBounds);
}

bool Room::Contains(Vector3 point) const {
  Vector3 origin = transform().position();
  for (const RoomBox& b : additionalBounds)
    if (b.Contains(origin, point)) return true;
  return bounds.Contains(origin, point);
}

void Room::OnEnable() {
  SceneIndex<Room>::MarkStale(app());
}
void Room::OnDisable() {
  SceneIndex<Room>::MarkStale(app());
}

}  // namespace sv::game
