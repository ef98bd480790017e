// A hinged door: the house's doors, the front door and the leaves of closets and wardrobes.
//
// The Door component sits on the hinge object, whose shut pose is its identity local rotation (the
// door's frame, its parent, carries the wall's orientation). Opening turns the hinge 90 degrees about
// the vertical axis, the other way when `mirror` is set. A player's swing takes one second with its
// sound at the start; the ghost's takes a tenth of a second with the ghost's door sound at the end.
// A locked door does nothing, for players and the ghost alike, and keeps its pose.
#pragma once

#include "net/SharedState.h"

#include <string>

#include "engine/Routine.h"
#include "engine/render/AnimationCurve.h"
#include "game/interactables/InteractableObject.h"

namespace sv::game {

class Door : public InteractableObject, public net::SharedState {
  SV_COMPONENT(Door, InteractableObject)

 public:
  static constexpr float kOpenAngle = 90.0f;     // degrees about +Y
  static constexpr float kGhostSpeedUp = 10.0f;  // the ghost swings ten times as fast

  bool isOpened = false;
  bool locked = false;
  AnimationCurve animation;  // progress 0..1 over the swing's 0..1
  bool mirror = false;       // opens the other way
  bool isMain = false;       // the house's front door, locked during hunts
  bool isWardrobe = false;   // a closet or wardrobe door (its own sound; shelters players)

  bool main() const { return isMain; }
  bool isLocked() const override { return locked; }
  std::string objectName() const override;
  void Action(bool ghost) override;
  // Shuts the door the ghost's way if it is open, then sets its lock (the tutorial's closet).
  void GhostSetLock(bool isLocked);

  // Open or shut and locked or not; a swing under way is written as where it ends.
  int32_t stateId() const override { return id(); }
  void WriteState(net::Writer& w) const override;
  void ReadState(net::Reader& r) override;

  void Reflect(Reflector& r) override;

 private:
  Quaternion PoseFor(bool open) const;
  Routine IAnimate(bool isOpen, bool ghost);
  RoutineHandle swing_;
};

}  // namespace sv::game
