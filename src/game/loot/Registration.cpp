/*
 * Adds the loot component types to the registry the caller passes in, one Add per type; the
 * journal's ObjectsInfoGenerator is a Component too but is not among them.
 */
#include "game/core/Registration.h"
#include "engine/Registry.h"
#include "game/loot/CartSellButton.h"
#include "game/loot/CartValueDisplay.h"
#include "game/loot/FloatingPriceTag.h"
#include "game/loot/GlassVase.h"
#include "game/loot/ItemCart.h"
#include "game/loot/ItemInfoUI.h"
#include "game/loot/WeightedItem.h"

namespace sv::game {

void RegisterLootComponents(ComponentRegistry& r) {
  r.Add<WeightedItem>();
  r.Add<GlassVase>();
  r.Add<ItemCart>();
  r.Add<CartSellButton>();
  r.Add<CartValueDisplay>();
  r.Add<FloatingPriceTag>();
  r.Add<ItemInfoUI>();
}

}  // namespace sv::game
