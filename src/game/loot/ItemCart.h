// The cart by the truck: a trigger volume that counts the loot dropped into it, with a value label.
// The cart is worth the present prices of the counted items: a knock on a counted item lowers it at
// once. While that reaches the target the sell button shows (and hides again when a knock takes the cart
// below it); the sale destroys the counted items on every member and, two seconds later, the master client
// ends the mission through GhostSync's EndGame.
//
// Every member keeps its own list and value, driven by the same remote calls: any member whose physics
// sees an item enter or leave reports it, and since an item is counted once, the duplicate reports of the
// other members change nothing. A held item is never counted: its collider is off while it is in a hand,
// and an add for an item held on the receiving machine is dropped too.
#pragma once

#include "net/SharedState.h"

#include <cstdint>
#include <string>
#include <vector>

#include "engine/Object.h"
#include "engine/Ref.h"
#include "engine/Reflect.h"
#include "engine/Resources.h"
#include "engine/Routine.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/physics/Collider.h"
#include "engine/ui/UI.h"
#include "net/NetworkView.h"
#include "net/Rpc.h"

namespace sv::game {

class GhostSync;
class WeightedItem;

// Red when worthless, green when full: x is clamped to 0..1.
Color ValueColor(float x);

class ItemCart : public Component, public net::RpcReceiver, public net::SharedState {
  SV_COMPONENT(ItemCart, Component)

 public:
  static constexpr double kVictoryDelay = 2;  // game seconds from the sale to the end of the mission
  static constexpr Vector3 kDefaultTriggerSize{1, 0.5f, 1};

  // ---- designer fields ----
  Ref<GhostSync> ghostSync;  // found in the scene at creation when the scene does not name it
  float targetValue = 10000;
  Ref<Text> cartValueText;           // "$4200/$10000"
  Ref<GameObject> sellButtonObject;  // hidden until the target is reached
  Asset<AudioClip> itemAddedSound;
  Asset<AudioClip> targetReachedSound;

  // ---- state ----
  Ref<net::NetworkView> networkView;
  Ref<BoxCollider> cartCollider;  // the trigger volume; added when the cart has none
  std::vector<Ref<WeightedItem>> itemsInCart;
  Ref<AudioSource> audioSource;
  // The sum of the counted items' present prices (once sold: what the sale was worth).
  float currentCartValue = 0;
  bool targetReached = false;
  bool sold() const { return sold_; }
  bool IsCounted(const WeightedItem* item) const;

  // Asks every member to sell what the cart holds.
  void SellAllItems();
  void UpdateCartValueText();

  // ---- remote-call handlers ----
  // An unknown view id, an item counted already or held here: nothing.
  void AddItemToCart(int32_t itemViewID);
  // An unknown view id or an item not counted: nothing.
  void RemoveItemFromCart(int32_t itemViewID);
  void SyncSellAllItems();

  // The counted items by view id, the value, whether the target was reached and whether it was sold.
  int32_t stateId() const override { return networkView ? networkView->viewId : 0; }
  void WriteState(net::Writer& w) const override;
  void ReadState(net::Reader& r) override;

  void Reflect(Reflector& r) override;
  void DeclareRpcs(net::RpcTable& table) override;
  void Awake() override;
  void OnDestroy() override;
  void OnTriggerEnter(Collider& other) override;
  void OnTriggerExit(Collider& other) override;

 private:
  Routine VictorySequence();
  WeightedItem* FindItem(int32_t viewId) const;
  void Send(const char* name, int32_t viewId);
  void PlayClip(const Asset<AudioClip>& clip);
  void Count(WeightedItem& item);
  void Uncount(const WeightedItem& item);
  void UncountAll();
  // Sums the counted items' present prices; the label and the sell button follow.
  void Revalue();
  bool sold_ = false;
  std::vector<ListenerHandle> priceListeners_;  // one per entry of itemsInCart, in the same order
};

}  // namespace sv::game
