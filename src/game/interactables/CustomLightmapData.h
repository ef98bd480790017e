// One baked lighting set-up of a location (lights on, or lights off): a directional and a colour light map
// per light-map slot, and the spherical-harmonics coefficients of every light probe. The light manager
// turns it into the renderer's form when it starts.
//
// Content form (".asset.json"):
//   { "type": "CustomLightmapData", "fields": {
//       "lightmapDir": ["Lighting/House/On_Dir_0", ...], "lightmapLight": ["Lighting/House/On_Light_0", ...],
//       "probes": [ { "columns": [ { "rows": [r, g, b] }, ... 9 columns ] }, ... ] } }
#pragma once

#include <string>
#include <vector>

#include "engine/Resources.h"
#include "engine/image/Texture.h"
#include "engine/render/Renderer.h"

namespace sv::game {

class CustomLightmapData : public DataAsset {
  SV_DATA_ASSET(CustomLightmapData)

 public:
  struct Column {
    std::vector<float> rows;  // red, green, blue
    void Reflect(Reflector& r) { r.Field("rows", rows); }
  };
  struct Probe {
    std::vector<Column> columns;  // one per coefficient, 9
    void Reflect(Reflector& r) { r.Field("columns", columns); }
  };

  std::vector<Asset<Texture>> lightmapDir;
  std::vector<Asset<Texture>> lightmapLight;  // at least as long as lightmapDir
  std::vector<Probe> probes;

  // One entry per directional map; slot i pairs lightmapDir[i] with lightmapLight[i].
  std::vector<LightmapData> GetLightMapData() const;
  // Coefficient c of channel k of probe i is probes[i].columns[c].rows[k].
  std::vector<SphericalHarmonicsL2> GetProbes() const;

  void Reflect(Reflector& r) override {
    r.Field("lightmapDir", lightmapDir);
    r.Field("lightmapLight", lightmapLight);
    r.Field("probes", probes);
  }
  // A set-up that pairs a directional map with no colour map, or a probe without 9 x 3 numbers, would
  // be read past its end when turned into the renderer's form; such data is refused when it loads.
  std::string Validate() const override;
};

}  // namespace sv::game
