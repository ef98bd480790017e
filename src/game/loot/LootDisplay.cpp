#include "game/loot/LootDisplay.h"

#include "engine/App.h"
#include "game/player/PlayerBehaviour.h"

namespace sv::game {

PlayerBehaviour* FindLocalPlayer(App& app) {
  for (PlayerBehaviour* p : app.FindObjectsOfType<PlayerBehaviour>(true))
    if (p->isLocal()) return p;
  return nullptr;
}

void FaceAwayFrom(Transform& label, Vector3 viewer) {
  Vector3 line = label.position() - viewer;
  Vector3 flat{line.x, 0, line.z};
  // Straight above or below the viewer there is no way to face: keep the last turn.
  if (flat.Magnitude() < 1e-4f) return;
  label.SetRotation(Quaternion::LookRotation(line, Vector3::Up()));
}

}  // namespace sv::game
