// A hiding place (a closet, a wardrobe): one box (see RoomBox) and the doors that close it. A player
// inside a haven whose doors are all shut is sheltered from the hunting ghost; a haven without doors
// always shelters. Havens lie inside the boxes of a room, so a hunt whose every player hides still has a
// room to patrol.
#pragma once

#include <vector>

#include "engine/App.h"
#include "engine/Object.h"
#include "engine/Reflect.h"
#include "game/interactables/RoomBox.h"

namespace sv::game {

class Door;

class Haven : public Component {
  SV_COMPONENT(Haven, Component)

 public:
  std::vector<Ref<Door>> doors;
  RoomBox bounds;

  bool Contains(Vector3 position) const { return bounds.Contains(transform().position(), position); }
  // True when no door of the list is open (an empty entry is skipped).
  bool AllDoorsShut() const;

  // Over the havens of the current App's scene, in enumeration order.
  static bool IsInHaven(Vector3 position) { return FindHaven(position) != nullptr; }
  static Haven* FindHaven(Vector3 position);
  static Haven* FindHaven(App& app, Vector3 position);
  // The hunt's test: inside a haven (the first that holds the position) and none of its doors open.
  static bool IsSheltered(Vector3 position);
  static bool IsSheltered(App& app, Vector3 position);

  void Reflect(Reflector& r) override;
  void OnEnable() override;
  void OnDisable() override;
};

}  // namespace sv::game
