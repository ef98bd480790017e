/*
 * Turns a drag into a value that moves in stops, while the picture eases towards the place that
 * value gives it. OnPointerDown records where picture, value and touch start, OnDrag measures from
 * that start and sets targetPos, and Update glides there frame by frame.
 */
#include "game/journal/ConfigWheel.h"

#include <algorithm>
#include <cmath>

#include "engine/App.h"
#include "engine/ui/Vibration.h"
#include "game/audio/AudioManager.h"

namespace sv::game {

void ConfigWheel::Reflect(Reflector& r) {
  r.Field("transform", picture);
  r.Field("isHorizontal", isHorizontal);
  r.Field("wheelSensivity", wheelSensivity);
  r.Field("minValue", minValue);
  r.Field("maxValue", maxValue);
  r.Field("step", step);
  r.Field("ridges", ridges);
}

void ConfigWheel::Awake() {
  rest_ = PictureCoordinate();
}

float ConfigWheel::Snap(float raw, float lo, float hi) {
  // nearbyint rounds a half to even in the default rounding mode, unlike std::round.
  float snapped = std::nearbyint(raw / kSnap) * kSnap;
  // Clamped after rounding: a raw 2 rounds to 0 and is then lifted to a lower limit of 5.
  return std::clamp(snapped, lo, hi);
}

float ConfigWheel::PictureCoordinate() const {
  if (RectTransform* p = picture.Get()) return Along(p->anchoredPosition);
  return 0;
}

float ConfigWheel::RepeatLength() const {
  RectTransform* p = picture.Get();
  if (!p || ridges <= 0) return 0;
  Rect r = p->ScreenRect();
  return (isHorizontal ? r.width : r.height) / static_cast<float>(ridges);
}

void ConfigWheel::Init(AudioSource* source, float targetValue) {
  audioSource.Reset(source);
  targetPos = PictureCoordinate();
  // Set without raising onValueChanged, so loading a stored value does not report it back as a
  // change.
  value_ = targetValue;
}

void ConfigWheel::OnPointerDown(const PointerEventData& event) {
  isHoldingOnThis = true;
  previousTouchPosition = event.position;
  startPosition = PictureCoordinate();
  startValue = value_;
  startTouch = Along(event.position);
}

void ConfigWheel::OnDrag(const PointerEventData& event) {
  // The zero test also guards the division that computes targetPos.
  if (!isHoldingOnThis || wheelSensivity == 0) return;
  float raw = startValue + (Along(event.position) - startTouch) * wheelSensivity;
  float snapped = Snap(raw, minValue, maxValue);
  if (snapped != value_) {
    value_ = snapped;
    if (AudioSource* s = audioSource.Get())
      if (AudioManager* audio = AudioManager::instance(app())) audio->PlaySound(Sound::WheelTick, *s);
    app().Service<Vibration>().Vibrate();
    onValueChanged.Invoke(value_);
  }
  // From 50, a drag of 30 pixels at 0.25 gives 57.5, which snaps to 60; the picture's target is
  // then 10 / 0.25 = 40 pixels on, not 30.
  targetPos = startPosition + (value_ - startValue) / wheelSensivity;
}

void ConfigWheel::OnPointerUp(const PointerEventData&) {
  isHoldingOnThis = false;
}

void ConfigWheel::Update() {
  RectTransform* p = picture.Get();
  if (!p) return;
  // The cap keeps a frame longer than 0.1 s from overshooting the target.
  float t = std::min(1.0f, app().time().deltaTime * 10);
  Vector2 at = p->anchoredPosition;
  float& coordinate = isHorizontal ? at.x : at.y;
  coordinate += (targetPos - coordinate) * t;
  if (float repeat = RepeatLength(); repeat > 0) {
    // Whole repeats are taken off the glide as a whole (where it is, where it goes, where the drag
    // started), so the grooves move on smoothly while the picture stays in its frame.
    float shift = std::floor((coordinate - rest_) / repeat + 0.5f) * repeat;
    // With a repeat of 40 and a rest of 0, a coordinate of 25 gives a shift of 40 and becomes -15,
    // so the picture stays within half a repeat of its rest.
    coordinate -= shift;
    targetPos -= shift;
    startPosition -= shift;
  }
  p->anchoredPosition = at;
}

}  // namespace sv::game
