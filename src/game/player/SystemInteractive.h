// The location's one interaction dispatcher. Init hooks every active interactable object of the scene;
// each object's onInteract becomes the remote call SyncAction(id) to every member of the team, and every
// receiver runs Action(false) on the first object of its list with that id. An object that is inactive when
// Init runs stays out of the list for the rest of the mission.
//
// Any member may interact, so the master client vets each interaction before it reaches everyone: the
// sender's player must stand within reach of the object, as the master sees the house.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/Event.h"
#include "engine/Object.h"
#include "engine/Reflect.h"
#include "net/NetworkView.h"
#include "net/Rpc.h"

namespace sv::game {

class InteractableObject;

class SystemInteractive : public Component, public net::RpcReceiver {
  SV_COMPONENT(SystemInteractive, Component)

 public:
  std::vector<Ref<InteractableObject>> allInteractableObjects;
  Ref<net::NetworkView> networkView;  // taken at Init
  // How far from an object's origin its interactor may stand: the action button's reach (2.5), half
  // of a door's width, and what the master's copy of a walking player may trail behind.
  float maxActionDistance = 6.0f;

  void Init();
  // The listener on every object's onInteract.
  void DoSyncAction(InteractableObject* io);
  // The remote call's handler: the first listed object with `id` acts as a player would. An unknown id
  // does nothing.
  void SyncAction(int32_t id);

  void Reflect(Reflector& r) override;
  void DeclareRpcs(net::RpcTable& table) override;
  void OnDestroy() override;

 private:
  void Unhook();
  std::string WhyNotWithinReach(int32_t id, int32_t actor) const;
  struct Hook {
    Ref<InteractableObject> object;
    ListenerHandle handle;
  };
  std::vector<Hook> hooks_;
};

}  // namespace sv::game
