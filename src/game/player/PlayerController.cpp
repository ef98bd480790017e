#include "game/player/PlayerController.h"

#include <cmath>

#include "engine/App.h"
#include "engine/physics/Physics.h"
#include "game/persistence/SaveManager.h"
#include "game/player/Joystick.h"
#include "game/scene/WindowsManager.h"

namespace sv::game {

float SignedAngle(float degrees) {
  float a = std::fmod(degrees, 360.0f);
  if (a > 180) a -= 360;
  if (a <= -180) a += 360;
  return a;
}

void PlayerController::Init() {
  sensitivity = saveManager ? saveManager->GetSensitivity() : SaveManager::defaultSensitivity;
  invertLook = saveManager && saveManager->GetInvertLook();
  mover_ = GetComponent<CharacterController>();
  Vector3 angles = head ? head->transform().eulerAngles() : transform().eulerAngles();
  // Euler angles come in [0, 360); a head tilted 10 degrees up reads 350 and must stay a small pitch,
  // or the first drag would clamp it to 85 degrees down.
  Yrotation = targetYrotation = SignedAngle(angles.x);
  Xrotation = targetXrotation = angles.y;
  isInitted = true;
}

void PlayerController::Update() {
  if (!isInitted || !windowsManager) return;
  float dt = app().time().deltaTime;

  Vector2 stick = joystick ? joystick->axes() : Vector2{};
  Vector3 velocity = transform().forward() * stick.y * speed + transform().right() * stick.x * speed;
  if (CharacterController* cc = mover_.Get()) {
    cc->Move(velocity * dt);
    // A constant fall speed, not an acceleration: the mover keeps the player on the floor.
    cc->Move(Physics::Gravity(app()) * dt);
  }

  // A window in front of the view takes the drags; the player can still walk.
  if (!windowsManager->windows().empty()) return;
  Look(dt);
}

void PlayerController::Look(float dt) {
  // The mouse turns the view by exactly its motion, in the frame it arrives: no easing, nothing lost.
  Vector2 motion = app().input().lookMotion();
  if (motion.x != 0 || motion.y != 0) {
    float perCount = kMouseDegreesPerCount * static_cast<float>(sensitivity);
    float up = invertLook ? -motion.y : motion.y;
    Xrotation = targetXrotation = Xrotation + motion.x * perCount;
    Yrotation = targetYrotation = Mathf::Clamp(Yrotation - up * perCount, -kPitchLimit, kPitchLimit);
    Face();
  }
  const auto& touches = app().input().touches();
  for (const Touch& touch : touches) {
    if (touch.position.x < kLookAreaStartX) continue;
    switch (touch.phase) {
      case TouchPhase::Began:
        currentTouch = touch;
        break;
      case TouchPhase::Moved:
        targetXrotation -=
            (currentTouch.position.x - touch.position.x) * dt * static_cast<float>(sensitivity);
        targetYrotation +=
            (currentTouch.position.y - touch.position.y) * dt * static_cast<float>(sensitivity);
        targetYrotation = Mathf::Clamp(targetYrotation, -kPitchLimit, kPitchLimit);
        currentTouch = touch;
        break;
      case TouchPhase::Ended:
        currentTouch = Touch{};
        break;
      case TouchPhase::Stationary:
      case TouchPhase::Cancelled:
        break;
    }
  }
  // With no finger down the view rests where it is, even short of its target.
  if (touches.empty()) return;
  float share = Mathf::Clamp01(dt * kTurnSmoothing);
  Yrotation += (targetYrotation - Yrotation) * share;
  Xrotation += (targetXrotation - Xrotation) * share;
  Face();
}

void PlayerController::Face() {
  transform().SetEulerAngles({0, Xrotation, 0});
  if (head) head->transform().SetLocalEulerAngles({Yrotation, 0, 0});
}

void PlayerController::Reflect(Reflector& r) {
  Super::Reflect(r);
  r.Field("head", head);
  r.Field("joystick", joystick);
  r.Field("speed", speed);
  r.Field("sensitivity", sensitivity);
}

}  // namespace sv::game
