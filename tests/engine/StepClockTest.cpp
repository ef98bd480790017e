// The window's clock: fixed steps by the wall clock, whatever the display's refresh rate.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/Time.h"

namespace sv {
namespace {

struct Display {
  const char* name;
  double frame;  // seconds between presented frames
};

class StepClockRates : public ::testing::TestWithParam<Display> {};

// Five seconds of frames at each rate are five seconds of game (300 steps, give or take the step still
// owed), never more than a frame's worth of steps at once, and a fast display runs frames with no step.
TEST_P(StepClockRates, FiveSecondsOfFramesAreFiveSecondsOfSteps) {
  const Display d = GetParam();
  StepClock clock(1.0 / 60);
  int frames = static_cast<int>(std::lround(5.0 / d.frame));
  int steps = 0, most = 0, none = 0;
  for (int i = 0; i < frames; ++i) {
    int n = clock.Advance(d.frame);
    steps += n;
    most = std::max(most, n);
    none += n == 0;
  }
  EXPECT_GE(steps, 299);
  EXPECT_LE(steps, 300);
  EXPECT_LE(most, static_cast<int>(std::ceil(d.frame * 60 - 1e-6)));
  if (d.frame < 1.0 / 60) {
    EXPECT_GT(none, 0) << "a frame shorter than a step runs none";
  } else {
    EXPECT_EQ(none, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Displays, StepClockRates,
                         ::testing::Values(Display{"Hz144", 1.0 / 144}, Display{"Hz30", 1.0 / 30},
                                           Display{"Hz60", 1.0 / 60}, Display{"Hz75", 1.0 / 75},
                                           Display{"Hz240", 1.0 / 240}, Display{"Hz24", 1.0 / 24}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(StepClock, AShortFrameRunsNoStepAndItsTimeIsKept) {
  StepClock clock(1.0 / 60);
  EXPECT_EQ(clock.Advance(1.0 / 144), 0);
  EXPECT_EQ(clock.Advance(1.0 / 144), 0);
  EXPECT_EQ(clock.Advance(1.0 / 144), 1) << "three 144 Hz frames are past one step";
  EXPECT_NEAR(clock.owed(), 3.0 / 144 - 1.0 / 60, 1e-9);
}

TEST(StepClock, AStallIsGivenUpNotCaughtUpInABurst) {
  StepClock clock(1.0 / 60, 0.25);
  EXPECT_EQ(clock.Advance(3.0), 15) << "a three-second stall runs a quarter of a second";
  EXPECT_EQ(clock.Advance(1.0 / 60), 1) << "and the next frame is an ordinary one";
  EXPECT_EQ(clock.Advance(-1), 0);
  EXPECT_EQ(clock.Advance(std::nan("")), 0);
  EXPECT_EQ(clock.Advance(1.0 / 60), 1);
}

}  // namespace
}  // namespace sv
