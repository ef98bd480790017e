#include "game/loot/ItemCart.h"

#include <algorithm>

#include "engine/App.h"
#include "game/core/GameEvents.h"
#include "game/ghost/GhostSync.h"
#include "game/loot/WeightedItem.h"
#include "game/player/Inventory.h"
#include "net/NetworkClient.h"

namespace sv::game {

namespace {
const char* TrueFalse(bool b) {
  return b ? "True" : "False";
}

// In a player's hand: the hand sits somewhere under the player's object, which carries the inventory.
bool IsHeld(const WeightedItem& item) {
  GameObject* parent = item.gameObject().parent();
  return parent && parent->GetComponentInParent<Inventory>(true);
}
}  // namespace

Color ValueColor(float x) {
  x = Mathf::Clamp01(x);
  return {1 - x, x, 0, 1};
}

void ItemCart::Awake() {
  networkView = GetComponent<net::NetworkView>();
  audioSource = GetComponent<AudioSource>();
  cartCollider = GetComponent<BoxCollider>();
  if (!cartCollider) {
    BoxCollider& box = gameObject().AddComponent<BoxCollider>();
    box.isTrigger = true;
    box.size = kDefaultTriggerSize;
    cartCollider = &box;
  }
  if (GameObject* button = sellButtonObject.Get()) button->SetActive(false);
  if (!ghostSync) {
    ghostSync = app().FindObjectOfType<GhostSync>(true);
    app().log().Info(std::string("Manually found GhostSync: ") + TrueFalse(ghostSync.Get() != nullptr));
  }
  UpdateCartValueText();
}

bool ItemCart::IsCounted(const WeightedItem* item) const {
  return item && std::any_of(itemsInCart.begin(), itemsInCart.end(),
                             [item](const Ref<WeightedItem>& r) { return r.Get() == item; });
}

WeightedItem* ItemCart::FindItem(int32_t viewId) const {
  for (WeightedItem* item : app().FindObjectsOfType<WeightedItem>(true))
    if (item->viewId() == viewId && !item->gameObject().IsDestroyed()) return item;
  return nullptr;
}

void ItemCart::Send(const char* name, int32_t viewId) {
  if (networkView)
    networkView->RPC(name, net::RemoteTarget::All, viewId);
  else if (std::string_view(name) == "AddItemToCart")
    AddItemToCart(viewId);
  else
    RemoveItemFromCart(viewId);
}

void ItemCart::PlayClip(const Asset<AudioClip>& clip) {
  if (audioSource && clip) audioSource->PlayOneShot(clip.shared());
}

void ItemCart::OnTriggerEnter(Collider& other) {
  if (sold_) return;
  auto* item = other.GetComponent<WeightedItem>();
  if (!item || IsCounted(item) || IsHeld(*item)) return;
  Send("AddItemToCart", item->viewId());
}

void ItemCart::OnTriggerExit(Collider& other) {
  if (sold_) return;
  auto* item = other.GetComponent<WeightedItem>();
  if (!item || !IsCounted(item)) return;
  Send("RemoveItemFromCart", item->viewId());
}

void ItemCart::Count(WeightedItem& item) {
  Ref<ItemCart> self(this);
  itemsInCart.emplace_back(&item);
  priceListeners_.push_back(item.onPriceChanged.AddListener([self] {
    if (ItemCart* cart = self.Get(); cart && !cart->sold_) cart->Revalue();
  }));
}

void ItemCart::Uncount(const WeightedItem& item) {
  for (size_t k = itemsInCart.size(); k-- > 0;) {
    WeightedItem* counted = itemsInCart[k].Get();
    if (counted && counted != &item) continue;
    if (counted) counted->onPriceChanged.RemoveListener(priceListeners_[k]);
    itemsInCart.erase(itemsInCart.begin() + static_cast<std::ptrdiff_t>(k));
    priceListeners_.erase(priceListeners_.begin() + static_cast<std::ptrdiff_t>(k));
  }
}

void ItemCart::UncountAll() {
  for (size_t k = 0; k < itemsInCart.size(); ++k)
    if (WeightedItem* counted = itemsInCart[k].Get())
      counted->onPriceChanged.RemoveListener(priceListeners_[k]);
  itemsInCart.clear();
  priceListeners_.clear();
}

void ItemCart::OnDestroy() {
  UncountAll();
}

void ItemCart::AddItemToCart(int32_t itemViewID) {
  WeightedItem* item = FindItem(itemViewID);
  // A report that was on its way while a member took the item out again must not count it in a hand.
  if (!item || sold_ || IsCounted(item) || IsHeld(*item)) return;
  Count(*item);
  PlayClip(itemAddedSound);
  Revalue();
}

void ItemCart::RemoveItemFromCart(int32_t itemViewID) {
  WeightedItem* item = FindItem(itemViewID);
  if (!item || sold_ || !IsCounted(item)) return;
  Uncount(*item);
  Revalue();
}

void ItemCart::Revalue() {
  float value = 0;
  for (auto& ref : itemsInCart)
    if (WeightedItem* item = ref.Get()) value += item->CurrentPrice();
  currentCartValue = value;
  UpdateCartValueText();
  // Every member counts the same items at the same prices, so each shows and hides its own button.
  bool reached = value >= targetValue;
  if (reached && !targetReached) PlayClip(targetReachedSound);
  targetReached = reached;
  if (GameObject* button = sellButtonObject.Get()) button->SetActive(reached && !sold_);
  app().events().Raise(CartChanged{*this});
}

void ItemCart::WriteState(net::Writer& w) const {
  std::vector<int32_t> ids;
  for (auto& item : itemsInCart)
    if (item && item->networkView) ids.push_back(item->networkView->viewId);
  w.U16(static_cast<uint16_t>(ids.size()));
  for (int32_t id : ids) w.I32(id);
  w.F32(currentCartValue);
  w.Bool(targetReached);
  w.Bool(sold_);
}

void ItemCart::ReadState(net::Reader& r) {
  size_t count = r.U16();
  std::vector<int32_t> ids;
  for (size_t i = 0; i < count && r.ok(); ++i) ids.push_back(r.I32());
  float value = r.F32();
  bool reached = r.Bool();
  bool sold = r.Bool();
  if (!r.ok()) return;
  UncountAll();
  targetReached = reached;
  sold_ = sold;
  if (sold) {
    // The sold items are gone: the value is what the sale was worth.
    currentCartValue = value;
    if (GameObject* button = sellButtonObject.Get()) button->SetActive(false);
    UpdateCartValueText();
    app().events().Raise(CartChanged{*this});
    app().events().Raise(CartSold{*this});
    return;
  }
  for (int32_t id : ids)
    if (WeightedItem* item = FindItem(id)) Count(*item);
  // From the items' own prices, which their state brings (before this or after, each knock revalues).
  Revalue();
}

void ItemCart::UpdateCartValueText() {
  Text* label = cartValueText.Get();
  if (!label) return;
  label->text = "$" + FormatWholePrice(currentCartValue) + "/$" + FormatWholePrice(targetValue);
  label->color = ValueColor(targetValue > 0 ? currentCartValue / targetValue : 1);
}

void ItemCart::SellAllItems() {
  app().log().Info("ItemCart SellAllItems called, sending RPC");
  if (networkView)
    networkView->RPC("SyncSellAllItems", net::RemoteTarget::All);
  else
    SyncSellAllItems();
}

void ItemCart::SyncSellAllItems() {
  // The mission ends once, however often the sale is asked for.
  if (sold_) return;
  sold_ = true;
  app().log().Info(std::string("ItemCart: Starting VictorySequence, ghostSync is null: ") +
                   TrueFalse(ghostSync.Get() == nullptr));
  std::vector<Ref<WeightedItem>> load = itemsInCart;
  UncountAll();
  app().events().Raise(CartChanged{*this});
  app().events().Raise(CartSold{*this});
  for (auto& ref : load)
    if (WeightedItem* item = ref.Get()) app().Destroy(item->gameObject());
  StartRoutine(VictorySequence());
}

Routine ItemCart::VictorySequence() {
  app().log().Info("ItemCart: VictorySequence started, will call EndGame after 2 seconds");
  co_await WaitForSeconds(kVictoryDelay);
  if (!app().Service<net::NetworkClient>().IsMasterClient()) co_return;
  if (GhostSync* sync = ghostSync.Get())
    sync->EndGame();
  else
    app().log().Warning("ItemCart: no GhostSync in the scene, so the sale cannot end the mission");
}

void ItemCart::Reflect(Reflector& r) {
  Super::Reflect(r);
  r.Field("ghostSync", ghostSync);
  r.Field("targetValue", targetValue);
  r.Field("cartValueText", cartValueText);
  r.Field("sellButtonObject", sellButtonObject);
  r.Field("itemAddedSound", itemAddedSound);
  r.Field("targetReachedSound", targetReachedSound);
}

void ItemCart::DeclareRpcs(net::RpcTable& table) {
  // Any member's physics may see an item come or go, and any member may be first to reach the target.
  table.Add("AddItemToCart", &ItemCart::AddItemToCart, net::Sender::Any);
  table.Add("RemoveItemFromCart", &ItemCart::RemoveItemFromCart, net::Sender::Any);
  // The list must change in one order on every member, so a report passes through the master client,
  // which passes every one on (each member's own checks drop the repeats).
  auto passOn = [](const std::vector<net::RpcArg>&, const net::RpcInfo&) { return std::string(); };
  table.Vet("AddItemToCart", passOn);
  table.Vet("RemoveItemFromCart", passOn);
  // The sale is the master client's to start.
  table.Add("SyncSellAllItems", &ItemCart::SyncSellAllItems, net::Sender::MasterClient);
}

}  // namespace sv::game
