#include <cmath>

#include <cstring>

#include "engine/physics/PhysicsFixture.h"

namespace sv::test {
namespace {

using BodyTest = PhysicsSceneTest;

TEST_F(BodyTest, BoxDroppedOnTheTableComesToRestOnIt) {
  GameObject& box = MakeBox(app, "Box", {-5, 2, 0.1f}, {0.3f, 0.3f, 0.3f}, true);
  app.RunFor(3.0);
  Vector3 p = box.transform().position();
  EXPECT_NEAR(p.y, 0.8f + 0.15f, 0.02f);  // table top at 0.8, half the box above it
  EXPECT_NEAR(p.x, -5, 0.05f);
  EXPECT_LT(box.GetComponent<Rigidbody>()->velocity().Magnitude(), 0.05f);
}

TEST_F(BodyTest, ToolTossedAtFiveUnitsPerSecondLandsAheadOfTheThrower) {
  // The thrower stands in room A facing 30 degrees right of +Z and tosses from head height.
  Quaternion facing = Quaternion::Euler(0, 30, 0);
  Vector3 head{-7, 1.6f, -3}, forward = facing * Vector3::Forward();
  GameObject& tool = MakeBox(app, "Tool", head + Vector3::Down() * 0.1f, {0.1f, 0.05f, 0.2f}, true, 0.5f);
  tool.GetComponent<Rigidbody>()->SetVelocity(forward * 5);
  app.RunFor(3.0);
  Vector3 moved = tool.transform().position() - head;
  float ahead = Vector3::Dot(moved, forward);
  Vector3 sideways = moved - forward * ahead;
  sideways.y = 0;
  EXPECT_GT(ahead, 1.5f);  // about 2.7 m of flight, then it slides a little
  EXPECT_LT(ahead, 5.0f);
  EXPECT_LT(sideways.Magnitude(), 0.3f);
  EXPECT_NEAR(tool.transform().position().y, 0.025f, 0.03f);  // on the floor
}

struct ImpactCase {
  const char* name;
  float speed;  // m/s towards the wall, no gravity
};

class ImpactSpeedTest : public PhysicsSceneTest, public ::testing::WithParamInterface<ImpactCase> {};

TEST_P(ImpactSpeedTest, CollisionReportsTheRelativeSpeedToBothSides) {
  GameObject& ball = MakeBall(app, "Ball", {7, 1, -3}, 0.2f, false);
  auto& rec = ball.AddComponent<CallbackRecorder>();
  auto& wallRec = Find("WallEast").AddComponent<CallbackRecorder>();
  ball.GetComponent<Rigidbody>()->SetVelocity({GetParam().speed, 0, 0});
  app.RunFor(2.0);
  ASSERT_EQ(rec.calls, std::vector<std::string>{"hit:WallEast"});
  EXPECT_NEAR(rec.relativeVelocities[0].Magnitude(), GetParam().speed, 0.05f);
  EXPECT_GT(rec.relativeVelocities[0].x, 0);  // the ball runs into the wall along +x
  EXPECT_LT(rec.normals[0].x, -0.9f);         // and the wall pushes it back along -x
  ASSERT_EQ(wallRec.calls, std::vector<std::string>{"hit:Ball"});
  EXPECT_NEAR(wallRec.relativeVelocities[0].x, -rec.relativeVelocities[0].x, 1e-5f);
}

INSTANTIATE_TEST_SUITE_P(Speeds, ImpactSpeedTest,
                         ::testing::Values(ImpactCase{"slow", 1.5f}, ImpactCase{"walk", 4},
                                           ImpactCase{"thrown", 9}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BodyTest, FallingBoxReportsItsImpactSpeedOnce) {
  // Dropped from 1.25 m (bottom face) onto the floor: sqrt(2 g h) = 4.95 m/s, within one step of gravity.
  GameObject& box = MakeBox(app, "Crate", {5, 1.25f + 0.15f, -3}, {0.3f, 0.3f, 0.3f}, true);
  auto& rec = box.AddComponent<CallbackRecorder>();
  app.RunFor(3.0);
  ASSERT_EQ(rec.calls, std::vector<std::string>{"hit:Floor"});  // resting contact does not repeat it
  EXPECT_NEAR(rec.relativeVelocities[0].Magnitude(), std::sqrt(2 * 9.81f * 1.25f), 9.81f / 60 + 0.02f);
}

TEST_F(BodyTest, DesignerFieldsChangedAtRunTimeTakeEffect) {
  GameObject& a = MakeBox(app, "A", {-8, 3, 3}, {0.2f, 0.2f, 0.2f}, true);
  GameObject& b = MakeBox(app, "B", {-8, 3, -3}, {0.2f, 0.2f, 0.2f}, true);
  auto* ra = a.GetComponent<Rigidbody>();
  auto* rb = b.GetComponent<Rigidbody>();
  rb->useGravity = false;
  app.RunFor(0.25);
  EXPECT_LT(a.transform().position().y, 2.8f);
  EXPECT_FLOAT_EQ(b.transform().position().y, 3);
  // Freezing a falling body in place, as settled loot is frozen: it stops and stays.
  ra->isKinematic = true;
  app.RunFrames(1);
  float frozenAt = a.transform().position().y;
  app.RunFor(0.5);
  EXPECT_FLOAT_EQ(a.transform().position().y, frozenAt);
  EXPECT_EQ(ra->velocity(), Vector3::Zero());
  // Its box made taller: the next step rebuilds it, and a ray from above meets the new top.
  RaycastHit hit;
  ASSERT_TRUE(Physics::Raycast(app, Vector3{-8, 6, 3}, Vector3::Down(), hit, 5));
  float top = hit.point.y;
  a.GetComponent<BoxCollider>()->size = {0.2f, 1.0f, 0.2f};
  app.RunFrames(1);
  ASSERT_TRUE(Physics::Raycast(app, Vector3{-8, 6, 3}, Vector3::Down(), hit, 5));
  EXPECT_NEAR(hit.point.y, top + 0.4f, 1e-3f);
  // Drag slows a moving body: the same push goes less far.
  rb->SetVelocity({0, 0, 2});
  GameObject& c = MakeBox(app, "C", {-6, 3, -3}, {0.2f, 0.2f, 0.2f}, true);
  auto* rc = c.GetComponent<Rigidbody>();
  rc->useGravity = false;
  rc->drag = 4;
  rc->SetVelocity({0, 0, 2});
  app.RunFor(0.5);
  EXPECT_NEAR(b.transform().position().z, -2, 0.02f);
  EXPECT_LT(c.transform().position().z, -2.4f);
}

TEST_F(BodyTest, ForcesAndImpulsesFollowTheirModes) {
  GameObject& a = MakeBall(app, "A", {-8, 2, 3}, 0.1f, false);
  GameObject& b = MakeBall(app, "B", {-8, 2, 2}, 0.1f, false);
  auto* ra = a.GetComponent<Rigidbody>();
  auto* rb = b.GetComponent<Rigidbody>();
  ra->mass = 2;
  rb->mass = 2;
  app.RunFrames(1);
  ra->AddForce({4, 0, 0}, ForceMode::Impulse);         // 4 N s on 2 kg: 2 m/s
  rb->AddForce({4, 0, 0}, ForceMode::VelocityChange);  // 4 m/s whatever the mass
  EXPECT_NEAR(ra->velocity().x, 2, 1e-4f);
  EXPECT_NEAR(rb->velocity().x, 4, 1e-4f);
  ra->SetVelocity({});
  for (int i = 0; i < 30; ++i) {
    ra->AddForce({2, 0, 0});  // 2 N on 2 kg for half a second: 0.5 m/s
    app.Step();
  }
  EXPECT_NEAR(ra->velocity().x, 0.5f, 0.01f);
}

TEST_F(BodyTest, MovingAStaticColliderMovesWhatRaysAndBodiesHit) {
  GameObject& shelf = MakeBox(app, "Shelf", {5, 1, 3}, {1, 0.1f, 1}, false);
  GameObject& box = MakeBox(app, "Box", {5, 1.5f, 3}, {0.2f, 0.2f, 0.2f}, true);
  app.RunFor(1.0);
  EXPECT_NEAR(box.transform().position().y, 1.15f, 0.02f);
  shelf.transform().SetPosition({5, 0.5f, 3});
  RaycastHit hit;
  Physics::SyncTransforms(app);
  ASSERT_TRUE(Physics::Raycast(app, Vector3{5, 0.8f, 2.7f}, Vector3::Down(), hit, 1));
  EXPECT_EQ(hit.gameObject(), &shelf);
  EXPECT_NEAR(hit.point.y, 0.55f, 1e-3f);
  app.RunFor(1.0);  // the box wakes and follows the shelf down
  EXPECT_NEAR(box.transform().position().y, 0.65f, 0.02f);
}

TEST_F(BodyTest, RemovingAndReparentingBodiesKeepsTheWorldConsistent) {
  auto& world = app.scene().Service<PhysicsWorld>();
  GameObject& hand = app.CreateObject("Hand");
  hand.transform().SetPosition({-7, 1.2f, 0});
  GameObject& tool = MakeBox(app, "Tool", {-7, 2, 1}, {0.2f, 0.2f, 0.2f}, true);
  size_t bodies = world.bodyCount();
  app.RunFor(0.2);
  // Picked up: the body goes, the collider is switched off, the tool follows the hand.
  app.Destroy(*tool.GetComponent<Rigidbody>());
  tool.GetComponent<BoxCollider>()->SetEnabled(false);
  tool.transform().SetParent(&hand.transform());
  tool.transform().SetLocalPosition({});
  app.RunFor(0.5);
  EXPECT_EQ(world.bodyCount(), bodies - 1);
  hand.transform().Translate({1, 0, 0});
  app.RunFrames(2);
  EXPECT_NEAR(tool.transform().position().x, -6, 1e-4f);
  EXPECT_NEAR(tool.transform().position().y, 1.2f, 1e-4f);
  RaycastHit hit;
  EXPECT_FALSE(Physics::Raycast(app, Vector3{-6, 3, 0}, Vector3::Down(), hit, 1.7f));  // nothing at the hand
  // Dropped: back to the scene root with a fresh body, tossed forward.
  tool.transform().SetParent(nullptr);
  tool.GetComponent<BoxCollider>()->SetEnabled(true);
  tool.AddComponent<Rigidbody>().SetVelocity({0, 0, 2});
  app.RunFor(2.0);
  EXPECT_EQ(world.bodyCount(), bodies);
  EXPECT_NEAR(tool.transform().position().y, 0.1f, 0.02f);
  EXPECT_GT(tool.transform().position().z, 0.5f);
  // A collider placed under a body's object joins that body and falls with it.
  GameObject& crate = MakeBox(app, "Crate", {-3, 2, 3}, {0.4f, 0.4f, 0.4f}, true);
  GameObject& lid = MakeBox(app, "Lid", {-3, 2.25f, 3}, {0.4f, 0.1f, 0.4f}, false);
  lid.transform().SetParent(&crate.transform());
  app.RunFor(2.0);
  EXPECT_NEAR(crate.transform().position().y, 0.2f, 0.03f);
  EXPECT_NEAR(lid.transform().position().y, 0.45f, 0.03f);
  ASSERT_TRUE(Physics::Raycast(app, Vector3{-3, 3, 3}, Vector3::Down(), hit, 5));
  EXPECT_EQ(hit.gameObject(), &lid);
  EXPECT_EQ(hit.rigidbody(), crate.GetComponent<Rigidbody>());
  app.Destroy(crate);
  app.RunFrames(2);
  ASSERT_TRUE(Physics::Raycast(app, Vector3{-3, 3, 3}, Vector3::Down(), hit, 5));
  EXPECT_EQ(hit.gameObject()->name(), "Floor");
}

// The whole run, hashed: same scene, same inputs, same bits.
uint64_t RunPile(std::vector<std::string>* calls) {
  App app;
  EXPECT_TRUE(app.LoadScene("PhysicsTest"));
  std::vector<GameObject*> boxes;
  for (int i = 0; i < 12; ++i) {
    GameObject& b = MakeBox(app, "Box" + std::to_string(i),
                            {3.5f + 0.13f * static_cast<float>(i % 4), 1.5f + 0.35f * static_cast<float>(i),
                             0.05f * static_cast<float>(i % 3)},
                            {0.3f, 0.3f, 0.3f}, true);
    b.AddComponent<CallbackRecorder>();
    boxes.push_back(&b);
  }
  app.RunFor(4.0);
  uint64_t h = 14695981039346656037ull;
  for (GameObject* b : boxes) {
    Vector3 p = b->transform().position();
    Quaternion q = b->transform().rotation();
    for (float f : {p.x, p.y, p.z, q.x, q.y, q.z, q.w}) {
      uint32_t bits;
      std::memcpy(&bits, &f, sizeof bits);
      h = (h ^ bits) * 1099511628211ull;
    }
    for (auto& c : b->GetComponent<CallbackRecorder>()->calls) calls->push_back(b->name() + " " + c);
  }
  return h;
}

TEST(PhysicsDeterminism, TwoHeadlessRunsAgreeBitForBit) {
  std::vector<std::string> first, second;
  uint64_t a = RunPile(&first), b = RunPile(&second);
  EXPECT_EQ(a, b);
  EXPECT_EQ(first, second);
  EXPECT_GT(first.size(), 12u);  // boxes hit the floor, the trigger zone and each other
}

}  // namespace
}  // namespace sv::test
