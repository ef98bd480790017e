// Mouse look as a person judges it, from the drawn frame alone: the same motion to the right and to the
// left turns the view by the same angle, so that turning back brings back the same picture, whether the
// hand moves in one quick flick or a pixel at a time.
#include <gtest/gtest.h>

#include "playtest/Person.h"

namespace sv::client::playtest {
namespace {

TEST(MouseLookPlaytest, EqualMotionLeftAndRightTurnsEqualAngles) {
  Person p(60);
  ASSERT_TRUE(p.opened()) << p.error();
  ASSERT_TRUE(FromTheStartScreen(p, "Play alone"));
  ASSERT_TRUE(p.WaitFor([&] { return p.Sees("Journal"); }, 30)) << p.Screen();
  // The flashlight's hotspot stays in the middle of the view whichever way it turns: off, so that the
  // picture is the room's alone.
  p.Press(SDLK_TAB);
  ASSERT_TRUE(p.ClickOn("Light"));
  p.Press(SDLK_TAB);
  p.Wait(1);

  struct Turn {
    const char* how;
    int pixels, perEvent;
  };
  for (Turn t : {Turn{"a quick flick", 60, 0}, Turn{"a pixel at a time", 30, 1}}) {
    SCOPED_TRACE(t.how);
    const Texture start = p.Shot();
    auto turn = [&](int dx) {
      if (t.perEvent == 0) {
        p.Move(dx, 0);
      } else {
        for (int i = 0; i < std::abs(dx); ++i) p.Nudge(dx > 0 ? 1 : -1, 0);
      }
      p.Wait(0.5);  // the view settles where the hand stopped
      return p.Shot();
    };
    const Texture right = turn(t.pixels);
    const Texture back = turn(-t.pixels);
    const Texture left = turn(-t.pixels);
    const Texture again = turn(t.pixels);
    const double toRight = HorizontalShift(start, right), toLeft = HorizontalShift(start, left);
    EXPECT_GT(toRight, 4) << "the view turned right";
    EXPECT_LT(toLeft, -4) << "the view turned left";
    EXPECT_NEAR(toRight, -toLeft, 2) << "equal motion turns equal angles either way";
    EXPECT_NEAR(HorizontalShift(start, back), 0, 1) << "right then left comes back";
    EXPECT_NEAR(HorizontalShift(start, again), 0, 1) << "left then right comes back";
    EXPECT_LT(MeanDifference(start, back), 1) << "the picture is the one before the turn";
    EXPECT_LT(MeanDifference(start, again), 1);
  }
}

}  // namespace
}  // namespace sv::client::playtest
