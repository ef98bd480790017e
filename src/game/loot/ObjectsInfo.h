// One entry of the journal's catalogue pages: a name and a few lines about it. Data assets under
// "GameInfo/<folder>/", one folder per page kind (tools, evidence, ghost kinds, loot).
#pragma once

#include <string>

#include "engine/Reflect.h"
#include "engine/Resources.h"

namespace sv::game {

class ObjectsInfo : public DataAsset {
  SV_DATA_ASSET(ObjectsInfo)
 public:
  std::string objectName;
  std::string objectDescription;  // may hold several lines

  void Reflect(Reflector& r) override {
    r.Field("objectName", objectName);
    r.Field("objectDescription", objectDescription);
  }
  std::string Validate() const override { return objectName.empty() ? "objectName is empty" : ""; }
};

}  // namespace sv::game
