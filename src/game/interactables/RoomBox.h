// The box of a room or a haven: axis-aligned, stored relative to the world position of the object that
// owns it. The owner's rotation and scale play no part, so a designer can turn a room's object to tidy
// the scene without moving what the ghost and the tools think the room covers.
#pragma once

#include "engine/Math.h"
#include "engine/Reflect.h"

namespace sv::game {

struct RoomBox {
  Vector3 center;                 // offset from the owner's world position
  Vector3 size = Vector3::One();  // full extent on each axis, world units

  void Reflect(Reflector& r) {
    r.Field("center", center);
    r.Field("size", size);
  }
  // Faces count as inside, so two rooms that share a wall plane both claim points on it and the
  // scene's order decides.
  bool Contains(Vector3 ownerPosition, Vector3 point) const {
    return Bounds{ownerPosition + center, size}.Contains(point);
  }
  Bounds WorldBounds(Vector3 ownerPosition) const { return {ownerPosition + center, size}; }
};

}  // namespace sv::game
