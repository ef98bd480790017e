// Evidence kinds and the Evidence data asset (one per kind, under "Evidences/"), and the ordered
// difficulties that ghost kinds and players carry.
#pragma once

#include <cstdint>

#include "engine/Reflect.h"
#include "engine/Resources.h"

namespace sv::game {

// Values travel in remote calls and player properties: never renumber.
enum class EvidenceType : int32_t {
  None = 0,
  EMFReader = 1,
  TempBelowZero = 2,
  HandPrints = 3,
  Sign = 4,
  Radio = 5
};

// Ordered: a higher value is harder.
enum class Difficulty : int32_t { Easy = 0, Normal = 1, Hard = 2, Professional = 3 };
inline constexpr int kDifficultyCount = 4;

// Content names the values ("Sign", "Hard").
SV_ENUM_NAMES(EvidenceType, {EvidenceType::None, "None"}, {EvidenceType::EMFReader, "EMFReader"},
              {EvidenceType::TempBelowZero, "TempBelowZero"}, {EvidenceType::HandPrints, "HandPrints"},
              {EvidenceType::Sign, "Sign"}, {EvidenceType::Radio, "Radio"})
SV_ENUM_NAMES(Difficulty, {Difficulty::Easy, "Easy"}, {Difficulty::Normal, "Normal"},
              {Difficulty::Hard, "Hard"}, {Difficulty::Professional, "Professional"})

class Evidence : public DataAsset {
  SV_DATA_ASSET(Evidence)
 public:
  EvidenceType _evidenceType = EvidenceType::None;

  EvidenceType evidenceType() const { return _evidenceType; }
  void Reflect(Reflector& r) override { r.Field("_evidenceType", _evidenceType); }
};

}  // namespace sv::game
