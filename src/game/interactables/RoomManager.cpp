/*
 * Answers room queries with a linear search of the scene's cached list of enabled rooms, stopping
 * at the first match.
 */
#include "game/interactables/RoomManager.h"

#include "game/interactables/Room.h"
#include "game/interactables/SceneIndex.h"

namespace sv::game {

Room* RoomManager::GetRoom(Vector3 point) {
  return GetRoom(App::Current(), point);
}

Room* RoomManager::GetRoom(App& app, Vector3 point) {
  for (Room* room : SceneIndex<Room>::Of(app).Members())
    if (room->Contains(point)) return room;
  return nullptr;
}

Room* RoomManager::FindRoomById(App& app, int32_t id) {
  for (Room* room : SceneIndex<Room>::Of(app).Members())
    if (room->id() == id) return room;
  return nullptr;
}

bool RoomManager::IsInOneRoom(Vector3 point1, Vector3 point2) const {
  Room* a = GetRoom(app(), point1);
  // Where rooms overlap, each point counts for its first listed room only, so two points inside
  // one box can still give false.
  return a != nullptr && a == GetRoom(app(), point2);
}

}  // namespace sv::game
