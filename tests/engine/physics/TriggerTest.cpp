#include "engine/physics/PhysicsFixture.h"

namespace sv::test {
namespace {

class TriggerTest : public PhysicsSceneTest {
 protected:
  void SetUp() override {
    PhysicsSceneTest::SetUp();
    zone = &Find("TriggerZone");
    zoneCalls = &zone->AddComponent<CallbackRecorder>();
  }
  // A ball gliding along +x through the zone (x 4..6) without gravity.
  GameObject& Glide(const std::string& name, float z = 0) {
    GameObject& b = MakeBall(app, name, {2, 1, z}, 0.2f, false);
    b.GetComponent<Rigidbody>()->SetVelocity({3, 0, 0});
    return b;
  }
  GameObject* zone = nullptr;
  CallbackRecorder* zoneCalls = nullptr;
};

TEST_F(TriggerTest, OnePassGivesOneEnterAndOneExitToBothSides) {
  GameObject& ball = Glide("Ball");
  auto& ballCalls = ball.AddComponent<CallbackRecorder>();
  app.RunFor(0.5);
  EXPECT_TRUE(zoneCalls->calls.empty());  // not there yet (front at 3.7)
  app.RunFor(0.5);                        // centre at 5
  EXPECT_EQ(zoneCalls->calls, std::vector<std::string>{"enter:Ball"});
  app.RunFor(1.5);  // out past 6.2, then on to the far wall
  EXPECT_EQ(zoneCalls->calls, (std::vector<std::string>{"enter:Ball", "exit:Ball"}));
  std::vector<std::string> expected{"enter:TriggerZone", "exit:TriggerZone"};
  for (auto& c : ballCalls.calls)
    if (c.starts_with("hit:")) expected.push_back(c);  // the wall it runs into afterwards
  EXPECT_EQ(ballCalls.calls, expected);
}

TEST_F(TriggerTest, DisabledColliderAndStaticGeometryPassUnseen) {
  GameObject& ghostly = Glide("Ghostly", 0.5f);
  ghostly.GetComponent<SphereCollider>()->SetEnabled(false);
  MakeBox(app, "Crate", {5, 0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}, false);  // static, inside the zone
  app.RunFor(3.0);
  EXPECT_TRUE(zoneCalls->calls.empty());
  EXPECT_GT(ghostly.transform().position().x, 6.5f);  // it did pass through
}

TEST_F(TriggerTest, ColliderSwitchedOffOrRemovedInsideLeavesOnce) {
  GameObject& a = Glide("A", -0.5f);
  GameObject& b = Glide("B", 0.5f);
  app.RunFor(1.0);  // both inside
  ASSERT_EQ(zoneCalls->calls, (std::vector<std::string>{"enter:A", "enter:B"}));
  a.GetComponent<Rigidbody>()->SetVelocity({});
  a.GetComponent<SphereCollider>()->SetEnabled(false);  // picked up out of the cart
  app.RunFrames(1);
  EXPECT_EQ(zoneCalls->calls.back(), "exit:A");
  a.GetComponent<SphereCollider>()->SetEnabled(true);  // dropped back in
  app.RunFrames(1);
  EXPECT_EQ(zoneCalls->calls.back(), "enter:A");
  app.Destroy(b);
  app.RunFor(0.5);
  // Removal of a whole object: its side is gone, so nobody is told; A still sits there.
  EXPECT_EQ(zoneCalls->calls, (std::vector<std::string>{"enter:A", "enter:B", "exit:A", "enter:A"}));
}

TEST_F(TriggerTest, CharacterMoverAndKinematicBodyTriggerTheZone) {
  GameObject& player = app.CreateObject("Player");
  player.transform().SetPosition({2, 1, 0});
  auto& cc = player.AddComponent<CharacterController>();
  cc.radius = 0.3f;
  cc.height = 1.8f;
  for (int i = 0; i < 60; ++i) {
    cc.Move({0.1f, -0.16f, 0});
    app.Step();
  }
  GameObject& lift = MakeBox(app, "Lift", {5, 4, 0}, {0.5f, 0.5f, 0.5f}, true);
  lift.GetComponent<Rigidbody>()->isKinematic = true;
  app.RunFrames(2);
  lift.transform().SetPosition({5, 1, 0});  // moved in by hand
  app.RunFrames(2);
  EXPECT_EQ(zoneCalls->calls, (std::vector<std::string>{"enter:Player", "exit:Player", "enter:Lift"}));
}

TEST_F(TriggerTest, ATriggerMeetsStaticGeometryOnlyWhileSomethingAboveItIsABody) {
  // A sensor on a plain holder over a fixed crate: it sees nothing until the holder is put under a
  // body (a carried thing), however far up the tree that body sits, and nothing again once taken off.
  MakeBox(app, "Crate", {50, 0.5f, 50}, {0.5f, 0.5f, 0.5f}, false);
  GameObject& carrier = app.CreateObject("Carrier");
  carrier.transform().SetPosition({50, 0.5f, 50});
  carrier.AddComponent<Rigidbody>().isKinematic = true;
  GameObject& holder = app.CreateObject("Holder");
  GameObject& sensor = app.CreateObject("Sensor", &holder);
  holder.transform().SetPosition({50, 0.5f, 50});
  auto& box = sensor.AddComponent<BoxCollider>();
  box.size = {0.4f, 0.4f, 0.4f};
  box.isTrigger = true;
  auto& seen = sensor.AddComponent<CallbackRecorder>();
  app.RunFrames(3);
  EXPECT_TRUE(seen.calls.empty()) << "fixed geometry does not enter a trigger that rides on nothing";
  holder.transform().SetParent(&carrier.transform(), true);
  app.RunFrames(3);
  EXPECT_EQ(seen.calls, std::vector<std::string>{"enter:Crate"});
  holder.transform().SetParent(nullptr, true);
  app.RunFrames(3);
  EXPECT_EQ(seen.calls, (std::vector<std::string>{"enter:Crate", "exit:Crate"}));
}

class Remover : public Component {
  SV_COMPONENT(Remover, Component)
 public:
  void OnTriggerEnter(Collider& c) override {
    app().Destroy(c.gameObject());
    app().Destroy(gameObject());
  }
};

TEST_F(TriggerTest, CallbacksThatRemoveObjectsAreSafe) {
  zone->AddComponent<Remover>();
  Glide("Doomed");
  app.RunFor(2.0);
  EXPECT_EQ(app.FindObject("Doomed"), nullptr);
  EXPECT_EQ(app.FindObject("TriggerZone"), nullptr);
}

}  // namespace
}  // namespace sv::test
