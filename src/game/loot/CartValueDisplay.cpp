/*
 * Awake fixes the canvas above the cart and starts the routine that fills in `player`. Until that
 * routine finds one, Update returns early and leaves the canvas in whatever active state it had.
 * From then on each frame measures the distance, switches the canvas and turns it while it is
 * visible.
 */
#include "game/loot/CartValueDisplay.h"

#include "engine/App.h"
#include "game/loot/ItemCart.h"
#include "game/loot/LootDisplay.h"
#include "game/player/PlayerBehaviour.h"

namespace sv::game {

void CartValueDisplay::Awake() {
  cart = GetComponent<ItemCart>();
  if (Canvas* canvas = worldSpaceCanvas.Get())
    canvas->transform().SetPosition(transform().position() + Vector3::Up() * heightOffset);
  StartRoutine(IFindPlayer());
}

Routine CartValueDisplay::IFindPlayer() {
  co_await WaitForSeconds(kFindPlayerAfter);
  // The cart is part of the scene, which loads before any player spawns: wait for this machine's.
  co_await WaitUntil([this] { return (player = FindLocalPlayer(app())).Get() != nullptr; });
}

bool CartValueDisplay::shown() const {
  Canvas* canvas = worldSpaceCanvas.Get();
  return canvas && canvas->gameObject().activeSelf();
}

void CartValueDisplay::Update() {
  PlayerBehaviour* viewer = player.Get();
  Canvas* canvas = worldSpaceCanvas.Get();
  if (!viewer || !canvas) return;
  Vector3 eye = viewer->transform().position();
  bool near = Vector3::Distance(transform().position(), eye) <= displayDistance;
  // The limit is inclusive, so at exactly displayDistance the label shows. SetActive is called
  // only when the state changes, not every frame.
  if (canvas->gameObject().activeSelf() != near) canvas->gameObject().SetActive(near);
  if (near) FaceAwayFrom(canvas->transform(), eye);
}

void CartValueDisplay::Reflect(Reflector& r) {
  Super::Reflect(r);
  r.Field("worldSpaceCanvas", worldSpaceCanvas);
  r.Field("heightOffset", heightOffset);
  r.Field("displayDistance", displayDistance);
}

}  // namespace sv::game
