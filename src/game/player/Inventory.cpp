/*
 * Moves a single tool between the world and a player's hand by remote calls. A pick-up takes two:
 * TryPickUp asks the master, and RequestPickUp there either logs a refusal or sends SyncPickUp to
 * all, which fills currentTool_. A drop needs no approval, so TryDrop sends SyncTryDrop to all
 * directly. While held, a tool has its transform sync, colliders and rigidbody off, and Release
 * restores them; a member's departure also ends in Release, without a remote call of its own.
 */
#include "game/player/Inventory.h"

#include <vector>

#include "engine/App.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "game/tools/ToolItem.h"
#include "net/NetworkClient.h"
#include "net/NetworkTransform.h"

namespace sv::game {

bool Inventory::TryPickUp(ToolItem* toolItem) {
  if (hasTool() || !toolItem || !networkView) return false;
  if (auto weight = toolItem->carryWeight(); weight && !CanCarryWeight(*weight)) return false;
  // FindTool looks items up by view id, so 0 could match any other item that has none.
  if (toolItem->viewId() == 0) {
    app().log().Warning("Inventory: \"" + toolItem->gameObject().name() +
                        "\" has no view id and cannot be taken");
    return false;
  }
  // True means only that the request went out; the hand stays empty until SyncPickUp arrives.
  networkView->RPC("RequestPickUp", net::RemoteTarget::MasterClient, toolItem->viewId());
  return true;
}

ToolItem* Inventory::FindTool(int32_t toolID) const {
  for (ToolItem* t : app().FindObjectsOfType<ToolItem>(true))
    if (t->viewId() == toolID) return t;
  return nullptr;
}

void Inventory::RequestPickUp(int32_t toolID) {
  ToolItem* tool = FindTool(toolID);
  // Null stands for consent; the checks run from missing item to full hand to another holder, and
  // the first that applies is the logged reason.
  const char* refusal = nullptr;
  if (!tool)
    refusal = "no such item";
  else if (hasTool())
    refusal = "the hand is full";
  else
    for (Inventory* other : app().FindObjectsOfType<Inventory>(true))
      if (other->currentTool() == tool) {
        refusal = "someone holds it";
        break;
      }
  if (refusal) {
    app().log().Info("Inventory: pick-up of item " + std::to_string(toolID) + " by \"" + gameObject().name() +
                     "\" refused: " + refusal);
    return;
  }
  networkView->RPC("SyncPickUp", net::RemoteTarget::All, toolID);
}

bool Inventory::TryDrop() {
  if (!hasTool() || !networkView) return false;
  networkView->RPC("SyncTryDrop", net::RemoteTarget::All);
  return true;
}

void Inventory::UseTool() {
  if (ToolItem* tool = currentTool()) tool->SyncUse();
}

std::string Inventory::GetToolInfo() const {
  ToolItem* tool = currentTool();
  if (!tool) return "No tool";
  return tool->handInfo();
}

// Sync and colliders switch together: a held tool follows the hand, so neither networked positions
// nor collisions may act on it.
void Inventory::SetWorldParts(ToolItem& tool, bool inWorld) {
  if (auto* sync = tool.GetComponent<net::NetworkTransform>()) sync->SetEnabled(inWorld);
  std::vector<Collider*> colliders;
  tool.gameObject().GetComponents<Collider>(colliders);
  for (Collider* c : colliders) c->SetEnabled(inWorld);
}

void Inventory::SyncPickUp(int32_t toolID) {
  ToolItem* tool = FindTool(toolID);
  if (!tool) {
    app().log().Warning("Inventory: pick-up of unknown item " + std::to_string(toolID) + " ignored");
    return;
  }
  currentTool_ = tool;
  SetWorldParts(*tool, false);
  if (auto* body = tool->GetComponent<Rigidbody>()) {
    // Out of the world now, not at the end of the frame: this frame's physics step must not move it.
    body->SetEnabled(false);
    app().Destroy(*body);
  }
  StartRoutine(IPickUpAnimation(Ref<ToolItem>(tool)));
  // The picker's own machine hears that it got the item.
  if (networkView->IsMine()) tool->OnTaken();
  onHandChanged.Invoke();
}

Routine Inventory::IPickUpAnimation(Ref<ToolItem> tool) {
  if (!tool || !_hand) co_return;
  tool->transform().SetParent(&_hand->transform(), true);
  float t = 0;
  co_await NextFrame{};
  while (true) {
    t += app().time().deltaTime;
    if (t > 1 || !tool) co_return;
    Transform& tr = tool->transform();
    // Each step starts from the current offset, not the first one, so the pull grows: at 0.1 s
    // frames 90% of the offset is left after one step and 72% after two.
    tr.SetLocalPosition(Vector3::Lerp(tr.localPosition(), Vector3::Zero(), t));
    tr.SetLocalRotation(Quaternion::Slerp(tr.localRotation(), Quaternion::Identity(), Mathf::Clamp01(t)));
    co_await NextFrame{};
  }
}

void Inventory::SyncTryDrop() {
  Transform& origin = head ? head->transform() : transform();
  Release(origin.forward() * kTossSpeed);
}

void Inventory::Release(Vector3 velocity) {
  // Stopped before the tool is unparented: a running pick-up animation would otherwise keep
  // pulling its local position, by then a world position, towards the origin.
  StopAllRoutines();
  ToolItem* tool = currentTool();
  if (!tool) return;
  Transform& tr = tool->transform();
  tr.SetParent(nullptr, true);
  Transform& origin = head ? head->transform() : transform();
  tr.SetPosition(origin.position() - Vector3(0, kDropBelowHead, 0));
  Rigidbody* body = tool->GetComponent<Rigidbody>();
  // SyncPickUp destroyed the body, so a dropped tool normally gets a new one before its velocity
  // is set.
  if (!body) body = &tool->gameObject().AddComponent<Rigidbody>();
  body->SetVelocity(velocity);
  tool->OnDropped();
  SetWorldParts(*tool, true);
  currentTool_.Reset();
  onHandChanged.Invoke();
}

void Inventory::Reflect(Reflector& r) {
  Super::Reflect(r);
  r.Field("_hand", _hand);
  r.Field("head", head);
  r.Field("maxCarryWeight", maxCarryWeight);
}

void Inventory::DeclareRpcs(net::RpcTable& table) {
  // Only the owner asks for its hand to be filled or empties it; only the master says who gets a thing.
  table.Add("RequestPickUp", &Inventory::RequestPickUp, net::Sender::Owner, {net::ArgRange::ViewId("tool")});
  table.Add("SyncPickUp", &Inventory::SyncPickUp, net::Sender::MasterClient, {net::ArgRange::ViewId("tool")});
  table.Add("SyncTryDrop", &Inventory::SyncTryDrop, net::Sender::Owner);
}

void Inventory::Awake() {
  networkView = GetComponent<net::NetworkView>();
  if (auto* client = app().FindService<net::NetworkClient>()) {
    Ref<Inventory> self(this);
    leaving_ = client->onMemberLeaving.AddListener([self](const net::Member& m) {
      if (Inventory* inv = self.Get()) inv->OnMemberLeaving(m.actorNumber);
    });
  }
}

void Inventory::OnDestroy() {
  if (auto* client = app().FindService<net::NetworkClient>())
    client->onMemberLeaving.RemoveListener(leaving_);
}

// Only the inventory owned by the departing actor reacts; zero velocity releases the tool just
// below the head without a toss.
void Inventory::OnMemberLeaving(int32_t actor) {
  // Every member runs this for the same departure, so the thing lands on each of them alike; the
  // position sync of a thing in the world then keeps them together.
  if (networkView && networkView->ownerActor == actor && hasTool()) Release(Vector3::Zero());
}

}  // namespace sv::game
