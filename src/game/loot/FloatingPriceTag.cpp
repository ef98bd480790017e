#include "game/loot/FloatingPriceTag.h"

#include "engine/App.h"
#include "engine/physics/Physics.h"
#include "game/loot/ItemCart.h"
#include "game/loot/LootDisplay.h"
#include "game/loot/WeightedItem.h"
#include "game/player/PlayerBehaviour.h"

namespace sv::game {

void FloatingPriceTag::Awake() {
  item = GetComponent<WeightedItem>();
  SetShown(false);
  WritePrice();
  StartRoutine(IFindPlayer());
}

Routine FloatingPriceTag::IFindPlayer() {
  co_await WaitForSeconds(kFindPlayerAfter);
  // Loot made before this machine's player spawned keeps looking until it has.
  co_await WaitUntil([this] { return (player = FindLocalPlayer(app())).Get() != nullptr; });
}

bool FloatingPriceTag::shown() const {
  Canvas* canvas = worldSpaceCanvas.Get();
  return canvas && canvas->gameObject().activeSelf();
}

void FloatingPriceTag::SetShown(bool shown) {
  if (Canvas* canvas = worldSpaceCanvas.Get(); canvas && canvas->gameObject().activeSelf() != shown)
    canvas->gameObject().SetActive(shown);
}

void FloatingPriceTag::WritePrice() {
  WeightedItem* loot = item.Get();
  Text* label = priceText.Get();
  if (!loot || !label) return;
  // Formatting the price every frame the tag is in view cost more than the rest of the tag; the price
  // only changes when the item is damaged or sold.
  if (writtenLabel_ == label && SameBits(loot->CurrentPrice(), writtenPrice_) &&
      SameBits(loot->InitialPrice(), writtenInitialPrice_))
    return;
  writtenLabel_.Reset(label);
  writtenPrice_ = loot->CurrentPrice();
  writtenInitialPrice_ = loot->InitialPrice();
  label->text = loot->GetPriceText();
  label->color = ValueColor(loot->InitialPrice() > 0 ? loot->CurrentPrice() / loot->InitialPrice() : 0);
}

void FloatingPriceTag::Update() {
  WeightedItem* loot = item.Get();
  PlayerBehaviour* viewer = player.Get();
  if (!viewer || !loot || loot->isUsed) {
    SetShown(false);
    return;
  }
  Vector3 eye = viewer->transform().position();
  bool near = Vector3::Distance(loot->transform().position(), eye) <= displayDistance;
  // Near is not enough: a wall between the eyes and the item hides its price, as it hides the item.
  if (near) {
    GameObject* head = viewer->camera.Get();
    Vector3 eyes = head ? head->transform().position() : eye;
    Vector3 to = loot->transform().position() - eyes;
    float reach = to.Magnitude();
    RaycastHit hit;
    if (reach > 0.05f && Physics::Raycast(app(), Ray{eyes, to}, hit, reach - 0.05f)) {
      GameObject* blocker = hit.gameObject();
      near = blocker && blocker->GetComponentInParent<WeightedItem>() == loot;
    }
  }
  SetShown(near);
  if (!near) return;
  WritePrice();
  if (Canvas* canvas = worldSpaceCanvas.Get()) FaceAwayFrom(canvas->transform(), eye);
}

void FloatingPriceTag::Reflect(Reflector& r) {
  Super::Reflect(r);
  r.Field("worldSpaceCanvas", worldSpaceCanvas);
  r.Field("priceText", priceText);
  r.Field("displayDistance", displayDistance);
}

}  // namespace sv::game
