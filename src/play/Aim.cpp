/*
 * Works out heading and pitch in degrees from eye to point, then writes them to both the
 * controller and the transforms.
 */
#include "play/Aim.h"

#include <algorithm>
#include <cmath>

#include "engine/Object.h"
#include "game/player/PlayerController.h"

namespace sv::play {

void Face(game::PlayerBehaviour& p, Vector3 point, bool pitchToo) {
  game::PlayerController* c = p.currentPlayer.Get();
  GameObject* cam = p.camera.Get();
  if (!c) return;
  Vector3 eye = cam ? cam->transform().position() : p.transform().position();
  Vector3 d = point - eye;
  float flat = std::sqrt(d.x * d.x + d.z * d.z);
  // A point straight above or below has no heading, so the old one stays. An offset of x 1, z 1
  // gives 45.
  if (flat > 1e-4f) c->Xrotation = c->targetXrotation = std::atan2(d.x, d.z) * Mathf::kRad2Deg;
  if (pitchToo) {
    // Negated, so up is negative: 1 up at 1 away gives -45.
    float pitch = -std::atan2(d.y, std::max(flat, 1e-4f)) * Mathf::kRad2Deg;
    c->Yrotation = c->targetYrotation =
        Mathf::Clamp(pitch, -game::PlayerController::kPitchLimit, game::PlayerController::kPitchLimit);
  }
  p.transform().SetEulerAngles({0, c->Xrotation, 0});
  if (c->head) c->head->transform().SetLocalEulerAngles({c->Yrotation, 0, 0});
}

}  // namespace sv::play
