// The local player's movement and look: the on-screen joystick walks the character mover along the
// body's axes; dragging on the right part of the screen turns the body (yaw) and the head (pitch), eased
// toward where the finger went, and a captured mouse turns them at once by its raw motion.
// Only the local copy has this component; avatars remove it and move by position sync.
#pragma once

#include "engine/Input.h"
#include "engine/Object.h"
#include "engine/Reflect.h"
#include "engine/physics/CharacterController.h"
#include "game/core/Injector.h"
#include "game/persistence/SaveManager.h"
#include "game/scene/WindowsManager.h"

namespace sv::game {

class Joystick;

class PlayerController : public Component, public Injectable {
  SV_COMPONENT(PlayerController, Component)
  SV_INJECTABLE(PlayerController, Injectable)

 public:
  static void InjectFields(InjectAttribute<PlayerController>& a) {
    a.Field(&PlayerController::windowsManager, Access::Public);
    a.Field(&PlayerController::saveManager, Access::Public);
  }

  static constexpr float kLookAreaStartX = 800;  // pixels: touches left of this steer the joystick
  static constexpr float kPitchLimit = 85;       // degrees up and down
  static constexpr float kTurnSmoothing = 20;    // per second: the share of a finger's remaining turn taken
  // Degrees of turn per count of mouse motion per unit of sensitivity: the default sensitivity (5) turns
  // a full circle in 2,000 counts, about a sweep and a half across a desk pad.
  static constexpr float kMouseDegreesPerCount = 0.036f;

  // ---- injected ----
  WindowsManager* windowsManager = nullptr;  // without one the player neither walks nor looks
  SaveManager* saveManager = nullptr;        // without one the sensitivity stays at its default

  // ---- designer fields ----
  Ref<GameObject> head;  // carries the camera; pitches
  Ref<Joystick> joystick;
  float speed = 2.5f;       // units per second at full stick
  int sensitivity = 5;      // look degrees per pixel per second of drag; a mouse's turn per count, see above
  bool invertLook = false;  // mouse motion up looks down

  // ---- state (degrees) ----
  float Yrotation = 0;  // the head's pitch now
  float Xrotation = 0;  // the body's yaw now
  float targetYrotation = 0;
  float targetXrotation = 0;
  Touch currentTouch{};  // the last touch sample used for looking; all zeros after a lift
  bool isInitted = false;

  // Reads the saved sensitivity and inversion and starts from the head's present pitch and yaw.
  void Init();
  // The settings window writes these as its controls change, so the look follows at once.
  void SetSensitivity(int value) { sensitivity = value; }
  void SetInvertLook(bool invert) { invertLook = invert; }
  CharacterController* mover() const { return mover_.Get(); }

  void Reflect(Reflector& r) override;
  void Update() override;

 private:
  void Look(float deltaTime);
  void Face();
  Ref<CharacterController> mover_;
};

// Signed angle in (-180, 180] for an angle in degrees: pitch from Euler angles in [0, 360) reads as
// the small up or down turn it is.
float SignedAngle(float degrees);

}  // namespace sv::game
