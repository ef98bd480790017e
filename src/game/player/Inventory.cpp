#include "game/player/Inventory.h"

#include <vector>

#include "engine/App.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "game/loot/WeightedItem.h"
#include "game/tools/ToolItem.h"
#include "net/NetworkTransform.h"

namespace sv::game {

bool Inventory::TryPickUp(ToolItem* toolItem) {
  if (hasTool() || !toolItem || !networkView) return false;
  if (auto* loot = dynamic_cast<WeightedItem*>(toolItem); loot && !CanCarryWeight(loot->Weight()))
    return false;
  if (toolItem->viewId() == 0) {
    app().log().Warning("Inventory: \"" + toolItem->gameObject().name() +
                        "\" has no view id and cannot be taken");
    return false;
  }
  networkView->RPC("SyncPickUp", net::RemoteTarget::All, toolItem->viewId());
  // The call to All has already run here, so the hand holds the item when it hears it was taken.
  toolItem->OnTaken();
  return true;
}

bool Inventory::TryDrop() {
  if (!hasTool() || !networkView) return false;
  networkView->RPC("SyncTryDrop", net::RemoteTarget::All);
  return true;
}

void Inventory::UseTool() {
  if (ToolItem* tool = currentTool()) tool->SyncUse();
}

WeightedItem* Inventory::GetWeightedItem() const {
  return dynamic_cast<WeightedItem*>(currentTool());
}

std::string Inventory::GetToolInfo() const {
  ToolItem* tool = currentTool();
  if (!tool) return "No tool";
  if (auto* loot = dynamic_cast<WeightedItem*>(tool))
    return loot->objectName() + " ($" + FormatPrice(loot->CurrentPrice()) + ")";
  return tool->objectName();
}

void Inventory::SetWorldParts(ToolItem& tool, bool inWorld) {
  if (auto* sync = tool.GetComponent<net::NetworkTransform>()) sync->SetEnabled(inWorld);
  std::vector<Collider*> colliders;
  tool.gameObject().GetComponents<Collider>(colliders);
  for (Collider* c : colliders) c->SetEnabled(inWorld);
}

void Inventory::SyncPickUp(int32_t toolID) {
  ToolItem* tool = nullptr;
  for (ToolItem* t : app().FindObjectsOfType<ToolItem>(true))
    if (t->viewId() == toolID) {
      tool = t;
      break;
    }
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
    tr.SetLocalPosition(Vector3::Lerp(tr.localPosition(), Vector3::Zero(), t));
    tr.SetLocalRotation(Quaternion::Slerp(tr.localRotation(), Quaternion::Identity(), Mathf::Clamp01(t)));
    co_await NextFrame{};
  }
}

void Inventory::SyncTryDrop() {
  StopAllRoutines();
  ToolItem* tool = currentTool();
  if (!tool) return;
  Transform& tr = tool->transform();
  tr.SetParent(nullptr, true);
  Transform& origin = head ? head->transform() : transform();
  tr.SetPosition(origin.position() - Vector3(0, kDropBelowHead, 0));
  Rigidbody* body = tool->GetComponent<Rigidbody>();
  if (!body) body = &tool->gameObject().AddComponent<Rigidbody>();
  body->SetVelocity(origin.forward() * kTossSpeed);
  if (auto* loot = dynamic_cast<WeightedItem*>(tool)) loot->isUsed = false;
  SetWorldParts(*tool, true);
  currentTool_.Reset();
}

void Inventory::Reflect(Reflector& r) {
  Super::Reflect(r);
  r.Field("_hand", _hand);
  r.Field("head", head);
  r.Field("maxCarryWeight", maxCarryWeight);
}

void Inventory::DeclareRpcs(net::RpcTable& table) {
  // A hand is its owner's: nobody else may fill or empty it.
  table.Add("SyncPickUp", &Inventory::SyncPickUp, net::Sender::Owner);
  table.Add("SyncTryDrop", &Inventory::SyncTryDrop, net::Sender::Owner);
}

void Inventory::Awake() {
  networkView = GetComponent<net::NetworkView>();
}

}  // namespace sv::game
