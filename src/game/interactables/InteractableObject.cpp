/*
 * Supplies the shared half of an interaction: InformToAct only announces the use through
 * onInteract, and the effect is left to each class's Action.
 */
#include "game/interactables/InteractableObject.h"

#include "engine/App.h"

namespace sv::game {

void InteractableObject::Reflect(Reflector& r) {
  r.Field("_id", _id);
  r.Field("onInteract", onInteract);
  r.Field("_isLocked", _isLocked);
  r.Method("InformToAct", &InteractableObject::InformToAct);
}

void InteractableObject::Awake() {
  audioSource = GetComponent<AudioSource>();
}

void InteractableObject::InformToAct() {
  // The logged count covers listeners set in content only, so it can read 0 while the dispatcher
  // is listening.
  app().log().Info("[InteractableObject] InformToAct called on: " + gameObject().name() +
                   ", listeners count: " + std::to_string(onInteract.PersistentListenerCount()));
  onInteract.Invoke(this);
}

// Does nothing by default; Door and LeaveGame override it.
void InteractableObject::Action(bool ghost) {
  (void)ghost;
}

}  // namespace sv::game
