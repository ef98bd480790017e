#include <functional>
#include <vector>

#include "engine/physics/PhysicsFixture.h"

namespace sv::test {
namespace {

class CharacterTest : public PhysicsSceneTest {
 protected:
  CharacterController& Spawn(Vector3 feet) {
    GameObject& o = app.CreateObject("Player");
    o.transform().SetPosition(feet);
    auto& cc = o.AddComponent<CharacterController>();
    cc.radius = 0.3f;
    cc.height = 1.8f;
    cc.center = {0, 0.9f, 0};
    return cc;
  }
  // Walks `frames` frames with the given per-frame step plus the game's constant fall.
  void Walk(CharacterController& cc, Vector3 step, int frames) {
    for (int i = 0; i < frames; ++i) {
      cc.Move(step + Vector3{0, -9.81f / 60, 0});
      app.Step();
    }
  }
  Vector3 Feet(CharacterController& cc) { return cc.transform().position(); }
};

TEST_F(CharacterTest, StandsOnTheFloorAndIsGrounded) {
  auto& cc = Spawn({-7, 0.5f, -3});
  Walk(cc, {}, 30);
  EXPECT_TRUE(cc.isGrounded());
  EXPECT_NEAR(Feet(cc).y, 0, cc.skinWidth + 0.005f);
  cc.Move({0, 0.5f, 0});  // up into open air: nothing below touched
  EXPECT_FALSE(cc.isGrounded());
}

// A mover asked the same move from the same spot reuses the answer while nothing near it changed; each
// change near it must give a fresh answer, and one far away must not spoil the reuse's result.
TEST_F(CharacterTest, ARepeatedMoveSeesEveryChangeNearIt) {
  struct Change {
    const char* what;
    std::function<void(App&)> apply;
    bool blocked;  // whether the step east ends short afterwards
  };
  const std::vector<Change> changes = {
      {"nothing", [](App&) {}, false},
      {"a box moved far away",
       [](App& a) {
         a.FindObject("Far")->transform().Translate({0, 0, 1});
       },
       false},
      {"a box moved into the way",
       [](App& a) {
         a.FindObject("Far")->transform().SetPosition({-6.4f, 0.5f, -3});
       },
       true},
      {"a box added in the way",
       [](App& a) {
         MakeBox(a, "New", {-6.4f, 0.5f, -3}, {0.2f, 1, 1}, false);
       },
       true},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.what);
    App& a = app;
    if (GameObject* old = a.FindObject("Far")) a.Destroy(*old);
    if (GameObject* old = a.FindObject("New")) a.Destroy(*old);
    MakeBox(a, "Far", {-7, 0.5f, 3}, {0.2f, 1, 1}, false);
    auto& cc = Spawn({-7, 0, -3});
    Walk(cc, {}, 10);  // settle on the floor
    Vector3 spot = Feet(cc);
    auto stepEast = [&] {
      cc.transform().SetPosition(spot);
      cc.Move({0.5f, -9.81f / 60, 0});
      return Feet(cc).x - spot.x;
    };
    float free = stepEast();
    EXPECT_NEAR(stepEast(), free, 0);  // the same answer again
    change.apply(a);
    a.Step();
    float after = stepEast();
    if (change.blocked)
      EXPECT_LT(after, free - 0.1f);
    else
      EXPECT_EQ(after, free);
    a.Destroy(cc.gameObject());
    a.Step();
  }
}

TEST_F(CharacterTest, CannotPassAWall) {
  auto& cc = Spawn({-2, 0, -3});
  Walk(cc, {0.1f, 0, 0}, 60);  // 6 m straight at the partition (x = -0.1 .. 0.1)
  EXPECT_LT(Feet(cc).x, -0.1f - 0.3f + 1e-3f);
  EXPECT_GT(Feet(cc).x, -0.1f - 0.3f - 0.05f);
  EXPECT_TRUE(cc.collisionFlags() & kCollidedSides);
  EXPECT_NEAR(Feet(cc).z, -3, 1e-3f);
}

TEST_F(CharacterTest, SlidesAlongAWallHitAtAnAngle) {
  auto& cc = Spawn({-2, 0, -4});
  Walk(cc, {0.1f, 0, 0.05f}, 40);  // 4 m east, 2 m north: the wall takes the east part only
  EXPECT_LT(Feet(cc).x, -0.39f);
  EXPECT_NEAR(Feet(cc).z, -2, 0.05f);
}

TEST_F(CharacterTest, ShutDoorBlocksAndOpenDoorletsThrough) {
  auto& cc = Spawn({-2, 0, 0});
  Walk(cc, {0.1f, 0, 0}, 40);
  EXPECT_LT(Feet(cc).x, -0.3f);
  // Swing the door open about its hinge at z = -0.75: the leaf now lies along the wall's side.
  Find("Door").transform().SetEulerAngles({0, 90, 0});
  Walk(cc, {0.1f, 0, 0}, 40);
  EXPECT_GT(Feet(cc).x, 1.5f);
}

struct StepCase {
  const char* name;
  float height;
  bool climbs;
};

class StepTest : public CharacterTest, public ::testing::WithParamInterface<StepCase> {};

TEST_P(StepTest, ClimbsLedgesUpToItsStepOffset) {
  MakeBox(app, "Ledge", {-5, GetParam().height / 2, -3}, {2, GetParam().height, 2}, false);
  auto& cc = Spawn({-8, 0, -3});
  cc.stepOffset = 0.3f;
  Walk(cc, {0.05f, 0, 0}, 60);
  if (GetParam().climbs) {
    EXPECT_GT(Feet(cc).x, -5.5f);
    EXPECT_NEAR(Feet(cc).y, GetParam().height, cc.skinWidth + 0.01f);
  } else {
    EXPECT_LT(Feet(cc).x, -6.3f + 1e-3f);
    EXPECT_NEAR(Feet(cc).y, 0, cc.skinWidth + 0.01f);
  }
}

INSTANTIATE_TEST_SUITE_P(Ledges, StepTest,
                         ::testing::Values(StepCase{"Doorstep", 0.15f, true}, StepCase{"Stair", 0.25f, true},
                                           StepCase{"Bench", 0.5f, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CharacterTest, StartsFromWhereACinematicPutsItAndPushesOutOfGeometry) {
  auto& cc = Spawn({-7, 0, -3});
  Walk(cc, {}, 5);
  cc.transform().SetPosition({-7, 0, 3});  // moved by a timeline, not by Move
  Walk(cc, {0, 0, 0.01f}, 1);
  EXPECT_NEAR(Feet(cc).z, 3.01f, 0.01f);
  // Put half into the west wall (inner face at x = -10): the next Move steps out of it.
  cc.transform().SetPosition({-9.9f, 0, 0});
  Walk(cc, {}, 2);
  EXPECT_GT(Feet(cc).x, -10 + 0.3f - 1e-3f);
}

TEST_F(CharacterTest, DisabledControllerDoesNotMove) {
  auto& cc = Spawn({-7, 0, -3});
  cc.SetEnabled(false);
  EXPECT_EQ(cc.Move({1, 0, 0}), kCollidedNone);
  EXPECT_EQ(Feet(cc), (Vector3{-7, 0, -3}));
}

}  // namespace
}  // namespace sv::test
