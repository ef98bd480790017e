/*
 * Decides whether a position is sheltered by taking the first haven in the scene's index that
 * contains it and testing that haven's doors.
 */
#include "game/ghost/Haven.h"

#include "game/interactables/Door.h"
#include "game/interactables/SceneIndex.h"

namespace sv::game {

void Haven::Reflect(Reflector& r) {
  r.Field("doors", doors);
  r.Field("bounds", bounds);
}

bool Haven::AllDoorsShut() const {
  for (const Ref<Door>& d : doors)
    if (const Door* door = d.Get(); door && door->isOpened) return false;
  return true;
}

Haven* Haven::FindHaven(Vector3 position) {
  return FindHaven(App::Current(), position);
}

Haven* Haven::FindHaven(App& app, Vector3 position) {
  for (Haven* h : SceneIndex<Haven>::Of(app).Members())
    if (h->Contains(position)) return h;
  return nullptr;
}

bool Haven::IsSheltered(Vector3 position) {
  return IsSheltered(App::Current(), position);
}

bool Haven::IsSheltered(App& app, Vector3 position) {
  // Only the first match counts: where two havens overlap, an open door on the first leaves the
  // player unsheltered even if the second is shut.
  Haven* h = FindHaven(app, position);
  return h != nullptr && h->AllDoorsShut();
}

void Haven::OnEnable() {
  SceneIndex<Haven>::MarkStale(app());
}
void Haven::OnDisable() {
  SceneIndex<Haven>::MarkStale(app());
}

}  // namespace sv::game
