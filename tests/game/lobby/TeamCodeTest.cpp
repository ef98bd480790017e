/*
 * Checks that drawn team codes and the code checker agree on one format: three letters from 'A' to
 * 'Y', then two digits from 0 to 8. The draws come from a fixed seed, so a failure repeats
 * exactly.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "game/lobby/TeamCode.h"

namespace sv::game {
namespace {

TEST(TeamCode, ManyDrawsAreFiveCharactersOfTheAlphabetAndReachEveryLetterAndDigit) {
  Random random(77);
  std::map<size_t, std::set<char>> seen;
  for (int i = 0; i < 20000; ++i) {
    std::string code = MakeTeamCode(random);
    ASSERT_EQ(code.size(), 5u) << code;
    ASSERT_TRUE(IsTeamCode(code)) << code;
    // Searched for directly, so that a checker which wrongly let 'Z' or '9' pass could not hide
    // them.
    ASSERT_EQ(code.find('Z'), std::string::npos) << code;
    ASSERT_EQ(code.find('9'), std::string::npos) << code;
    for (size_t k = 0; k < code.size(); ++k) seen[k].insert(code[k]);
  }
  // With 20000 draws each letter is expected about 800 times per position, so a missing one means
  // it cannot be drawn there.
  for (size_t k = 0; k < 3; ++k) EXPECT_EQ(seen[k].size(), 25u) << "letter " << k;  // 'A'..'Y'
  for (size_t k = 3; k < 5; ++k) EXPECT_EQ(seen[k].size(), 9u) << "digit " << k;    // 0..8
}

TEST(TeamCode, OnlyThreeCapitalsThenTwoDigitsPass) {
  struct Case {
    const char* code;
    bool ok;
  } cases[] = {{"ABC12", true},  {"YYY88", true},  {"AAA00", true},  {"abc12", false},
               {"ABZ12", false}, {"ABC19", false}, {"ABC1", false},  {"ABC123", false},
               {"AB123", false}, {"", false},      {"AB C1", false}, {"12ABC", false}};
  // "ABZ12" and "ABC19" have the right shape and fail only for the excluded 'Z' and '9'.
  for (const Case& c : cases) EXPECT_EQ(IsTeamCode(c.code), c.ok) << c.code;
}

}  // namespace
}  // namespace sv::game
