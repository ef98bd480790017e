// The vocabulary hash tells builds apart by what they would misread: a call's name, its argument types
// or bounds, who may send it, and the content; the same build always hashes alike.
#include "net/Vocabulary.h"

#include <gtest/gtest.h>

#include "engine/Object.h"
#include "engine/Registry.h"
#include "net/Rpc.h"
#include "support/TempContent.h"

namespace sv::test {
namespace {

namespace base {
// Each variant is named Lamp inside its own namespace, and the description text checked below
// shows that name without the namespace. The hashes therefore differ through the declarations, not
// through the class name.
class Lamp : public Component, public net::RpcReceiver {
  SV_COMPONENT(Lamp, Component)
 public:
  void DeclareRpcs(net::RpcTable& t) override {
    t.Add("SyncLight", &Lamp::SyncLight, net::Sender::MasterClient, {net::ArgRange::Int("level", 0, 10)});
  }
  void SyncLight(int32_t, bool) {}
};
}  // namespace base
namespace types {  // one argument's type changed
class Lamp : public Component, public net::RpcReceiver {
  SV_COMPONENT(Lamp, Component)
 public:
  void DeclareRpcs(net::RpcTable& t) override {
    // The Add call is the same as in base. The argument types come from the method pointer's
    // signature, so int32_t in place of bool is the whole difference.
    t.Add("SyncLight", &Lamp::SyncLight, net::Sender::MasterClient, {net::ArgRange::Int("level", 0, 10)});
  }
  void SyncLight(int32_t, int32_t) {}
};
}  // namespace types
namespace sender {  // another sender allowed
class Lamp : public Component, public net::RpcReceiver {
  SV_COMPONENT(Lamp, Component)
 public:
  void DeclareRpcs(net::RpcTable& t) override {
    t.Add("SyncLight", &Lamp::SyncLight, net::Sender::Any, {net::ArgRange::Int("level", 0, 10)});
  }
  void SyncLight(int32_t, bool) {}
};
}  // namespace sender
namespace bounds {  // a wider bound
class Lamp : public Component, public net::RpcReceiver {
  SV_COMPONENT(Lamp, Component)
 public:
  void DeclareRpcs(net::RpcTable& t) override {
    // A level of 11 would pass this build's check and fail the one in base, which stops at 10.
    t.Add("SyncLight", &Lamp::SyncLight, net::Sender::MasterClient, {net::ArgRange::Int("level", 0, 11)});
  }
  void SyncLight(int32_t, bool) {}
};
}  // namespace bounds
namespace renamed {  // the call's name changed
class Lamp : public Component, public net::RpcReceiver {
  SV_COMPONENT(Lamp, Component)
 public:
  void DeclareRpcs(net::RpcTable& t) override {
    // The string alone differs; the method keeps its name, so this variant shows that the hash
    // follows the declared call name.
    t.Add("SyncLamp", &Lamp::SyncLight, net::Sender::MasterClient, {net::ArgRange::Int("level", 0, 10)});
  }
  void SyncLight(int32_t, bool) {}
};
}  // namespace renamed

template <class L>
uint64_t HashWith(const std::filesystem::path& content) {
  // A fresh registry per call holds L alone, so two classes named Lamp never meet in one.
  ComponentRegistry r;
  r.Add<L>();
  return net::DescribeVocabulary(r, content).hash;
}

TEST(Vocabulary, AnyChangeToACallOrTheContentChangesTheHash) {
  TempContent content;
  content.Write("Scenes/Room.scene.json", R"({"objects": []})");
  uint64_t same = HashWith<base::Lamp>(content.dir());
  // Equal inputs must agree first: with a hash that varied between calls, the inequalities below
  // would prove nothing.
  EXPECT_EQ(HashWith<base::Lamp>(content.dir()), same);
  for (uint64_t other : {HashWith<types::Lamp>(content.dir()), HashWith<sender::Lamp>(content.dir()),
                         HashWith<bounds::Lamp>(content.dir()), HashWith<renamed::Lamp>(content.dir())})
    EXPECT_NE(other, same);

  ComponentRegistry r;
  r.Add<base::Lamp>();
  auto v = net::DescribeVocabulary(r, content.dir());
  EXPECT_NE(v.text.find("Lamp.SyncLight(int, bool) from the master client [level: int 0..10]"),
            std::string::npos)
      << v.text;

  content.Write("Scenes/Room.scene.json", R"({"objects": [1]})");
  EXPECT_NE(HashWith<base::Lamp>(content.dir()), same) << "an edited content file";
  // Restoring the first text must restore the first hash, so the file's contents count and not its
  // time of writing. It also leaves the extra file below as the only difference.
  content.Write("Scenes/Room.scene.json", R"({"objects": []})");
  EXPECT_EQ(HashWith<base::Lamp>(content.dir()), same);
  content.Write("Scenes/Extra.scene.json", "{}");
  EXPECT_NE(HashWith<base::Lamp>(content.dir()), same) << "an added content file";
}

}  // namespace
}  // namespace sv::test
