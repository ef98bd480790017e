// The checks every call passes before it changes anything, over the shipped location: arguments within
// their declared bounds, and for the calls any member may send, the master client's judgement of
// whether that member could have done it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/ghost/HouseMission.h"
#include "game/interactables/Door.h"
#include "game/player/Inventory.h"
#include "game/player/PlayerBehaviour.h"
#include "game/player/SystemInteractive.h"

namespace sv::game::test {
namespace {

TEST(CallRanges, OutOfRangeArgumentsAreDroppedOnEveryMemberNamingTheArgument) {
  HouseMission t(TestKind(), {.members = 3});
  net::NetworkView& ghostView = *t.app(0).FindObject("Ghost")->GetComponent<net::NetworkView>();
  // Member 1 asks for its own hand to be filled; only the master client fills a hand, on its copy of
  // the player.
  net::NetworkView& playerView = *t.player(1, 1).networkView;
  net::NetworkView& playerOnMaster = *t.player(0, 1).networkView;
  net::NetworkView& interactView = *t.app(1).FindObjectOfType<SystemInteractive>()->networkView;
  int32_t startRoom = t.ghost(0)->startRoom->id();
  int32_t skin = t.ghost(0)->skinID;
  std::string kindName = t.ghost(0)->profile->name;

  struct Case {
    net::NetworkView* view;
    const char* name;
    std::vector<net::RpcArg> args;
    const char* why;  // the log line's reason, naming the argument
    // Stopped at the master client: received by the Ghost, which only the master holds, or a call that
    // the master vets before anyone else hears of it.
    bool masterOnly;
  };
  const std::vector<Case> cases = {
      {&ghostView, "SyncSetFearValue", net::MakeArgs(140), "fear 140 is outside -2147483648..100", false},
      {&ghostView, "SyncSetFearValue", net::MakeArgs(101), "fear 101 is outside", false},
      {&ghostView, "SyncKill", net::MakeArgs(0), "target 0 is not a view id", false},
      {&ghostView, "SyncKill", net::MakeArgs(-100'001), "target -100001 is not a view id", false},
      {&ghostView, "SyncKillGhost", net::MakeArgs(999), "death effect 999 is not an index", true},
      {&ghostView, "SyncPlayHuntSound", net::MakeArgs(-1), "hunt sound -1 is not an index", false},
      {&ghostView, "SyncSetUpGhost", net::MakeArgs(9999, startRoom, Vector3{6, 0, 0}, 0, kindName),
       "skin 9999", true},
      {&playerView, "RequestPickUp", net::MakeArgs(0), "tool 0 is not a view id", false},
      {&playerView, "RequestPickUp", net::MakeArgs(100'000), "tool 100000 is not a view id", false},
      {&playerOnMaster, "SyncPickUp", net::MakeArgs(0), "tool 0 is not a view id", false},
      {&playerOnMaster, "SyncPickUp", net::MakeArgs(100'000), "tool 100000 is not a view id", false},
      {&interactView, "SyncAction", net::MakeArgs(0), "interactable 0 is outside 1..99999", true},
      {&interactView, "SyncAction", net::MakeArgs(100'000), "interactable 100000 is outside", true},
  };
  for (auto& c : cases) c.view->SendRpc(c.name, net::RemoteTarget::All, c.args);
  t.RunFor(6);  // longer than a ghost's death would take

  for (int i = 0; i < t.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(t.sync(i).fearValue(), 0);
    EXPECT_FALSE(t.sync(i).isDead());
    for (int k = 0; k < t.size(); ++k) {
      EXPECT_FALSE(t.player(i, k).isDead);
      EXPECT_FALSE(t.player(i, k).inventory->hasTool());
    }
    for (auto& c : cases) {
      if (c.masterOnly && i != 0) continue;
      int32_t sender =
          t.team().client(c.view == &playerView || c.view == &interactView ? 1 : 0).LocalActorNumber();
      std::string line = std::string(".") + c.name + " on view " + std::to_string(c.view->viewId) +
                         " from actor " + std::to_string(sender) + " dropped: argument " + c.why;
      EXPECT_TRUE(t.app(i).log().Contains(line)) << line;
    }
  }
  ASSERT_NE(t.ghost(0), nullptr);
  EXPECT_EQ(t.ghost(0)->startRoom->id(), startRoom);
  EXPECT_EQ(t.ghost(0)->skinID, skin);

  // The same calls inside their bounds do arrive: the bounds refused the ones above, not the route.
  ghostView.SendRpc("SyncSetFearValue", net::RemoteTarget::All, net::MakeArgs(100));
  t.Step(2);
  for (int i = 0; i < t.size(); ++i) EXPECT_EQ(t.sync(i).fearValue(), 100) << i;
}

// An interaction from a member standing across the house from the door is refused by the master client
// and moves the door nowhere; the same member by the door moves it everywhere.
TEST(MasterChecks, AnInteractionFromAcrossTheHouseChangesNothingAnywhere) {
  HouseMission t(TestKind(), {.members = 2});
  auto doorOn = [&](int member, int32_t id) -> Door* {
    for (Door* d : t.app(member).FindObjectsOfType<Door>())
      if (d->id() == id && !d->isMain) return d;
    return nullptr;
  };
  // The door farthest from where member 1 stands.
  Vector3 here = t.player(1, 1).transform().position();
  Door* far = nullptr;
  for (Door* d : t.app(1).FindObjectsOfType<Door>())
    if (!d->isMain && (!far || (d->transform().position() - here).Magnitude() >
                                   (far->transform().position() - here).Magnitude()))
      far = d;
  ASSERT_NE(far, nullptr);
  int32_t id = far->id();
  Vector3 doorAt = far->transform().position();
  Vector3 across =
      doorAt.x > 0 ? Vector3{doorAt.x - 14, here.y, doorAt.z} : Vector3{doorAt.x + 14, here.y, doorAt.z};
  t.MovePlayer(1, across);
  ASSERT_GT((t.player(0, 1).transform().position() - doorAt).Magnitude(), 10.0f);
  bool before[2] = {doorOn(0, id)->isOpened, doorOn(1, id)->isOpened};
  {
    App::Scope s(t.app(1));
    far->InformToAct();
  }
  t.RunFor(1.5);
  for (int i = 0; i < 2; ++i) EXPECT_EQ(doorOn(i, id)->isOpened, before[i]) << "member " << i;
  EXPECT_TRUE(t.app(0).log().Contains("SystemInteractive.SyncAction on view") &&
              t.app(0).log().Contains("from actor " + std::to_string(t.team().client(1).LocalActorNumber()) +
                                      " refused: its player stands"));

  t.MovePlayer(1, Vector3{doorAt.x, here.y, doorAt.z} + Vector3{0.5f, 0, 0.5f});
  {
    App::Scope s(t.app(1));
    far->InformToAct();
  }
  t.RunFor(1.5);
  for (int i = 0; i < 2; ++i) EXPECT_NE(doorOn(i, id)->isOpened, before[i]) << "member " << i;
}

}  // namespace
}  // namespace sv::game::test
