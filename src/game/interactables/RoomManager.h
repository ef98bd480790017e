// Answers the questions the ghost, the players and the tools ask about the house: is a point inside it,
// which room holds it, are two points in one room. Every query looks at the rooms of the loaded scene in
// enumeration order; where boxes of two rooms overlap, the room listed first wins.
//
// The queries need no instance (they read the current App's scene); the component exists so that the
// location's injector can hand it to the players and the ghost.
#pragma once

#include "engine/App.h"
#include "engine/Math.h"
#include "engine/Object.h"

namespace sv::game {

class Room;

class RoomManager : public Component {
  SV_COMPONENT(RoomManager, Component)

 public:
  // The first room with a box that holds the point, or null.
  static Room* GetRoom(Vector3 point);
  static Room* GetRoom(App& app, Vector3 point);
  // The first room whose id is `id`, or null.
  static Room* FindRoomById(App& app, int32_t id);

  bool IsInHouse(Vector3 point) const { return GetRoom(app(), point) != nullptr; }
  // True only when both points lie in the same room; two points outside every room are not "in one room".
  bool IsInOneRoom(Vector3 point1, Vector3 point2) const;
};

}  // namespace sv::game
