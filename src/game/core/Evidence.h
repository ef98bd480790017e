// The Evidence data asset: one per evidence kind, under "Evidences/".
#pragma once

#include "engine/Reflect.h"
#include "engine/Resources.h"
#include "game/core/EvidenceType.h"

namespace sv::game {

class Evidence : public DataAsset {
  SV_DATA_ASSET(Evidence)
 public:
  EvidenceType _evidenceType = EvidenceType::None;

  EvidenceType evidenceType() const { return _evidenceType; }
  void Reflect(Reflector& r) override { r.Field("_evidenceType", _evidenceType); }
};

}  // namespace sv::game
