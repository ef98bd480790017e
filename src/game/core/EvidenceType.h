// The kinds of evidence a ghost can leave; tools find them, the journal marks them, ghost kinds list them.
#pragma once

#include <cstdint>

#include "engine/Reflect.h"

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

// Content names the values ("Sign").
SV_ENUM_NAMES(EvidenceType, {EvidenceType::None, "None"}, {EvidenceType::EMFReader, "EMFReader"},
              {EvidenceType::TempBelowZero, "TempBelowZero"}, {EvidenceType::HandPrints, "HandPrints"},
              {EvidenceType::Sign, "Sign"}, {EvidenceType::Radio, "Radio"})

}  // namespace sv::game
