#include <gtest/gtest.h>

#include "engine/App.h"

namespace sv {
namespace {

// Phase of finger `id` in the current frame, or "none".
std::string PhaseOf(const Input& in, int id) {
  const Touch* t = in.FindTouch(id);
  if (!t) return "none";
  static const char* kNames[] = {"Began", "Moved", "Stationary", "Ended", "Cancelled"};
  return kNames[static_cast<int>(t->phase)];
}

TEST(InputTouches, GoThroughTheirPhasesOneFrameAtATime) {
  App app;
  Input& in = app.input();
  in.TouchDown(1, {100, 200});
  in.TouchDown(2, {1500, 300});
  app.Step();
  EXPECT_EQ(PhaseOf(in, 1), "Began");
  EXPECT_EQ(in.touchCount(), 2);
  app.Step();
  EXPECT_EQ(PhaseOf(in, 1), "Stationary");
  in.TouchMove(1, {110, 190});
  in.TouchMove(1, {130, 180});  // two moves in one frame add up
  app.Step();
  EXPECT_EQ(PhaseOf(in, 1), "Moved");
  EXPECT_EQ(in.FindTouch(1)->position, (Vector2{130, 180}));
  EXPECT_EQ(in.FindTouch(1)->deltaPosition, (Vector2{30, -20}));
  EXPECT_EQ(PhaseOf(in, 2), "Stationary");
  in.TouchUp(1);
  in.TouchCancel(2);
  app.Step();
  EXPECT_EQ(PhaseOf(in, 1), "Ended");
  EXPECT_EQ(in.FindTouch(1)->position, (Vector2{130, 180}));  // lifted where it last was
  EXPECT_EQ(PhaseOf(in, 2), "Cancelled");
  app.Step();
  EXPECT_EQ(in.touchCount(), 0);
}

TEST(InputTouches, TapPutDownAndLiftedBetweenTwoFramesIsNotLost) {
  App app;
  Input& in = app.input();
  in.TouchDown(4, {50, 60});
  in.TouchMove(4, {55, 65});
  in.TouchUp(4);
  in.TouchDown(5, {900, 100});  // another finger is not held back by it
  app.Step();
  EXPECT_EQ(PhaseOf(in, 4), "Began");
  EXPECT_EQ(in.FindTouch(4)->position, (Vector2{55, 65}));
  EXPECT_EQ(PhaseOf(in, 5), "Began");
  app.Step();
  EXPECT_EQ(PhaseOf(in, 4), "Ended");
  EXPECT_EQ(PhaseOf(in, 5), "Stationary");
  app.Step();
  EXPECT_EQ(PhaseOf(in, 4), "none");
  // Two taps of one finger in one frame come out as two taps over four frames, in order.
  in.TouchDown(6, {1, 1});
  in.TouchUp(6);
  in.TouchDown(6, {2, 2});
  in.TouchUp(6);
  std::vector<std::string> seen;
  for (int i = 0; i < 5; ++i) {
    app.Step();
    seen.push_back(PhaseOf(in, 6));
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"Began", "Ended", "Began", "Ended", "none"}));
}

TEST(InputKeysAndJoystick, PressedLastsOneFrameHeldLastsAndAxesAreClamped) {
  App app;
  Input& in = app.input();
  in.PressKey(KeyCode::F);
  in.SetKeyHeld(KeyCode::W, true);
  in.SetJoystick({2.5f, -0.25f});
  app.Step();
  EXPECT_TRUE(in.GetKeyDown(KeyCode::F));
  EXPECT_TRUE(in.GetKey(KeyCode::W));
  EXPECT_FALSE(in.GetKeyDown(KeyCode::W));
  EXPECT_EQ(in.joystick(), (Vector2{1, -0.25f}));
  app.Step();
  EXPECT_FALSE(in.GetKeyDown(KeyCode::F));
  EXPECT_TRUE(in.GetKey(KeyCode::W));
  EXPECT_EQ(in.joystick(), (Vector2{1, -0.25f}));
  // Each device has its own input.
  App other;
  other.Step();
  EXPECT_FALSE(other.input().GetKey(KeyCode::W));
  EXPECT_EQ(other.input().joystick(), (Vector2{0, 0}));
}

}  // namespace
}  // namespace sv
