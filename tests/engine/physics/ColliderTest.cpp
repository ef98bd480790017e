/*
 * Checks collider geometry, mesh validation and the lifetime of a scene's physics world. The
 * bounds and mesh tests build objects in a bare App, so every expected number follows from values
 * set in the test itself. The scene test loads PhysicsTest instead, because it needs a world that
 * a reload replaces. Mesh faults are observed in two ways: a ray that finds nothing, and a single
 * error in the app's log.
 */
#include "engine/physics/PhysicsFixture.h"

namespace sv::test {
namespace {

TEST(ColliderBounds, AreWorldSpaceBoxesOfTheShapeAsPlacedNow) {
  App app;
  GameObject& parent = app.CreateObject("Parent");
  parent.transform().SetPosition({10, 0, 0});
  parent.transform().SetLocalScale({2, 2, 2});
  GameObject& o = app.CreateObject("Box", &parent);
  o.transform().SetLocalPosition({1, 0, 0});
  o.transform().SetLocalEulerAngles({0, 45, 0});
  auto& box = o.AddComponent<BoxCollider>();
  box.size = {1, 1, 1};
  box.center = {0, 0.5f, 0};
  Bounds b = box.bounds();
  // The parent's scale applies to the offsets too: x = 10 + 2 * 1 = 12, and y = 2 * 0.5 = 1. The
  // turn about y leaves the centre where it is, as the box's own offset is purely vertical.
  EXPECT_NEAR(b.center.x, 12, 1e-4f);
  EXPECT_NEAR(b.center.y, 1, 1e-4f);
  EXPECT_NEAR(b.size.x, 2 * std::sqrt(2.0f), 1e-4f);  // a 2 x 2 square turned by 45 degrees
  EXPECT_NEAR(b.size.y, 2, 1e-4f);

  auto& ball = app.CreateObject("Ball", &parent).AddComponent<SphereCollider>();
  ball.radius = 0.25f;
  // Diameter 2 * 0.25, doubled by the parent's scale.
  EXPECT_NEAR(ball.bounds().size.x, 1, 1e-5f);
  EXPECT_NEAR(ball.bounds().center.x, 10, 1e-5f);

  auto& pill = app.CreateObject("Pill").AddComponent<CapsuleCollider>();
  pill.radius = 0.5f;
  pill.height = 3;
  // Lays the long axis along z. The height includes the round caps, so z measures 3, not 3 + 2 *
  // 0.5.
  pill.direction = 2;
  EXPECT_NEAR(pill.bounds().size.z, 3, 1e-5f);
  EXPECT_NEAR(pill.bounds().size.x, 1, 1e-5f);
  // Bounds follow the transform even while the collider is switched off (zones are tested that way).
  pill.SetEnabled(false);
  pill.transform().SetPosition({0, 5, 0});
  EXPECT_NEAR(pill.bounds().center.y, 5, 1e-5f);
}

struct BadMesh {
  const char* name;
  std::vector<Vector3> vertices;
  std::vector<int> triangles;
  // Text the logged error must contain.
  const char* expected;
};

class BadMeshTest : public ::testing::TestWithParam<BadMesh> {};

TEST_P(BadMeshTest, GivesAClearErrorNamingTheObjectAndCollidesWithNothing) {
  App app;
  GameObject& o = app.CreateObject("BrokenFloor");
  auto& mesh = o.AddComponent<MeshCollider>();
  mesh.vertices = GetParam().vertices;
  mesh.triangles = GetParam().triangles;
  RaycastHit hit;
  // No frame has run yet, so the query itself must bring the mesh in and report its fault. The ray
  // passes inside the triangle spanned by (0,0,0), (0,0,1) and (1,0,0), since 0.2 + 0.2 < 1, so a
  // miss there is not down to aim.
  EXPECT_FALSE(Physics::Raycast(app, Vector3{0.2f, 1, 0.2f}, Vector3::Down(), hit, 5));
  // Fatal on failure, so the log is known to have an entry before back() reads it below.
  ASSERT_EQ(app.log().Count("MeshCollider on \"BrokenFloor\"", LogLevel::Error), 1);
  EXPECT_TRUE(app.log().Contains(GetParam().expected)) << app.log().Entries().back().text;
  app.RunFrames(3);  // logged once, not every step
  EXPECT_EQ(app.log().Count("MeshCollider on \"BrokenFloor\"", LogLevel::Error), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Meshes, BadMeshTest,
    ::testing::Values(
        BadMesh{"NoVertices", {}, {0, 1, 2}, "no vertices"},
        BadMesh{"RaggedIndices", {{0, 0, 0}, {0, 0, 1}, {1, 0, 0}}, {0, 1}, "three vertex indices"},
        BadMesh{"IndexOutOfRange", {{0, 0, 0}, {0, 0, 1}, {1, 0, 0}}, {0, 1, 3}, "uses vertex 3"},
        BadMesh{"Degenerate", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {0, 1, 2, 2, 1, 0}, "zero area"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MeshColliderTest, StaticMeshCollidesTriangleByTriangleAndBodiesCarryItsHull) {
  App app;
  GameObject& floor = app.CreateObject("Floor");
  auto& mesh = floor.AddComponent<MeshCollider>();
  mesh.vertices = {{-5, 0, -5}, {-5, 0, 5}, {5, 0, 5}, {5, 0, -5}};
  mesh.triangles = {0, 1, 2, 0, 2, 3};
  RaycastHit hit;
  ASSERT_TRUE(Physics::Raycast(app, Vector3{1, 2, 1}, Vector3::Down(), hit, 5));
  EXPECT_EQ(hit.gameObject(), &floor);
  EXPECT_NEAR(hit.distance, 2, 1e-4f);
  // A tetrahedron body falls onto it and rests on its flat face.
  GameObject& rock = app.CreateObject("Rock");
  rock.transform().SetPosition({0, 2, 0});
  auto& hull = rock.AddComponent<MeshCollider>();
  // The base lies at local y = 0, so a rock resting on it has its own position at floor height.
  hull.vertices = {{-0.2f, 0, -0.2f}, {0.2f, 0, -0.2f}, {0, 0, 0.2f}, {0, 0.3f, 0}};
  hull.triangles = {0, 1, 2, 0, 3, 1, 1, 3, 2, 2, 3, 0};
  rock.AddComponent<Rigidbody>();
  app.RunFor(2.0);
  EXPECT_NEAR(rock.transform().position().y, 0, 0.03f);
}

TEST(PhysicsScenes, EachSceneHasItsOwnWorldAndLeavingOneIsClean) {
  App app;
  ASSERT_TRUE(app.LoadScene("PhysicsTest"));
  PhysicsWorld* first = app.scene().FindService<PhysicsWorld>();
  ASSERT_NE(first, nullptr);
  EXPECT_GT(first->colliderCount(), 10u);
  MakeBox(app, "Box", {-5, 2, 0}, {0.3f, 0.3f, 0.3f}, true);
  app.RunFrames(10);
  ASSERT_TRUE(app.LoadScene("PhysicsTest"));  // reload: the old world goes with its scene
  app.RunFrames(10);
  EXPECT_EQ(app.FindObject("Box"), nullptr);
  // Looked up afresh, since `first` belonged to the scene that was replaced.
  EXPECT_EQ(app.scene().FindService<PhysicsWorld>()->bodyCount(), 0u);
  RaycastHit hit;
  EXPECT_TRUE(Physics::Raycast(app, Vector3{-5, 3, 0}, Vector3::Down(), hit, 5));
}

}  // namespace
}  // namespace sv::test
