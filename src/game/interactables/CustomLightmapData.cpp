/*
 * Turns the baked lighting of one set-up from its content form into the renderer's types. Both
 * conversions index without checking sizes, so they rely on data that passes Validate. They build
 * new vectors and leave the asset unchanged.
 */
#include "game/interactables/CustomLightmapData.h"

namespace sv::game {

std::vector<LightmapData> CustomLightmapData::GetLightMapData() const {
  std::vector<LightmapData> out;
  out.reserve(lightmapDir.size());
  // The directional list sets the length: with 2 directional and 3 colour maps the result has 2
  // entries and the third colour map is left out.
  for (size_t i = 0; i < lightmapDir.size(); ++i) out.push_back({lightmapDir[i], lightmapLight[i]});
  return out;
}

std::vector<SphericalHarmonicsL2> CustomLightmapData::GetProbes() const {
  std::vector<SphericalHarmonicsL2> out(probes.size());
  for (size_t i = 0; i < probes.size(); ++i)
    for (int c = 0; c < SphericalHarmonicsL2::kCoefficients; ++c)
      for (int k = 0; k < SphericalHarmonicsL2::kChannels; ++k)
        out[i](k, c) = probes[i].columns[static_cast<size_t>(c)].rows[static_cast<size_t>(k)];
  return out;
}

std::string CustomLightmapData::Validate() const {
  // Must come before the slot loop, which reads lightmapLight at every directional index. Spare
  // colour maps are allowed.
  if (lightmapLight.size() < lightmapDir.size())
    return "lightmapLight has " + std::to_string(lightmapLight.size()) + " maps but lightmapDir has " +
           std::to_string(lightmapDir.size()) + "; every directional map needs a colour map in the same slot";
  for (size_t i = 0; i < lightmapDir.size(); ++i)
    if (!lightmapDir[i] || !lightmapLight[i])
      return "light-map slot " + std::to_string(i) + " has no texture; give both maps of every slot";
  for (size_t i = 0; i < probes.size(); ++i) {
    if (probes[i].columns.size() != SphericalHarmonicsL2::kCoefficients)
      return "probe " + std::to_string(i) + " has " + std::to_string(probes[i].columns.size()) +
             " columns; a probe has 9, one per coefficient";
    for (size_t c = 0; c < probes[i].columns.size(); ++c)
      if (probes[i].columns[c].rows.size() != SphericalHarmonicsL2::kChannels)
        return "probe " + std::to_string(i) + " column " + std::to_string(c) + " has " +
               std::to_string(probes[i].columns[c].rows.size()) + " rows; a column has 3 (red, green, blue)";
  }
  return {};
}

}  // namespace sv::game
