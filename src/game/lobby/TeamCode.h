// The team code: the name a team is created under and the text players type to join it. Three capital
// letters from 'A' to 'Y' and two digits from 0 to 8, drawn uniformly.
#pragma once

#include <string>
#include <string_view>

#include "engine/Random.h"

namespace sv::game {

inline constexpr size_t kTeamCodeLength = 5;

// Draws a new code from `random`: the caller's own generator, never the shared one, so that making a
// code does not shift what the members of a team draw in a mission.
std::string MakeTeamCode(Random& random);

// Whether `code` is exactly five characters of the code's alphabet, letters in upper case.
bool IsTeamCode(std::string_view code);

}  // namespace sv::game
