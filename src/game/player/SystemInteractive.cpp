/*
 * Makes an interaction by one member happen for the whole team. Init collects the scene's
 * interactable objects and listens to each; when one is used, its id travels as a remote call, and
 * SyncAction runs the action on the object with that id. Before a call is carried out, its
 * sender's player must stand near enough to the object. Ids therefore have to match between
 * members, and Init must have run for an id to be found.
 */
#include "game/player/SystemInteractive.h"

#include "engine/App.h"
#include "game/interactables/InteractableObject.h"
#include "game/player/PlayerBehaviour.h"

namespace sv::game {

void SystemInteractive::Reflect(Reflector& r) {
  r.Field("allInteractableObjects", allInteractableObjects);
  r.Field("maxActionDistance", maxActionDistance);
}

void SystemInteractive::Init() {
  // The count and names logged here are those of the list as it stood before this call; the scene
  // search below replaces it.
  Log& log = app().log();
  log.Info("[SystemInteractive] SystemInteractive Init called, found " +
           std::to_string(allInteractableObjects.size()) + " interactable objects");
  for (auto& io : allInteractableObjects)
    if (io) log.Info("[SystemInteractive] Found interactable: " + io->gameObject().name());
  networkView = GetComponent<net::NetworkView>();
  if (!networkView)
    log.Warning("[SystemInteractive] no NetworkView on " + gameObject().name() +
                ": interactions act on this device only; give the object a NetworkView with a fixed viewId");
  // A second Init (a scene that calls it again) must not make every interaction travel twice.
  Unhook();
  allInteractableObjects.clear();
  for (InteractableObject* io : app().FindObjectsOfType<InteractableObject>()) {
    allInteractableObjects.emplace_back(io);
    // The listener holds a guarded reference, so an object that outlives this component calls
    // nothing.
    ListenerHandle h =
        io->onInteract.AddListener([guard = Ref<SystemInteractive>(this)](InteractableObject* o) {
          if (SystemInteractive* self = guard.Get()) self->DoSyncAction(o);
        });
    hooks_.push_back({Ref<InteractableObject>(io), h});
  }
}

void SystemInteractive::DoSyncAction(InteractableObject* io) {
  if (!io) return;
  app().log().Info("DoSyncAction called for object: " + io->gameObject().name() +
                   ", id: " + std::to_string(io->id()));
  // With a view the action is left to the remote call and not also run here, so it is not done
  // twice.
  if (net::NetworkView* view = networkView.Get())
    view->RPC("SyncAction", net::RemoteTarget::All, io->id());
  else
    SyncAction(io->id());
}

void SystemInteractive::DeclareRpcs(net::RpcTable& table) {
  // Interactable ids are set in the content, inside the scene's range of fixed ids.
  table.Add("SyncAction", &SystemInteractive::SyncAction, net::Sender::Any,
            {net::ArgRange::Int("interactable", 1, net::kMaxSceneViewId)});
  // The check returns the reason for a refusal, and an empty string lets the call through. The
  // argument is read as int32_t, so it must stay in step with SyncAction's parameter.
  table.Vet("SyncAction", [this](const std::vector<net::RpcArg>& args, const net::RpcInfo& info) {
    return WhyNotWithinReach(std::get<int32_t>(args[0]), info.senderActor);
  });
}

void SystemInteractive::SyncAction(int32_t id) {
  // The first object with the id acts and an unknown id does nothing. WhyNotWithinReach scans the
  // same list in the same order, so the object measured is the one that acts.
  for (auto& ref : allInteractableObjects)
    if (InteractableObject* io = ref.Get(); io && io->id() == id) {
      io->Action(false);
      return;
    }
}

std::string SystemInteractive::WhyNotWithinReach(int32_t id, int32_t actor) const {
  InteractableObject* target = nullptr;
  for (auto& ref : allInteractableObjects)
    if (InteractableObject* io = ref.Get(); io && io->id() == id) {
      target = io;
      break;
    }
  if (!target) return "no interactable object has id " + std::to_string(id);
  // The distance is taken from this machine's copy of the sender's player, not from anything the
  // call claims. With a maximum of 3, a player 3 units away passes and one at 3.5 is refused.
  for (PlayerBehaviour* p : app().FindObjectsOfType<PlayerBehaviour>()) {
    if (p->ownerActor() != actor) continue;
    float d = (p->transform().position() - target->transform().position()).Magnitude();
    if (d > maxActionDistance)
      return "its player stands " + std::to_string(d) + " units from \"" + target->gameObject().name() +
             "\", out of reach";
    return {};
  }
  // A sender without a player copy here cannot be measured, so the call is refused.
  return "actor " + std::to_string(actor) + " has no player here";
}

void SystemInteractive::Unhook() {
  // Objects already destroyed are skipped; their hooks are just forgotten.
  for (auto& h : hooks_)
    if (InteractableObject* io = h.object.Get()) io->onInteract.RemoveListener(h.handle);
  hooks_.clear();
}

void SystemInteractive::OnDestroy() {
  Unhook();
}

}  // namespace sv::game
