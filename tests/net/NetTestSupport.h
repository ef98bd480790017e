// Components and content shared by the network tests.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/App.h"
#include "engine/Registry.h"
#include "net/NetworkClient.h"
#include "net/NetworkTransform.h"
#include "net/NetworkView.h"
#include "support/TeamFixture.h"
#include "support/TempContent.h"

namespace sv::test {

// Records every call it receives as "Name(args) from N".
class CallProbe : public Component, public net::RpcReceiver {
  SV_COMPONENT(CallProbe, Component)
 public:
  std::vector<std::string> calls;
  std::vector<int32_t> ints;        // SyncInt values in arrival order
  std::vector<int32_t> intSenders;  // and who sent each
  std::vector<int32_t> vetted;      // SyncVetted values in arrival order
  int32_t viewIdAtAwake = -1;
  int32_t ownerAtAwake = -1;
  std::string loadOnCall;  // SyncLoad loads this scene

  void Awake() override {
    if (auto* v = GetComponent<net::NetworkView>()) {
      viewIdAtAwake = v->viewId;
      ownerAtAwake = v->ownerActor;
    }
  }
  void DeclareRpcs(net::RpcTable& t) override {
    t.Add("SyncInt", &CallProbe::SyncInt);
    t.Add("SyncMaster", &CallProbe::SyncMaster, net::Sender::MasterClient);
    t.Add("SyncOwner", &CallProbe::SyncOwner, net::Sender::Owner);
    t.Add("SyncLeader", &CallProbe::SyncLeader, net::Sender::Leader);
    t.Add("SyncEvery", &CallProbe::SyncEvery);
    t.Add("SyncLoad", &CallProbe::SyncLoad, net::Sender::Leader);
    // The master client lets only positive values through.
    t.Add("SyncVetted", &CallProbe::SyncVetted);
    t.Vet("SyncVetted", [](const std::vector<net::RpcArg>& args, const net::RpcInfo&) {
      return std::get<int32_t>(args[0]) > 0 ? std::string() : std::string("not positive");
    });
  }
  void SyncVetted(int32_t v) { vetted.push_back(v); }
  void SyncInt(int32_t v, const net::RpcInfo& info) {
    ints.push_back(v);
    intSenders.push_back(info.senderActor);
    calls.push_back("SyncInt(" + std::to_string(v) + ") from " + std::to_string(info.senderActor));
  }
  void SyncMaster(const net::RpcInfo& info) {
    calls.push_back("SyncMaster from " + std::to_string(info.senderActor));
  }
  void SyncOwner(const net::RpcInfo& info) {
    calls.push_back("SyncOwner from " + std::to_string(info.senderActor));
  }
  void SyncLeader(const net::RpcInfo& info) {
    calls.push_back("SyncLeader from " + std::to_string(info.senderActor));
  }
  void SyncEvery(bool b, int32_t i, float f, const std::string& s, Vector3 v, const net::Bytes& bytes) {
    std::string hex;
    for (uint8_t x : bytes) hex += std::to_string(x) + ".";
    calls.push_back("SyncEvery(" + std::to_string(b) + "," + std::to_string(i) + "," + std::to_string(f) +
                    "," + s + ",(" + std::to_string(v.x) + "," + std::to_string(v.y) + "," +
                    std::to_string(v.z) + ")," + hex + ")");
  }
  void SyncLoad() {
    calls.push_back("SyncLoad");
    if (!loadOnCall.empty()) app().LoadScene(loadOnCall);
  }
};

// Moves its object along +X at `speed` while enabled (on the owner only).
class Mover : public Component {
  SV_COMPONENT(Mover, Component)
 public:
  float speed = 1;
  void Reflect(Reflector& r) override { r.Field("speed", speed); }
  void Update() override {
    auto* v = GetComponent<net::NetworkView>();
    if (v && v->IsMine()) transform().Translate({speed * app().time().deltaTime, 0, 0});
  }
};

inline void RegisterTestComponents(App& a) {
  a.registry().Add<CallProbe>();
  a.registry().Add<Mover>();
}

// A content folder with the templates and scenes the network tests spawn and load.
inline std::shared_ptr<TempContent> NetContent() {
  auto c = std::make_shared<TempContent>();
  c->Write("Prefabs/NetBox.prefab.json", R"({
    "name": "NetBox",
    "components": [ { "type": "CallProbe" }, { "type": "NetworkView" }, { "type": "NetworkTransform" },
                    { "type": "Mover", "speed": 0 } ],
    "children": [ { "name": "Lid", "components": [ { "type": "NetworkView" }, { "type": "CallProbe" } ] } ]
  })");
  c->Write("Prefabs/Plain.prefab.json", R"({ "name": "Plain", "components": [ { "type": "CallProbe" } ] })");
  c->Write("Scenes/Lobby.scene.json", R"({ "objects": [
    { "name": "TeamHub", "components": [ { "type": "NetworkView", "viewId": 1 }, { "type": "CallProbe" } ] },
    { "name": "Thing", "components": [ { "type": "NetworkView", "viewId": 5000 }, { "type": "CallProbe" } ] }
  ] })");
  c->Write("Scenes/Level.scene.json", R"({ "objects": [
    { "name": "Thing", "components": [ { "type": "NetworkView", "viewId": 5000 }, { "type": "CallProbe" } ] }
  ] })");
  // A crate in mid-air, owned by the master client like the loot of a location.
  c->Write("Scenes/Crate.scene.json", R"({ "objects": [
    { "name": "Crate", "position": [0, 20, 0],
      "components": [ { "type": "NetworkView", "viewId": 5001 }, { "type": "NetworkTransform" },
                      { "type": "BoxCollider", "size": [0.4, 0.4, 0.4] }, { "type": "Rigidbody", "mass": 2 } ] }
  ] })");
  return c;
}

// The fixture's options for these tests: test components registered, the content above.
inline TeamFixtureOptions NetOptions(const std::shared_ptr<TempContent>& content, int members) {
  TeamFixtureOptions o;
  o.members = members;
  o.contentRoot = content->dir();
  o.prepareApp = [](App& a, int) { RegisterTestComponents(a); };
  return o;
}

template <class T>
T* FindNamed(App& app, const std::string& name) {
  GameObject* o = app.FindObject(name);
  return o ? o->GetComponent<T>() : nullptr;
}

}  // namespace sv::test
