// A real-time light: the player's flashlight and head light, the UV lamp's beam. The house's own lighting
// is baked (the Renderer's light maps); these add to it where they shine. As with renderers, a light
// shines exactly when it is enabled on an active object, so headless runs know what a player would see.
//
// An ultraviolet light is the only thing that shows surfaces drawn with the "UVReveal" shader (the hand
// prints); it adds little visible light of its own.
#pragma once

#include "engine/Math.h"
#include "engine/Object.h"
#include "engine/Reflect.h"

namespace sv {

enum class LightType : uint8_t { Spot, Point };
SV_ENUM_NAMES(LightType, {LightType::Spot, "Spot"}, {LightType::Point, "Point"})

class Light : public Component {
  SV_COMPONENT(Light, Component)
 public:
  LightType type = LightType::Spot;
  Color color = Color::White();
  float intensity = 1;   // multiplier of the colour
  float range = 10;      // world units at which the light has faded out
  float spotAngle = 40;  // full cone angle in degrees (spot lights); points along the transform's forward
  bool ultraviolet = false;

  void Reflect(Reflector& r) override {
    Super::Reflect(r);
    r.Field("lightType", type);  // "type" names the component itself in content
    r.Field("color", color);
    r.Field("intensity", intensity);
    r.Field("range", range);
    r.Field("spotAngle", spotAngle);
    r.Field("ultraviolet", ultraviolet);
  }
  bool isShining() const { return isActiveAndEnabled(); }
};

}  // namespace sv
