/*
 * Draws team codes and checks given ones against the same alphabet, so the ranges in both
 * functions have to change together.
 */
#include "game/lobby/TeamCode.h"

namespace sv::game {

std::string MakeTeamCode(Random& random) {
  std::string code;
  code.reserve(kTeamCodeLength);
  for (int i = 0; i < 3; ++i) code += static_cast<char>('A' + random.RangeInt(0, 'Y' - 'A'));
  for (int i = 0; i < 2; ++i) code += static_cast<char>('0' + random.RangeInt(0, 8));
  return code;
}

// "ABC08" passes; "ABC09", "ZBC08" and "abc08" do not.
bool IsTeamCode(std::string_view code) {
  if (code.size() != kTeamCodeLength) return false;
  for (size_t i = 0; i < 3; ++i)
    if (code[i] < 'A' || code[i] > 'Y') return false;
  for (size_t i = 3; i < kTeamCodeLength; ++i)
    if (code[i] < '0' || code[i] > '8') return false;
  return true;
}

}  // namespace sv::game
