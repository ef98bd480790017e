// The base of everything in the house and the truck that a player uses with the action button: doors,
// light switches, the truck's panel and the cart's sell button.
//
// An interaction never acts locally. The HUD calls InformToAct on the user's client, the object raises
// onInteract, and the location's SystemInteractive turns that into the remote call SyncAction(id) to
// every member, on which each member runs Action(false). So every member applies every interaction in
// the same order, the user's own client included. The ghost calls Action(true) directly.
#pragma once

#include <cstdint>
#include <string>

#include "engine/Object.h"
#include "engine/Reflect.h"
#include "engine/audio/AudioSource.h"
#include "engine/ui/UI.h"

namespace sv::game {

class InteractableObject : public Component {
  SV_COMPONENT(InteractableObject, Component)

 public:
  // Unique among the interactable objects of a location and the same on every member: the network
  // names the object by it.
  int32_t id() const { return _id; }
  // Raised (now, synchronously) by InformToAct. Listeners set in content are counted apart from those
  // added at run time, such as the dispatcher's.
  UIEvent<InteractableObject*> onInteract;

  virtual bool isLocked() const { return _isLocked; }
  // What the HUD shows when the player looks at the object.
  virtual std::string objectName() const { return {}; }
  virtual void InformToAct();
  // The effect itself; `ghost` is true when the ghost acts.
  virtual void Action(bool ghost);

  // The base lock. Doors and light switches read their own `locked` flags instead, so this does not
  // stop them; only the truck panel and the cart's button honour it.
  void SetLock(bool isLocked) { _isLocked = isLocked; }

  void Reflect(Reflector& r) override;
  void Awake() override;

 protected:
  int32_t _id = 0;
  bool _isLocked = false;
  Ref<AudioSource> audioSource;  // the object's own source, taken on creation; may be empty
};

}  // namespace sv::game
