/*
 * Feeds stick and touch input to a team of one and checks how the body walks and the view turns.
 * Stick input holds until it is set again, while a drag is played out as one touch over several
 * frames. Yaw is read from `Xrotation` and pitch from `Yrotation`, and positive pitch looks down.
 * Both trail behind their `target` values, so a limit shows on the target first and on the view
 * after some more frames.
 */
#include "game/player/PlayerController.h"

#include <gtest/gtest.h>

#include "LocationFixture.h"
#include "game/scene/WindowsManager.h"

namespace sv::game::test {
namespace {

class PlayerControllerTest : public ::testing::Test {
 protected:
  void SetUp() override { team.Start(); }
  void TearDown() override {
    if (HasFailure()) team.DumpLogs();
  }
  PlayerController& Controller() { return *team.LocalPlayer(0)->currentPlayer; }
  Input& In() { return team.app(0).input(); }
  // A finger put down at `from`, moved to `to` in even steps over `frames` frames, and lifted.
  void Drag(Vector2 from, Vector2 to, int frames) {
    // Each touch event gets a frame of its own, so the controller sees separate small moves. From
    // x = 1000 to 1300 over 10 frames, the finger advances 30 per frame.
    In().TouchDown(1, from);
    team.Step();
    for (int f = 1; f <= frames; ++f) {
      In().TouchMove(1, from + (to - from) * (static_cast<float>(f) / static_cast<float>(frames)));
      team.Step();
    }
    In().TouchUp(1);
    team.Step();
  }
  LocationFixture team{{.members = 1}};
};

TEST_F(PlayerControllerTest, TheStickWalksAlongTheBodyUntilAWallStopsIt) {
  Transform& body = team.LocalPlayer(0)->transform();
  Vector3 start = body.position();
  In().SetJoystick({0, 1});
  team.RunFor(1.0);
  EXPECT_NEAR(body.position().z - start.z, Controller().speed * 1.0f, 0.15f) << "full stick is walking speed";
  team.RunFor(4.0);
  // The wall's near face is at z = 5.9 and the capsule's radius 0.3.
  EXPECT_LT(body.position().z, kWallZ - 0.1f - 0.3f + 0.05f);
  // With the wall's face at 5.9 and a radius of 0.3 the body should rest at 5.6. The two checks
  // accept 5.5 to 5.65, so stopping well short fails just as passing through does.
  EXPECT_GT(body.position().z, kWallZ - 0.1f - 0.3f - 0.1f);
  EXPECT_NEAR(body.position().y, 0.0f, 0.05f) << "the fall speed keeps the player on the floor";
  EXPECT_NEAR(body.position().x, start.x, 0.01f);
}

struct DragCase {
  const char* label;
  Vector2 from, to;
  float yawChange;  // sign of the expected change, or 0 for none
  float pitchChange;
};

class PlayerLook : public PlayerControllerTest, public ::testing::WithParamInterface<DragCase> {};

TEST_P(PlayerLook, DragsRightOfTheJoystickSideTurnTheView) {
  const DragCase& c = GetParam();
  float yaw0 = Controller().Xrotation, pitch0 = Controller().Yrotation;
  Drag(c.from, c.to, 10);
  float dYaw = Controller().Xrotation - yaw0, dPitch = Controller().Yrotation - pitch0;
  // Changes below 0.001 count as none, which lets the result be compared exactly with the 1, 0 or
  // -1 of the case.
  auto sign = [](float v) { return std::abs(v) < 1e-3f ? 0.0f : (v > 0 ? 1.0f : -1.0f); };
  EXPECT_EQ(sign(dYaw), c.yawChange) << dYaw;
  EXPECT_EQ(sign(dPitch), c.pitchChange) << dPitch;
  // The body's angle and the running yaw may differ by whole turns, so both are brought to one
  // range before they are compared.
  EXPECT_NEAR(SignedAngle(team.LocalPlayer(0)->transform().eulerAngles().y),
              SignedAngle(Controller().Xrotation), 0.01f);
}

// Screen y grows upwards: going from 700 to 500 is a downward drag and raises the pitch. The first
// two cases stay left of x = 800 from start to end and must change nothing, even with 400 of
// vertical travel in the second.
INSTANTIATE_TEST_SUITE_P(Touches, PlayerLook,
                         ::testing::Values(DragCase{"LeftSideIgnored", {300, 500}, {700, 200}, 0, 0},
                                           DragCase{"JustLeftOf800Ignored", {799, 500}, {799.9f, 100}, 0, 0},
                                           DragCase{"RightwardsTurnsRight", {1000, 500}, {1300, 500}, 1, 0},
                                           DragCase{"LeftwardsTurnsLeft", {1500, 500}, {1100, 500}, -1, 0},
                                           DragCase{"DownwardsLooksDown", {1200, 700}, {1200, 500}, 0, 1},
                                           DragCase{"UpwardsLooksUp", {1200, 300}, {1200, 600}, 0, -1}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(PlayerControllerTest, PitchStopsAt85DegreesWhileYawGoesRound) {
  // The drags together ask for more than the limit, and the target must stop at exactly 85 and not
  // overshoot.
  for (int k = 0; k < 6; ++k) Drag({1200, 1000}, {1200, 0}, 5);
  EXPECT_FLOAT_EQ(Controller().targetYrotation, 85);
  In().TouchDown(1, {1200, 500});
  team.RunFor(1.0);  // a finger resting on the screen lets the head catch up
  EXPECT_NEAR(Controller().Yrotation, 85, 0.01f);
  In().TouchUp(1);
  team.Step();
  // Twice as many drags as before, because the way from 85 to -85 is 170 degrees.
  for (int k = 0; k < 12; ++k) Drag({1200, 0}, {1200, 1000}, 5);
  EXPECT_FLOAT_EQ(Controller().targetYrotation, -85);
  // Starts at 820, just inside the part of the screen that turns the view. The target adds up past
  // a full turn and is not wrapped.
  for (int k = 0; k < 10; ++k) Drag({820, 500}, {1900, 500}, 5);
  EXPECT_GT(Controller().targetXrotation, 360) << "yaw is not limited";
}

TEST_F(PlayerControllerTest, AnOpenWindowStopsTheLookButNotTheWalk) {
  PlayerBehaviour* p = team.LocalPlayer(0);
  WindowsManager* wm = team.app(0).FindObjectOfType<WindowsManager>();
  ASSERT_NE(wm->Open(WindowType::Hide), nullptr);
  float yaw0 = Controller().Xrotation;
  // This drag lies wholly on the side that normally turns the view, so the open window is what
  // holds the yaw still.
  Drag({1000, 500}, {1400, 500}, 10);
  EXPECT_FLOAT_EQ(Controller().Xrotation, yaw0);
  Vector3 start = p->transform().position();
  In().SetJoystick({1, 0});
  team.RunFor(0.5);
  EXPECT_GT(p->transform().position().x - start.x, 0.8f);
}

}  // namespace
}  // namespace sv::game::test
