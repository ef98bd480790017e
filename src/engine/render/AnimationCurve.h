// A curve of keys (time, value, in and out tangents) evaluated by cubic Hermite interpolation between
// neighbouring keys, as animation tools author them. Before the first key and after the last the curve
// holds the end values. The default curve eases in and out from (0, 0) to (1, 1) with flat tangents.
#pragma once

#include <vector>

#include "engine/Reflect.h"

namespace sv {

struct Keyframe {
  float time = 0;
  float value = 0;
  float inTangent = 0;   // slope arriving at the key
  float outTangent = 0;  // slope leaving it
  void Reflect(Reflector& r) {
    r.Field("time", time);
    r.Field("value", value);
    r.Field("inTangent", inTangent);
    r.Field("outTangent", outTangent);
  }
};

class AnimationCurve {
 public:
  AnimationCurve() : keys{{0, 0, 0, 0}, {1, 1, 0, 0}} {}
  explicit AnimationCurve(std::vector<Keyframe> k) : keys(std::move(k)) {}
  static AnimationCurve Linear(float t0, float v0, float t1, float v1);

  // Keys in rising time order; content that lists them out of order is sorted when read.
  std::vector<Keyframe> keys;

  float Evaluate(float time) const;
  void Reflect(Reflector& r);
};

}  // namespace sv
