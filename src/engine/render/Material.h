// A surface description shared by every renderer that names it: shader, colours, main texture and the
// shader keywords enabled when it loads. Materials are read-only content; switching a keyword at run
// time (the lamps' "_EMISSION") is device state kept by the Renderer, so two devices in one process
// never see each other's switches.
#pragma once

#include <string>
#include <vector>

#include "engine/Resources.h"
#include "engine/image/Texture.h"

namespace sv {

class Material : public DataAsset {
  SV_DATA_ASSET(Material)

 public:
  std::string shader = "Standard";
  Color color = Color::White();
  Asset<Texture> mainTexture;
  Color emissionColor = Color::Black();
  std::vector<std::string> keywords;  // enabled when the material loads

  void Reflect(Reflector& r) override {
    r.Field("shader", shader);
    r.Field("color", color);
    r.Field("mainTexture", mainTexture);
    r.Field("emissionColor", emissionColor);
    r.Field("keywords", keywords);
  }
};

}  // namespace sv
