// A single-play mission from the start screen to the results, played as a person plays it at 30, 60 and
// 144 frames a second: "Play alone", a sweep of the view to find the truck's panel, F to start, the
// panel's wait timed by the frames the person watched, F again to drive away, and the windows after.
#include <gtest/gtest.h>

#include "playtest/Person.h"

namespace sv::client::playtest {
namespace {

class MissionPlaytest : public ::testing::TestWithParam<double> {};

TEST_P(MissionPlaytest, FromTheStartScreenToTheResults) {
  const double fps = GetParam();
  Person p(fps);
  ASSERT_TRUE(p.opened()) << p.error();
  ASSERT_TRUE(FromTheStartScreen(p, "Play alone"));
  // In the truck: a person waits for the view, then looks round for the panel that starts the hunt.
  ASSERT_TRUE(p.WaitFor([&] { return p.Sees("Journal"); }, 30)) << p.Screen();
  p.Wait(1);
  ASSERT_TRUE(p.SweepUntil([&] { return p.Sees("start the hunt"); }, 20)) << p.Screen();
  p.Snap("panel-found");
  p.Press(SDLK_f);
  const double pressed = p.clock();
  // The panel is locked while the door slides and a while after; the person reads when it frees up.
  ASSERT_TRUE(p.WaitFor([&] { return p.Sees("after 5 s"); }, 1)) << p.Screen();
  ASSERT_TRUE(p.WaitFor([&] { return p.Sees("drive away") && !p.Sees("after 5 s"); }, 10)) << p.Screen();
  EXPECT_NEAR(p.clock() - pressed, 5.0, 0.15) << "the truck's panel unlocks 5 s after its first use";
  p.Press(SDLK_f);
  // The truck drives off: the gallery of the mission's photos, then the results.
  ASSERT_TRUE(p.WaitFor([&] { return p.Sees("Photos") && p.Sees("Next"); }, 10)) << p.Screen();
  ASSERT_TRUE(p.ClickOn("Next"));
  ASSERT_TRUE(p.WaitFor([&] { return p.Sees("Mission results") && p.Sees("Continue"); }, 5)) << p.Screen();
  EXPECT_TRUE(p.Sees("You drove away with the ghost still in the house")) << p.Screen();
  p.Snap("results");
  // Continue leads back to the start screen, ready for the next mission.
  ASSERT_TRUE(p.ClickOn("Continue"));
  EXPECT_TRUE(p.WaitFor([&] { return p.Sees("Play alone") && !p.Sees("Mission results"); }, 20))
      << p.Screen();
}

INSTANTIATE_TEST_SUITE_P(FramesASecond, MissionPlaytest, ::testing::Values(30.0, 60.0, 144.0),
                         [](const auto& info) { return std::to_string(static_cast<int>(info.param)); });

}  // namespace
}  // namespace sv::client::playtest
