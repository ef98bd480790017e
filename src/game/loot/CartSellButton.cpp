/*
 * Takes a press from the player at the cart to the sale. InformToAct calls Action, which sends
 * PressButton to the members, or calls it directly when there is no network view. The lock and
 * isPressed are tested in Action before sending and again in PressButton on arrival, since each
 * device goes by its own state of the cart.
 */
#include "game/loot/CartSellButton.h"

#include "engine/App.h"
#include "game/loot/ItemCart.h"
#include "net/NetworkClient.h"

namespace sv::game {

namespace {
const char* TrueFalse(bool b) {
  return b ? "True" : "False";
}
}  // namespace

bool CartSellButton::isLocked() const {
  ItemCart* cart = itemCart.Get();
  // A missing cart counts as locked, so nothing can be pressed until one is found.
  return _isLocked || !cart || !cart->targetReached;
}

void CartSellButton::Awake() {
  // Logged before the lookup below, so a cart the scene does not name shows as null and locked
  // here.
  app().log().Info(std::string("CartSellButton started, itemCart is null: ") + TrueFalse(!itemCart) +
                   ", isLocked: " + TrueFalse(isLocked()));
  Super::Awake();
  networkView = GetComponent<net::NetworkView>();
  if (!itemCart) itemCart = app().FindObjectOfType<ItemCart>(true);
  ShowPressed(false);
  gameObject().SetActive(true);
}

void CartSellButton::ShowPressed(bool pressed) {
  if (GameObject* up = buttonUp.Get()) up->SetActive(!pressed);
  if (GameObject* down = buttonDown.Get()) down->SetActive(pressed);
}

void CartSellButton::InformToAct() {
  InteractableObject::InformToAct();
  if (isLocked()) return;
  app().log().Info("Directly calling Action from InformToAct");
  Action(false);
}

void CartSellButton::Action(bool ghost) {
  app().log().Info(std::string("[CartSellButton] Action called, ghost=") + TrueFalse(ghost) +
                   ", isLocked=" + TrueFalse(isLocked()) + ", isPressed=" + TrueFalse(isPressed));
  if (ghost || isLocked() || isPressed) return;
  if (networkView)
    networkView->RPC("PressButton", net::RemoteTarget::All);
  else
    PressButton();
}

void CartSellButton::PressButton() {
  // A press from a member whose cart reached the target while this one's did not is refused here too:
  // so the master client never sells a cart that, as it counts, is not full.
  if (isPressed || isLocked()) return;
  // Set before the sounds and the sale, so when two members press at once the second call to
  // arrive is dropped.
  isPressed = true;
  if (audioSource) {
    if (buttonPressSound) audioSource->PlayOneShot(buttonPressSound.shared());
    if (sellSound) audioSource->PlayOneShot(sellSound.shared());
  }
  // The routine puts the button up again after buttonPressTime, but isPressed stays set.
  StartRoutine(IShowPress());
  // Without this check every member's device would start the sale of the same load.
  if (app().Service<net::NetworkClient>().IsMasterClient())
    if (ItemCart* cart = itemCart.Get()) cart->SellAllItems();
}

Routine CartSellButton::IShowPress() {
  ShowPressed(true);
  co_await WaitForSeconds(buttonPressTime);
  ShowPressed(false);
}

void CartSellButton::Reflect(Reflector& r) {
  Super::Reflect(r);
  r.Field("itemCart", itemCart);
  r.Field("buttonUp", buttonUp);
  r.Field("buttonDown", buttonDown);
  r.Field("buttonPressTime", buttonPressTime);
  r.Field("buttonPressSound", buttonPressSound);
  r.Field("sellSound", sellSound);
}

void CartSellButton::DeclareRpcs(net::RpcTable& table) {
  // Whoever stands at the cart presses it.
  table.Add("PressButton", &CartSellButton::PressButton, net::Sender::Any);
}

}  // namespace sv::game
