// The cart's value label in the world: above the cart, shown while this machine's player is near, and
// turned toward them. The cart writes the text; this only places and shows it.
#pragma once

#include "engine/Object.h"
#include "engine/Ref.h"
#include "engine/Reflect.h"
#include "engine/Routine.h"
#include "engine/ui/UI.h"

namespace sv::game {

class ItemCart;
class PlayerBehaviour;

class CartValueDisplay : public Component {
  SV_COMPONENT(CartValueDisplay, Component)

 public:
  static constexpr double kFindPlayerAfter = 3;  // game seconds after creation

  // ---- designer fields ----
  Ref<Canvas> worldSpaceCanvas;
  float heightOffset = 0.5f;  // world units above the cart's origin
  float displayDistance = 5;  // world units from the cart to the player

  // ---- state ----
  Ref<ItemCart> cart;
  Ref<PlayerBehaviour> player;  // this machine's, once it has spawned

  bool shown() const;

  void Reflect(Reflector& r) override;
  void Awake() override;
  void Update() override;

 private:
  Routine IFindPlayer();
};

}  // namespace sv::game
