/*
 * Tests the EMF reader at three depths: LevelFor as a plain function of two positions and the
 * previous level, the level and needle a whole team sees as the holder moves, and the spacing of
 * the beeps on one device. The team cases run with one, two and four members and make the last
 * member the holder, so in the larger teams the acting device is not member 0. There the reader is
 * taken in hand before it is switched on, and simulated time runs between a move and its checks,
 * because level, needle and messages follow over later frames.
 */
#include "game/tools/EMFReader.h"

#include <gtest/gtest.h>

#include "ToolMission.h"

namespace sv::game::test {
namespace {

// The reader near the study's south wall; the ghost straight north of it, so that the distances are exact
// in floats and the halves really are halves.
const Vector3 kReader{15, 1, 8.25f};
// dy is counted from kReader, not from the reader of the case. In the last row the reader stands
// at 1 + 1.5 = 2.5, so dy = -0.5 puts the ghost at 0.5, which is the 2 below that the row names.
Vector3 Away(float d, float dy = 0) {
  return kReader + Vector3{0, dy, d};
}

struct LevelCase {
  const char* what;
  Vector3 reader, ghost;
  int32_t current;  // the level shown before
  // The two columns differ only where the evidence allows level 4; without it the same positions
  // stop at 3.
  int32_t withEvidence, withoutEvidence;
};

// The level table over the real house, with the shipped reader (checkRadius 4) on each member.
TEST(EMFReaderLevels, RoundedDistanceHouseHeightAndRoomGiveTheTablesLevel) {
  // Halves round to the even neighbour: 4.5 gives 4, while 5.5 and 6.5 both give 6. The rows for
  // 7.5 and 7.0 both start from level 3, so falling to 1 in one and staying at 3 in the other
  // shows that 7 really keeps the old level.
  const LevelCase cases[] = {
      {"4.5 rounds to 4", kReader, Away(4.5f), 1, 4, 3},
      {"5.5 rounds to 6", kReader, Away(5.5f), 1, 2, 2},
      {"6.5 rounds to 6", kReader, Away(6.5f), 1, 2, 2},
      {"7.5 rounds to 8", kReader, Away(7.5f), 3, 1, 1},
      {"7 keeps the last level", kReader, Away(7.0f), 3, 3, 3},
      {"next to it", kReader, Away(0.5f), 1, 4, 3},
      {"another room, 2.5 away", kReader, kReader + Vector3{-2.5f, 0, 0}, 1, 3, 3},
      {"outside the house", kYard, kYard + Vector3{0, 0, 4.5f}, 2, 2, 2},
      {"outside, far", kYard, kYard + Vector3{0, 0, -9}, 3, 1, 1},
      {"ghost 2.5 above", kReader, Away(1, 2.5f), 1, 1, 1},
      {"ghost 2 below", kReader + Vector3{0, 1.5f, 0}, Away(3, -0.5f), 1, 4, 3},
  };
  for (bool evidence : {true, false}) {
    ToolMission t(KindWith(evidence ? std::vector{EvidenceType::EMFReader} : std::vector<EvidenceType>{}), 2);
    for (int i = 0; i < t.size(); ++i) {
      EMFReader& reader = t.tool<EMFReader>(i, kEMF);
      ASSERT_EQ(reader.checkRadius, 4);
      for (const LevelCase& c : cases)
        EXPECT_EQ(reader.LevelFor(c.reader, c.ghost, c.current),
                  evidence ? c.withEvidence : c.withoutEvidence)
            << c.what << (evidence ? ", with" : ", without") << " the evidence, member " << i;
      // A radius smaller than the distance: the ghost 4 away reads 3, evidence or not.
      reader.checkRadius = 3;
      EXPECT_EQ(reader.LevelFor(kReader, Away(4), 1), 3);
      reader.checkRadius = 4;
    }
  }
}

class EMFReaderTeam : public ::testing::TestWithParam<int> {};

// The needle angles checked here lie on one line, -50 + 20 * level: -50 for 0 (off), -30 for 1 and
// +30 for 4. Only level 4 needs the wide tolerance.
TEST_P(EMFReaderTeam, EveryMemberShowsTheHeldReadersLevelAndItsNeedle) {
  ToolMission t(KindWith({EvidenceType::EMFReader}), GetParam());
  const int holder = t.size() - 1;
  t.Hold(holder, kEMF);
  t.PlaceGhost({17, 0, 12});
  t.MovePlayer(holder, {17, 0, 10.3f});
  EMFReader& own = t.tool<EMFReader>(holder, kEMF);
  EXPECT_EQ(own.EMFLevel, 0);
  // A use counts only when it comes from the holder, so the switch is made on the holder's own
  // copy and then has to show on all the others.
  own.SyncUse();
  t.m.RunFor(1.5);
  for (int i = 0; i < t.size(); ++i) {
    EMFReader& r = t.tool<EMFReader>(i, kEMF);
    EXPECT_TRUE(r.isUsed) << "member " << i;
    EXPECT_EQ(r.EMFLevel, 4) << "member " << i;
    // Level 4 trembles around +30 degrees.
    EXPECT_NEAR(r.arrowAngle, 30, 13) << "member " << i;
  }
  t.MovePlayer(holder, {15, 0, -6});  // out in the yard
  t.m.RunFor(1.5);
  for (int i = 0; i < t.size(); ++i) {
    EXPECT_EQ(t.tool<EMFReader>(i, kEMF).EMFLevel, 1) << "member " << i;
    EXPECT_NEAR(t.tool<EMFReader>(i, kEMF).arrowAngle, -30, 0.5) << "member " << i;
  }
  // The same call switches the reader off again. Off is level 0, which is lower than the 1 that a
  // working reader shows far from the ghost.
  own.SyncUse();
  t.m.RunFor(1.5);
  for (int i = 0; i < t.size(); ++i) {
    EXPECT_EQ(t.tool<EMFReader>(i, kEMF).EMFLevel, 0) << "member " << i;
    EXPECT_NEAR(t.tool<EMFReader>(i, kEMF).arrowAngle, -50, 0.5) << "member " << i;
  }
}

TEST_P(EMFReaderTeam, TheGhostsZoneBreaksAHeldReaderWhichDropsASecondLaterOnEveryMember) {
  ToolMission t(KindWith({EvidenceType::EMFReader}), GetParam());
  const int holder = t.size() - 1;
  t.Hold(holder, kEMF);
  t.tool(holder, kEMF).SyncUse();
  t.MovePlayer(holder, {17, 0, 11});
  t.PlaceGhost({17, 0, 11.5f});
  t.m.ghost(0)->SetEMFZoneEnabled(true);
  ASSERT_TRUE(t.m.StepUntil([&] { return t.tool<EMFReader>(t.size() - 1, kEMF).isBroken; }, 120));
  // Taken from the holder's clock and later compared with that same clock, so the delay never
  // mixes the times of two devices.
  double brokenAt = t.app(holder).time().time;
  for (int i = 0; i < t.size(); ++i) {
    EMFReader& r = t.tool<EMFReader>(i, kEMF);
    EXPECT_TRUE(r.isBroken) << "member " << i;
    EXPECT_TRUE(r.isLocked());
    EXPECT_EQ(r.objectName(), "EMF detector broken");
    EXPECT_TRUE(r.particlesWhenBroken->isPlaying());
  }
  // A switch while broken changes nothing and makes no sound.
  size_t switches = t.Plays(holder, "GameSounds/ToolSwitch").size();
  t.tool(holder, kEMF).SyncUse();
  t.m.Step(2);
  EXPECT_TRUE(t.tool(holder, kEMF).isUsed);
  EXPECT_EQ(t.Plays(holder, "GameSounds/ToolSwitch").size(), switches);

  // With the two steps above this comes to about 0.93 s since the break, just short of the second
  // after which the reader falls.
  t.m.RunFor(0.9);
  for (int i = 0; i < t.size(); ++i) EXPECT_TRUE(t.hand(i, holder).hasTool()) << "dropped early on " << i;
  ASSERT_TRUE(t.m.StepUntil(
      [&] {
        for (int i = 0; i < t.size(); ++i)
          if (t.hand(i, holder).hasTool()) return false;
        return true;
      },
      30));
  EXPECT_NEAR(t.app(holder).time().time - brokenAt, EMFReader::kDropDelay, 0.1);
  // Each member's copy broke, yet one drop message may reach each member; a higher count would
  // mean the drop was asked for more than once.
  for (int i = 0; i < t.size(); ++i) EXPECT_EQ(t.Received(i, "SyncTryDrop"), 1);
  // Out of the zone it works again, still switched on.
  t.PlaceGhost({3, 0, 3});
  ASSERT_TRUE(t.m.StepUntil([&] { return !t.tool<EMFReader>(0, kEMF).isBroken; }, 120));
  t.m.Step(2);
  for (int i = 0; i < t.size(); ++i) {
    EXPECT_FALSE(t.tool<EMFReader>(i, kEMF).isBroken);
    EXPECT_TRUE(t.tool(i, kEMF).isUsed);
    EXPECT_EQ(t.tool(i, kEMF).objectName(), "EMF detector");
  }
}

INSTANTIATE_TEST_SUITE_P(Teams, EMFReaderTeam, ::testing::Values(1, 2, 4),
                         [](const auto& info) { return std::to_string(info.param) + "Members"; });

// The gaps between short beeps: the level's period plus the frame the beeper waits first.
TEST(EMFReaderBeeper, EachLevelBeepsAtItsPeriodAndLevelFourAddsTheLongBeep) {
  for (bool evidence : {false, true}) {
    ToolMission t(KindWith(evidence ? std::vector{EvidenceType::EMFReader} : std::vector<EvidenceType>{}), 1);
    t.Hold(0, kEMF);
    t.tool(0, kEMF).SyncUse();
    struct Spot {
      Vector3 player;
      int32_t level;
    };
    // Measured along z from the player to the ghost at 14.5: 10.4 leaves 4.1, which rounds to 4,
    // and 8.8 leaves 5.7, which rounds to 6 and so to level 2.
    std::vector<Spot> spots = {{{15, 0, -8}, 1}, {{17, 0, 10.4f}, evidence ? 4 : 3}};
    if (!evidence) spots.push_back({{17, 0, 8.8f}, 2});
    t.PlaceGhost({17, 0, 14.5f});
    for (const Spot& s : spots) {
      SCOPED_TRACE("level " + std::to_string(s.level));
      t.MovePlayer(0, s.player);
      t.m.RunFor(0.5);
      ASSERT_EQ(t.tool<EMFReader>(0, kEMF).EMFLevel, s.level);
      size_t from = t.Plays(0, "GameSounds/EMF_short").size();
      size_t longFrom = t.Plays(0, "GameSounds/EMF_long").size();
      t.m.RunFor(s.level == 1 ? 10 : 3);
      auto beeps = t.Plays(0, "GameSounds/EMF_short");
      // Three new beeps give at least two gaps to measure. Level 1 beeps slowly, hence its longer
      // window.
      ASSERT_GE(beeps.size(), from + 3);
      double period = EMFReader::BeepPeriod(s.level) + 1.0 / 60;
      int longGaps = 0;
      // Starting at from + 1 keeps both ends of each gap inside the window, so the gap that spans
      // the move to this spot is left out.
      for (size_t k = from + 1; k < beeps.size(); ++k) {
        double gap = beeps[k].time - beeps[k - 1].time;
        if (s.level == 4 && std::abs(gap - period - 0.5) < 0.02) {
          ++longGaps;
          continue;
        }
        EXPECT_NEAR(gap, period, 0.02) << "beep " << k;
      }
      // Unsigned on purpose in the check below: more long gaps than long beeps would wrap round to
      // a huge number and fail as well, so only a difference of 0 or 1 passes.
      size_t longs = t.Plays(0, "GameSounds/EMF_long").size() - longFrom;
      if (s.level == 4) {
        EXPECT_GE(longGaps, 1);
        // Each long beep holds the next short one by 0.5 s (the first may fall before the window).
        EXPECT_LE(longs - static_cast<size_t>(longGaps), 1u);
      } else {
        EXPECT_EQ(longs, 0u);
      }
    }
  }
}

}  // namespace
}  // namespace sv::game::test
