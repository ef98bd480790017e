// A drag wheel of the camera's tuning window. The finger drags the picture along one axis; the value
// follows the drag at `wheelSensivity` units per pixel, stops only on multiples of 5 from 5 to 100, ticks
// and buzzes at each new stop, and the picture glides to where the snapped value puts it, not to the
// finger. A picture of `ridges` repeats (the wheel's grooves) is kept within one repeat of where it
// rests: it looks the same as sliding the whole way, and it never leaves its frame.
#pragma once

#include "engine/Event.h"
#include "engine/Math.h"
#include "engine/Object.h"
#include "engine/audio/AudioSource.h"
#include "engine/ui/UI.h"

namespace sv::game {

class ConfigWheel : public Component, public IPointerHandler {
  SV_COMPONENT(ConfigWheel, Component)
 public:
  static constexpr float kSnap = 5;

  Event<float> onValueChanged;  // the new value, after each change of stop during a drag
  Ref<RectTransform> picture;   // content "transform": the wheel picture that moves
  bool isHorizontal = true;
  float wheelSensivity = 0.25f;  // value units per pixel of drag; never 0 in content
  Ref<AudioSource> audioSource;  // where the ticks play
  Vector2 previousTouchPosition;
  float startPosition = 0;  // the picture's coordinate along the axis at the press
  float startValue = 0;
  float minValue = 5;
  float maxValue = 100;
  float step = 20;
  float startTouch = 0;
  float targetPos = 0;
  bool isHoldingOnThis = false;
  int ridges = 0;  // content: how often the picture repeats along its axis; 0 lets it slide freely

  float value() const { return value_; }

  void Reflect(Reflector& r) override;
  void Awake() override;
  void Init(AudioSource* source, float targetValue);
  void OnPointerDown(const PointerEventData& event) override;
  void OnDrag(const PointerEventData& event) override;
  void OnPointerUp(const PointerEventData& event) override;
  void Update() override;

  // The stop a raw value lands on: the nearest multiple of 5 (a half to the even multiple), within 5..100.
  static float Snap(float raw, float minValue = 5, float maxValue = 100);

 private:
  float Along(Vector2 v) const { return isHorizontal ? v.x : v.y; }
  float PictureCoordinate() const;
  float RepeatLength() const;  // along the axis, in the canvas's pixels; 0 without ridges
  float value_ = 50;
  float rest_ = 0;  // the picture's coordinate as the layout placed it
};

}  // namespace sv::game
