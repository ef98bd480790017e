// The location's one interaction dispatcher. Init hooks every active interactable object of the scene;
// each object's onInteract becomes the remote call SyncAction(id) to every member of the team (the sender
// runs it at once, inside the sending call), and every receiver runs Action(false) on the first object of
// its list with that id. An object that is inactive when Init runs stays out of the list for the rest of
// the mission.
#pragma once

#include <cstdint>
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
  struct Hook {
    Ref<InteractableObject> object;
    ListenerHandle handle;
  };
  std::vector<Hook> hooks_;
};

}  // namespace sv::game
