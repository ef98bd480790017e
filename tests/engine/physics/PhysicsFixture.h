// Shared set-up for the physics tests: an App with the two-room test scene, builders for bodies and
// colliders, and a component that records the callbacks it receives.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/App.h"
#include "engine/physics/CharacterController.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"

namespace sv::test {

// Records physics callbacks as "enter:Other", "exit:Other" and "hit:Other", with the collision data.
class CallbackRecorder : public Component {
  SV_COMPONENT(CallbackRecorder, Component)
 public:
  std::vector<std::string> calls;
  std::vector<Vector3> relativeVelocities;
  std::vector<Vector3> normals;
  void OnTriggerEnter(Collider& c) override { calls.push_back("enter:" + c.gameObject().name()); }
  void OnTriggerExit(Collider& c) override { calls.push_back("exit:" + c.gameObject().name()); }
  void OnCollisionEnter(const Collision& c) override {
    calls.push_back("hit:" + c.gameObject->name());
    relativeVelocities.push_back(c.relativeVelocity);
    normals.push_back(c.normal);
  }
};

inline GameObject& MakeBox(App& app, const std::string& name, Vector3 position, Vector3 size, bool withBody,
                           float mass = 1) {
  GameObject& o = app.CreateObject(name);
  o.transform().SetPosition(position);
  o.AddComponent<BoxCollider>().size = size;
  if (withBody) o.AddComponent<Rigidbody>().mass = mass;
  return o;
}

inline GameObject& MakeBall(App& app, const std::string& name, Vector3 position, float radius,
                            bool gravity = true) {
  GameObject& o = app.CreateObject(name);
  o.transform().SetPosition(position);
  o.AddComponent<SphereCollider>().radius = radius;
  o.AddComponent<Rigidbody>().useGravity = gravity;
  return o;
}

class PhysicsSceneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(app.LoadScene("PhysicsTest"))
        << (app.log().Entries().empty() ? "" : app.log().Entries().back().text);
  }
  GameObject& Find(std::string_view name) {
    GameObject* o = app.FindObject(name);
    EXPECT_NE(o, nullptr) << name;
    return *o;
  }
  App app;
};

}  // namespace sv::test
