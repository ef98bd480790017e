// The button on the cart that sells its load. It is locked until the cart has reached its target, can be
// pressed once per mission, and ignores the ghost. A press travels as `PressButton` to every member; each
// plays the press, and the master client starts the sale.
#pragma once

#include <string>

#include "engine/Ref.h"
#include "engine/Resources.h"
#include "engine/Routine.h"
#include "engine/audio/AudioClip.h"
#include "game/interactables/InteractableObject.h"
#include "net/NetworkView.h"
#include "net/Rpc.h"

namespace sv::game {

class ItemCart;

class CartSellButton : public InteractableObject, public net::RpcReceiver {
  SV_COMPONENT(CartSellButton, InteractableObject)

 public:
  // ---- designer fields ----
  Ref<ItemCart> itemCart;  // found in the scene at creation when the scene does not name it
  Ref<GameObject> buttonUp;
  Ref<GameObject> buttonDown;
  float buttonPressTime = 0.5f;  // game seconds the pressed model shows
  Asset<AudioClip> buttonPressSound;
  Asset<AudioClip> sellSound;

  // ---- state ----
  Ref<net::NetworkView> networkView;
  bool isPressed = false;  // for the rest of the mission

  bool isLocked() const override;
  std::string objectName() const override { return "Sell Items"; }
  void InformToAct() override;
  void Action(bool ghost) override;

  // ---- remote-call handler ----
  void PressButton();

  void Reflect(Reflector& r) override;
  void DeclareRpcs(net::RpcTable& table) override;
  void Awake() override;

 private:
  Routine IShowPress();
  void ShowPressed(bool pressed);
};

}  // namespace sv::game
