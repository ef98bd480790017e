// A real-time light: the player's flashlight and head light, the UV lamp's beam, the house's lamps. The
// house's own lighting is baked (the Renderer's light maps); these add to it where they shine. As with
// renderers, a light shines exactly when it is enabled on an active object (and, for a lamp, while its
// glow is on), so headless runs know what a player would see.
//
// An ultraviolet light is the only thing that shows surfaces drawn with the "UVReveal" shader (the hand
// prints); it adds little visible light of its own.
#pragma once

#include "engine/Math.h"
#include "engine/Object.h"
#include "engine/Reflect.h"
#include "engine/render/Material.h"

namespace sv {

class Renderer;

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
  // A lamp: shines only while this material glows ("_EMISSION" on), so that it goes out, comes back and
  // flickers with the lamps' glow as the light manager switches it. Null: not tied to any glow.
  Asset<Material> glowMaterial;

  void Reflect(Reflector& r) override {
    Super::Reflect(r);
    r.Field("lightType", type);  // "type" names the component itself in content
    r.Field("color", color);
    r.Field("intensity", intensity);
    r.Field("range", range);
    r.Field("spotAngle", spotAngle);
    r.Field("ultraviolet", ultraviolet);
    r.Field("glowMaterial", glowMaterial);
  }
  // The device's renderer holds the glow's switch.
  bool isShining(const Renderer& renderer) const;
};

}  // namespace sv
