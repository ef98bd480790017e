#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "engine/camera/Camera.h"
#include "engine/physics/PhysicsFixture.h"

namespace sv::test {
namespace {

using RaycastTest = PhysicsSceneTest;

TEST_F(RaycastTest, HitsTheNearestColliderWithPointNormalAndDistance) {
  RaycastHit hit;
  // At table-top height from the west wall: the table's west edge (x = -5.8) comes before the door.
  ASSERT_TRUE(Physics::Raycast(app, Vector3{-9, 0.78f, 0}, Vector3{2, 0, 0}, hit));
  EXPECT_EQ(hit.gameObject()->name(), "Top");
  EXPECT_EQ(hit.collider, hit.gameObject()->GetComponent<Collider>());
  EXPECT_NEAR(hit.point.x, -5.8f, 1e-3f);
  EXPECT_NEAR(hit.distance, 3.2f, 1e-3f);
  EXPECT_NEAR(hit.normal.x, -1, 1e-3f);
  EXPECT_EQ(hit.rigidbody(), nullptr);
  // Under the table top and between its legs: the shut door.
  ASSERT_TRUE(Physics::Raycast(app, Vector3{-9, 0.5f, 0}, Vector3::Right(), hit));
  EXPECT_EQ(hit.gameObject()->name(), "Leaf");
  EXPECT_NEAR(hit.point.x, -0.04f, 1e-3f);
}

TEST_F(RaycastTest, RespectsTheMaximumDistance) {
  RaycastHit hit;
  EXPECT_FALSE(Physics::Raycast(app, Vector3{-9, 0.78f, 0}, Vector3::Right(), hit, 3.1f));
  EXPECT_TRUE(Physics::Raycast(app, Vector3{-9, 0.78f, 0}, Vector3::Right(), hit, 3.3f));
  // An endless ray places its hit as precisely as a short one, also at a slant onto the door's face.
  ASSERT_TRUE(Physics::Raycast(app, Vector3{-9, 0.78f, 0}, Vector3::Right(), hit,
                               std::numeric_limits<float>::infinity()));
  EXPECT_NEAR(hit.point.x, -5.8f, 1e-3f);
  RaycastHit near, endless;
  Vector3 from{-3, 1.9f, 0.4f}, dir = Vector3{1, -0.13f, -0.21f}.Normalized();
  ASSERT_TRUE(Physics::Raycast(app, from, dir, near, 10));
  ASSERT_TRUE(Physics::Raycast(app, from, dir, endless));
  EXPECT_EQ(endless.collider, near.collider);
  EXPECT_NEAR(Vector3::Distance(endless.point, near.point), 0, 1e-4f);
}

TEST_F(RaycastTest, RespectsTheLayerMask) {
  Find("Top").SetLayer(8);
  RaycastHit hit;
  Vector3 from{-9, 0.78f, 0};
  ASSERT_TRUE(Physics::Raycast(app, from, Vector3::Right(), hit, 20, ~(1u << 8)));
  EXPECT_EQ(hit.gameObject()->name(), "Leaf");
  ASSERT_TRUE(Physics::Raycast(app, from, Vector3::Right(), hit, 20, 1u << 8));
  EXPECT_EQ(hit.gameObject()->name(), "Top");
  EXPECT_FALSE(Physics::Raycast(app, from, Vector3::Right(), hit, 20, 0));
  // "Ignore Raycast" is left out of the default mask; a layer changed at run time counts at once.
  Find("Top").SetLayer(Physics::kIgnoreRaycastLayer);
  ASSERT_TRUE(Physics::Raycast(app, from, Vector3::Right(), hit));
  EXPECT_EQ(hit.gameObject()->name(), "Leaf");
}

TEST_F(RaycastTest, PassesTriggerZonesUnlessAskedToHitThem) {
  RaycastHit hit;
  ASSERT_TRUE(Physics::Raycast(app, Vector3{2, 1, 0}, Vector3::Right(), hit));
  EXPECT_EQ(hit.gameObject()->name(), "WallEast");
  ASSERT_TRUE(Physics::Raycast(app, Vector3{2, 1, 0}, Vector3::Right(), hit, 20, Physics::kAllLayers,
                               QueryTriggers::Collide));
  EXPECT_EQ(hit.gameObject()->name(), "TriggerZone");
  EXPECT_NEAR(hit.distance, 2, 1e-3f);
}

TEST_F(RaycastTest, RaycastAllListsHitsNearestFirstAndKeepsTheNearestWhenFull) {
  RaycastHit hits[8];
  int n = Physics::RaycastAll(app.scene(), Ray{{-9, 1, 0}, Vector3::Right()}, hits, 25, Physics::kAllLayers,
                              QueryTriggers::Collide);
  ASSERT_EQ(n, 3);
  EXPECT_EQ(hits[0].gameObject()->name(), "Leaf");
  EXPECT_EQ(hits[1].gameObject()->name(), "TriggerZone");
  EXPECT_EQ(hits[2].gameObject()->name(), "WallEast");
  RaycastHit two[2];
  n = Physics::RaycastAll(app.scene(), Ray{{-9, 1, 0}, Vector3::Right()}, two, 25, Physics::kAllLayers,
                          QueryTriggers::Collide);
  ASSERT_EQ(n, 2);
  EXPECT_EQ(two[0].gameObject()->name(), "Leaf");
  EXPECT_EQ(two[1].gameObject()->name(), "TriggerZone");
}

struct BadRay {
  const char* name;
  Vector3 direction;
  float maxDistance;
};

class BadRayTest : public PhysicsSceneTest, public ::testing::WithParamInterface<BadRay> {};

TEST_P(BadRayTest, HitsNothing) {
  RaycastHit hit;
  // From inside room A, where any real direction hits a wall within 12 m.
  EXPECT_FALSE(
      Physics::Raycast(app, Vector3{-5, 1.5f, 0}, GetParam().direction, hit, GetParam().maxDistance));
  RaycastHit all[4];
  EXPECT_EQ(
      Physics::RaycastAll(app.scene(), Ray{{-5, 1.5f, 0}, GetParam().direction}, all, GetParam().maxDistance),
      0);
}

INSTANTIATE_TEST_SUITE_P(
    Rays, BadRayTest,
    ::testing::Values(BadRay{"ZeroDirection", {0, 0, 0}, 100}, BadRay{"NegativeDistance", {1, 0, 0}, -1},
                      BadRay{"NaNDistance", {1, 0, 0}, std::numeric_limits<float>::quiet_NaN()},
                      BadRay{"NaNDirection", {std::numeric_limits<float>::quiet_NaN(), 0, 0}, 100}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RaycastTest, CameraRayThroughTheScreenCentreHitsWhatTheCameraFaces) {
  Camera* cam = Camera::main(app);
  ASSERT_NE(cam, nullptr);
  EXPECT_EQ(cam->gameObject().name(), "Main Camera");
  Ray ray = cam->ScreenPointToRay(
      {static_cast<float>(app.screenWidth() / 2), static_cast<float>(app.screenHeight() / 2)});
  RaycastHit hit;
  ASSERT_TRUE(Physics::Raycast(app, ray, hit, 20));
  EXPECT_EQ(hit.gameObject()->name(), "Leaf");  // the camera looks along +x at the shut door
  // A bottom-left pixel aims down and to the left (the camera's -z side is its left).
  Ray corner = cam->ScreenPointToRay({0, 0});
  EXPECT_LT(corner.direction.y, 0);
  EXPECT_GT(corner.direction.z, 0);
}

TEST(RaycastShapes, TurnedBoxesSpheresAndCapsulesAreHitWhereTheirSurfacesAre) {
  App app;
  GameObject& box = MakeBox(app, "Box", {0, 0, 0}, {1, 1, 1}, false);
  box.transform().SetEulerAngles({0, 45, 0});
  GameObject& ball = app.CreateObject("Ball");
  ball.transform().SetPosition({0, 0, 3});
  ball.transform().SetLocalScale({2, 2, 2});
  ball.AddComponent<SphereCollider>().radius = 0.5f;
  GameObject& player = app.CreateObject("Player");
  player.transform().SetPosition({0, 0, -3});
  player.AddComponent<CharacterController>().radius = 0.4f;
  RaycastHit hit;
  // The turned box's face whose normal is (-1, 0, 1) / sqrt 2 crosses z = 0.2 at x = 0.2 - 1 / sqrt 2.
  ASSERT_TRUE(Physics::Raycast(app, Vector3{-5, 0, 0.2f}, Vector3::Right(), hit));
  EXPECT_EQ(hit.gameObject(), &box);
  EXPECT_NEAR(hit.point.x, 0.2f - 0.70711f, 1e-4f);
  EXPECT_NEAR(hit.normal.x, -0.70711f, 1e-4f);
  EXPECT_NEAR(hit.normal.z, 0.70711f, 1e-4f);
  EXPECT_NEAR(hit.distance, 5 + 0.2f - 0.70711f, 1e-4f);
  // The sphere, scaled to radius 1, met 0.6 off its centre line.
  ASSERT_TRUE(Physics::Raycast(app, Vector3{-5, 0, 3.6f}, Vector3::Right(), hit));
  EXPECT_EQ(hit.gameObject(), &ball);
  EXPECT_NEAR(hit.point.x, -0.8f, 1e-4f);
  EXPECT_NEAR(hit.normal.x, -0.8f, 1e-4f);
  EXPECT_NEAR(hit.normal.z, 0.6f, 1e-4f);
  // The character's capsule, side on.
  ASSERT_TRUE(Physics::Raycast(app, Vector3{-5, 0, -3}, Vector3::Right(), hit));
  EXPECT_EQ(hit.gameObject(), &player);
  EXPECT_NEAR(hit.point.x, -0.4f, 1e-3f);
  // A ray that starts inside a shape does not hit that shape.
  EXPECT_FALSE(Physics::Raycast(app, Vector3{0, 0, 0}, Vector3::Up(), hit));
  EXPECT_FALSE(Physics::Raycast(app, Vector3{0, 0, 3}, Vector3::Up(), hit));
  ASSERT_TRUE(Physics::Raycast(app, Vector3{0, 0, 0}, Vector3::Forward(), hit));
  EXPECT_EQ(hit.gameObject(), &ball);
  EXPECT_NEAR(hit.distance, 2, 1e-4f);
}

TEST(RaycastEmptyScene, SceneWithoutCollidersHitsNothing) {
  App app;
  RaycastHit hit;
  EXPECT_FALSE(Physics::Raycast(app, Vector3{}, Vector3::Forward(), hit));
}

}  // namespace
}  // namespace sv::test

namespace sv::test {
namespace {

// Fixed boxes are asleep in Bullet and their fields are compared rather than digested; an edit at run
// time must still reach the next step's queries.
TEST(FixedBoxEdits, ReachTheNextQueries) {
  struct Edit {
    const char* what;
    std::function<void(GameObject&)> apply;
    float hitAt;  // along +x from the origin; negative: no hit
  };
  const std::vector<Edit> edits = {
      {"as built", [](GameObject&) {}, 4.5f},
      {"grown",
       [](GameObject& o) {
         o.GetComponent<BoxCollider>()->size = {3, 1, 1};
       },
       3.5f},
      {"centre moved",
       [](GameObject& o) {
         o.GetComponent<BoxCollider>()->center = {-1, 0, 0};
       },
       3.5f},
      {"object moved",
       [](GameObject& o) {
         o.transform().SetPosition({8, 0, 0});
       },
       7.5f},
      {"made a trigger", [](GameObject& o) { o.GetComponent<BoxCollider>()->isTrigger = true; }, -1},
  };
  for (const Edit& edit : edits) {
    SCOPED_TRACE(edit.what);
    App app;
    GameObject& box = MakeBox(app, "Box", {5, 0, 0}, {1, 1, 1}, false);
    app.RunFrames(10);  // long enough for Bullet to have put the box to sleep
    edit.apply(box);
    app.RunFrames(1);
    RaycastHit hit;
    bool hitSomething =
        Physics::Raycast(app, Ray{{0, 0, 0}, {1, 0, 0}}, hit, 100, ~0u, QueryTriggers::Ignore);
    if (edit.hitAt < 0) {
      EXPECT_FALSE(hitSomething);
    } else {
      ASSERT_TRUE(hitSomething);
      EXPECT_NEAR(hit.distance, edit.hitAt, 1e-3f);
    }
  }
}

}  // namespace
}  // namespace sv::test
