// The phrases players say to the ghost: the player says them, tools and voice recognise them, the ghost
// answers them.
#pragma once

#include <cstdint>

#include "engine/Reflect.h"

namespace sv::game {

// Values travel in remote calls; the names also name the phrase clips ("PhrasesSound/{voice}/GiveMeASign").
enum class Phrase : int32_t { GiveMeASign = 0, AreYouAngry = 1 };

SV_ENUM_NAMES(Phrase, {Phrase::GiveMeASign, "GiveMeASign"}, {Phrase::AreYouAngry, "AreYouAngry"})

}  // namespace sv::game
