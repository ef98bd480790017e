/*
 * Evaluates a keyframe curve by finding the two keys around a time and blending their values and
 * tangents. The search needs keys in rising time, which reading content restores by sorting.
 */
#include "engine/render/AnimationCurve.h"

#include <algorithm>

namespace sv {

AnimationCurve AnimationCurve::Linear(float t0, float v0, float t1, float v1) {
  // Two keys at the same time get a flat slope instead of a division by zero.
  float slope = t1 != t0 ? (v1 - v0) / (t1 - t0) : 0;
  return AnimationCurve({{t0, v0, slope, slope}, {t1, v1, slope, slope}});
}

float AnimationCurve::Evaluate(float time) const {
  if (keys.empty()) return 0;
  if (time <= keys.front().time) return keys.front().value;
  if (time >= keys.back().time) return keys.back().value;
  auto next =
      std::upper_bound(keys.begin(), keys.end(), time, [](float t, const Keyframe& k) { return t < k.time; });
  // The end checks leave a time strictly between the end keys, so `next` always has a key before
  // it.
  const Keyframe& b = *next;
  const Keyframe& a = *(next - 1);
  float dt = b.time - a.time;
  if (dt <= 0) return b.value;
  float s = (time - a.time) / dt;
  float s2 = s * s, s3 = s2 * s;
  float h00 = 2 * s3 - 3 * s2 + 1, h10 = s3 - 2 * s2 + s, h01 = -2 * s3 + 3 * s2, h11 = s3 - s2;
  // Tangents are slopes per unit of time while s runs 0 to 1, hence the factor dt. Linear(0, 0, 2,
  // 4) at time 1: s = 0.5, giving 0 + 0.5 + 2 - 0.5 = 2.
  return h00 * a.value + h10 * dt * a.outTangent + h01 * b.value + h11 * dt * b.inTangent;
}

void AnimationCurve::Reflect(Reflector& r) {
  r.Field("keys", keys);
  // Stable, so keys sharing a time keep their listed order and a step keeps its direction.
  std::stable_sort(keys.begin(), keys.end(),
                   [](const Keyframe& a, const Keyframe& b) { return a.time < b.time; });
}

}  // namespace sv
