// A room of the house: one or more boxes (see RoomBox) and the navigation points the ghost walks
// between. Rooms are level data; they never change while a location is loaded, but moving a room's
// object carries its boxes along (translation only).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/Object.h"
#include "engine/Reflect.h"
#include "game/interactables/RoomBox.h"

namespace sv::game {

class Room : public Component {
  SV_COMPONENT(Room, Component)

 public:
  // Unique within a location; the ghost's start room travels over the network by this number.
  int32_t _id = 0;
  bool allowGhostSpawn = false;
  int32_t floorLevel = 0;  // storey number, for organising the scene only
  // At least one per room (the hunting ghost patrols the nearest player's room); at least two in a room
  // that allows the ghost to spawn, because the idle ghost never picks the point it stands on.
  std::vector<Ref<GameObject>> navigationPoints;
  RoomBox bounds;
  std::vector<RoomBox> additionalBounds;  // for rooms that are not one box

  int32_t id() const { return _id; }

  // The additional boxes in list order, then the main one.
  bool Contains(Vector3 point) const;

  void Reflect(Reflector& r) override;
  void OnEnable() override;
  void OnDisable() override;
};

}  // namespace sv::game
