// One entry of the journal's catalogue pages: a name, a few lines about it and its icon. Data assets under
// "GameInfo/<folder>/", one folder per page kind (tools, evidence, ghost kinds, loot).
#pragma once

#include <string>

#include "engine/Reflect.h"
#include "engine/Resources.h"
#include "engine/image/Texture.h"

namespace sv::game {

class ObjectsInfo : public DataAsset {
  SV_DATA_ASSET(ObjectsInfo)
 public:
  std::string objectName;
  std::string objectDescription;  // may hold several lines
  Asset<Texture> objectIcon;      // may be unset: the entry then shows no picture

  void Reflect(Reflector& r) override {
    r.Field("objectName", objectName);
    r.Field("objectDescription", objectDescription);
    r.Field("objectIcon", objectIcon);
  }
  std::string Validate() const override { return objectName.empty() ? "objectName is empty" : ""; }
};

}  // namespace sv::game
