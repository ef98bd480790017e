// The player's hand: at most one carried thing (a tool or a piece of loot), with no slots and no
// switching. Picking up and dropping travel as remote calls on the player's own view to every member, so
// every copy of the player holds the same thing in the same hand; the held thing's own use is the
// thing's business and only passes through here.
//
// While held, a thing has no physics body, its collider and position sync are off, and it is a child of
// `_hand` (on avatars the hand hangs in the skin's HandPoint).
#pragma once

#include <string>

#include "engine/Object.h"
#include "engine/Reflect.h"
#include "engine/Routine.h"
#include "net/NetworkView.h"
#include "net/Rpc.h"

namespace sv::game {

class ToolItem;
class WeightedItem;

class Inventory : public Component, public net::RpcReceiver {
  SV_COMPONENT(Inventory, Component)

 public:
  static constexpr float kTossSpeed = 5.0f;      // m/s along the head's forward
  static constexpr float kDropBelowHead = 0.1f;  // world units

  // ---- designer fields ----
  Ref<GameObject> _hand;
  Ref<GameObject> head;          // origin and direction of a drop
  float maxCarryWeight = 20.0f;  // kg; loot up to exactly this weight can be carried

  Ref<net::NetworkView> networkView;  // the player's view, cached on creation

  GameObject* hand() const { return _hand.Get(); }
  bool hasTool() const { return static_cast<bool>(currentTool_); }
  ToolItem* currentTool() const { return currentTool_.Get(); }

  // Asks every member to put `toolItem` in this hand. False, and nothing sent, when a thing is held
  // already, the item is too heavy, or there is no item.
  bool TryPickUp(ToolItem* toolItem);
  // Asks every member to drop the held thing; false, and nothing sent, when the hand is empty.
  bool TryDrop();
  // Uses the held thing (its SyncUse); nothing when the hand is empty.
  void UseTool();
  WeightedItem* GetWeightedItem() const;
  bool CanCarryWeight(float weight) const { return weight <= maxCarryWeight; }
  // "No tool"; "Vase ($12.50)" for loot; the tool's name otherwise.
  std::string GetToolInfo() const;

  // ---- remote-call handlers ----
  void SyncPickUp(int32_t toolID);
  void SyncTryDrop();

  void Reflect(Reflector& r) override;
  void DeclareRpcs(net::RpcTable& table) override;
  void Awake() override;

 private:
  Routine IPickUpAnimation(Ref<ToolItem> tool);
  static void SetWorldParts(ToolItem& tool, bool inWorld);
  Ref<ToolItem> currentTool_;
};

}  // namespace sv::game
