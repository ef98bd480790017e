// The volume that breaks the EMF reader while the reader is inside it, switched on by the ghost for a
// pre-hunt and hunt of kinds with the EMF evidence. It works on the master client only (Init switches its
// object off elsewhere, ready for a member that takes the ghost over) and watches the first reader of the
// scene; the zone is its collider's world-space box.
#pragma once

#include "engine/Object.h"
#include "engine/Reflect.h"
#include "engine/Routine.h"
#include "engine/physics/Collider.h"

namespace sv::game {

// What the zone needs of a reader: its place (the component's object) and a way to break and repair it.
// The EMF reader implements it; anything else that a zone should break can too.
class EMFBreakable {
 public:
  virtual ~EMFBreakable() = default;
  virtual void SetBrokenStatus(bool isBroken) = 0;
};

class EMFBrokenZone : public Component {
  SV_COMPONENT(EMFBrokenZone, Component)

 public:
  // On a client that is not the master client the zone's object is switched off; the collider is taken.
  void Init(bool isMasterClient);
  // (Re)starts the watch.
  void Activate();
  void Deactivate();

  // The reader being watched, once found (null before the first watch or when the scene has none).
  Component* emfReader() const { return readerObject_.Get(); }
  // Whether a world position lies in the zone now.
  bool Contains(Vector3 position) const;

  void Reflect(Reflector& r) override;

 private:
  Routine IWaitForEMF();
  bool ReaderInside() const;

  Ref<Collider> collider;
  Ref<Component> readerObject_;
  EMFBreakable* reader_ = nullptr;  // valid while readerObject_ is
  RoutineHandle watch_;
};

}  // namespace sv::game
