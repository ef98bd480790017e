// The player's hand: at most one carried thing (a tool or a piece of loot), with no slots and no
// switching. Picking up and dropping travel as remote calls on the player's own view to every member, so
// every copy of the player holds the same thing in the same hand; the held thing's own use is the
// thing's business and only passes through here.
//
// A pick-up is a request to the master client, which alone says who gets a thing: two players reaching
// for the same tool in the same moment would otherwise each fill their hand first and hear of the other
// after. The master confirms with SyncPickUp to every member, in the order the requests reached it, and
// drops a request for a thing someone holds or from a hand that is full by then. A drop needs no
// answer: only the holder can make it.
//
// When the holder leaves or drops off, every member puts what it held down where it stood, before the
// networking layer removes the player (and everything in its hand) with it.
//
// While held, a thing has no physics body, its collider and position sync are off, and it is a child of
// `_hand` (on avatars the hand hangs in the skin's HandPoint).
#pragma once

#include <string>

#include "engine/Event.h"
#include "engine/Object.h"
#include "engine/Reflect.h"
#include "engine/Routine.h"
#include "game/core/ToolKind.h"
#include "net/NetworkView.h"
#include "net/Rpc.h"

namespace sv::game {

class ToolItem;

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
  // The hand filled or emptied on this member (a confirmed pick-up, a drop, a catch-up). Raised now,
  // inside the call that changed it, after the change; a refused request changes nothing and raises
  // nothing.
  Event<> onHandChanged;

  GameObject* hand() const { return _hand.Get(); }
  bool hasTool() const { return static_cast<bool>(currentTool_); }
  ToolItem* currentTool() const { return currentTool_.Get(); }

  // Asks the master client to put `toolItem` in this hand on every member. False, and nothing sent, when
  // a thing is held already, the item is too heavy, or there is no item. True says the request went
  // out; the hand fills once the master's answer arrives (at once on the master client itself).
  bool TryPickUp(ToolItem* toolItem);
  // Asks every member to drop the held thing; false, and nothing sent, when the hand is empty.
  bool TryDrop();
  // Uses the held thing (its SyncUse); nothing when the hand is empty.
  void UseTool();
  // The held thing as its own class when it is of that kind (see ItemAs), else null.
  template <class T>
  T* heldAs() const {
    return ItemAs<T>(currentTool());
  }
  bool CanCarryWeight(float weight) const { return weight <= maxCarryWeight; }
  // "No tool", or what the held thing says of itself (its name; a price too for loot).
  std::string GetToolInfo() const;

  // ---- remote-call handlers ----
  // On the master client: the owner's request; confirmed to every member or dropped.
  void RequestPickUp(int32_t toolID);
  void SyncPickUp(int32_t toolID);
  void SyncTryDrop();

  void Reflect(Reflector& r) override;
  void DeclareRpcs(net::RpcTable& table) override;
  void Awake() override;
  void OnDestroy() override;

 private:
  Routine IPickUpAnimation(Ref<ToolItem> tool);
  static void SetWorldParts(ToolItem& tool, bool inWorld);
  ToolItem* FindTool(int32_t toolID) const;
  // Puts the held thing back in the world below the head, moving at `velocity`, with its body back.
  void Release(Vector3 velocity);
  void OnMemberLeaving(int32_t actor);
  Ref<ToolItem> currentTool_;
  ListenerHandle leaving_;
};

}  // namespace sv::game
