// The ordered difficulties that ghost kinds and players carry.
#pragma once

#include <cstdint>

#include "engine/Reflect.h"

namespace sv::game {

// Ordered: a higher value is harder. Values travel in player properties and the stored record.
enum class Difficulty : int32_t { Easy = 0, Normal = 1, Hard = 2, Professional = 3 };
inline constexpr int kDifficultyCount = 4;

// Content names the values ("Hard").
SV_ENUM_NAMES(Difficulty, {Difficulty::Easy, "Easy"}, {Difficulty::Normal, "Normal"},
              {Difficulty::Hard, "Hard"}, {Difficulty::Professional, "Professional"})

}  // namespace sv::game
