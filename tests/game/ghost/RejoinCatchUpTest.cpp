// A member whose link drops comes back into the same mission and catches up: while it was away the others
// opened a door and the truck, switched the lights, moved a tool and a piece of loot and took a photo, and
// once it is back (the master client sends it the house's shared state) its house is theirs, its player
// stands where it stood, and the tool it held lies where it fell on every member. A master whose own link
// drops steps down at once, rejoins as an ordinary member beside the new master, and carries the new master's
// ghost.
#include <gtest/gtest.h>

#include <string>

#include "game/agreement/Agreement.h"
#include "game/interactables/LeaveGame.h"
#include "game/interactables/LightManager.h"
#include "game/interactables/LightSwitcher.h"
#include "game/loot/WeightedItem.h"
#include "game/player/SystemInteractive.h"
#include "game/tools/ToolMission.h"
#include "net/SharedState.h"

namespace sv::game::test {
namespace {

std::string Lines(const std::vector<std::string>& lines) {
  std::string s;
  for (auto& l : lines) s += l + "\n";
  return s;
}

// Steps every member but `frozen`, as if that member's process were stopped.
void StepAllBut(HouseMission& m, int frozen, int frames) {
  for (int f = 0; f < frames; ++f)
    for (int i = 0; i < m.size(); ++i)
      if (i != frozen) m.app(i).Step();
}

TEST(RejoinCatchUp, AMemberAwayWhileTheOthersPlayedSeesTheirHouseOnceBack) {
  ToolMission t(TestKind(), 3);
  HouseMission& m = t.m;
  const int away = 2;
  t.Hold(away, kEMF);
  Vector3 stood = t.player(away, away).transform().position();
  int32_t actor = m.team().client(away).LocalActorNumber();
  size_t blockBytes = 0;
  bool caughtUp = false, whole = false;
  m.team().client(away).onSharedStateRead.AddListener([&](int32_t, size_t bytes, bool all) {
    caughtUp = true;
    whole = all;
    blockBytes = bytes;
  });

  // Its process stops: nothing of it runs, and the others soon hear its link is down.
  ASSERT_TRUE(m.team().CutOff(away));
  for (int f = 0; f < 60 * 5; ++f) {
    StepAllBut(m, away, 1);
    const net::Member* gone = m.team().client(0).FindMember(actor);
    if (gone && gone->isAway) break;
  }
  ASSERT_TRUE(m.team().client(0).FindMember(actor) && m.team().client(0).FindMember(actor)->isAway);
  for (int i : {0, 1}) {
    SCOPED_TRACE("member " + std::to_string(i));
    EXPECT_EQ(t.tool(i, kEMF).holder(), nullptr) << "what it held fell when it dropped out";
  }

  // Meanwhile the others play: member 1 opens a door, switches the lights and carries a tool and a piece
  // of loot off; member 0 takes a photo.
  App& one = m.app(1);
  auto* dispatcher = one.FindObjectOfType<SystemInteractive>();
  ASSERT_NE(dispatcher, nullptr);
  Door* door = nullptr;
  for (Door* d : one.FindObjectsOfType<Door>())
    if (!d->isMain && !d->locked && !d->isOpened) door = d;
  ASSERT_NE(door, nullptr);
  auto* lightSwitch = one.FindObjectOfType<LightSwitcher>();
  ASSERT_NE(lightSwitch, nullptr);
  auto* truck = one.FindObjectOfType<LeaveGame>();
  ASSERT_NE(truck, nullptr);
  ASSERT_EQ(truck->useCount, 0);
  for (InteractableObject* io :
       {static_cast<InteractableObject*>(door), static_cast<InteractableObject*>(lightSwitch),
        static_cast<InteractableObject*>(truck)}) {
    // Within reach, as the master client checks it.
    Vector3 at = io->transform().position();
    t.player(1, 1).transform().SetPosition({at.x, 0, at.z});
    StepAllBut(m, away, 30);
    dispatcher->DoSyncAction(io);
    StepAllBut(m, away, 30);
  }
  ASSERT_TRUE(m.app(0).FindObjectOfType<LightManager>()->currentLightStatus() !=
              m.app(away).FindObjectOfType<LightManager>()->currentLightStatus())
      << "the switch did not work";
  ASSERT_EQ(m.app(0).FindObjectOfType<LeaveGame>()->useCount, 1) << "the truck did not open";
  WeightedItem* loot = one.FindObjectOfType<WeightedItem>();
  ASSERT_NE(loot, nullptr);
  for (ToolItem* carried : {static_cast<ToolItem*>(&t.tool(1, kRadio)), static_cast<ToolItem*>(loot)}) {
    ASSERT_TRUE(t.hand(1, 1).TryPickUp(carried));
    StepAllBut(m, away, 30);
    t.player(1, 1).transform().SetPosition(t.player(1, 1).transform().position() + Vector3(0, 0, -2.5f));
    StepAllBut(m, away, 30);
    ASSERT_TRUE(t.hand(1, 1).TryDrop());
    StepAllBut(m, away, 60);
  }
  t.tool<PhotoCamera>(0, kCamera).mustBeConfigurator = false;
  ASSERT_TRUE(t.hand(0, 0).TryPickUp(&t.tool(0, kCamera)));
  StepAllBut(m, away, 75);
  t.hand(0, 0).UseTool();
  StepAllBut(m, away, 60 * 3);
  ASSERT_EQ(PhotoCamera::photos(m.app(1)).size(), 1u) << "the photo reached the member that stayed";
  ASSERT_TRUE(PhotoCamera::photos(m.app(away)).empty());

  // It goes on again: its client finds the link gone, rejoins with the same actor, and reads the block.
  ASSERT_TRUE(m.StepUntil([&] { return caughtUp; }, 60 * 10)) << "no shared state reached the rejoiner";
  EXPECT_TRUE(whole);
  EXPECT_EQ(m.team().client(away).LocalActorNumber(), actor);
  std::printf("the shared state sent to the rejoiner: %zu bytes\n", blockBytes);
  m.RunFor(2.0);  // the rejoiner's player reaches the others; swings end

  SharedStateDigest master = DigestSharedState(m.app(0));
  for (int i : {1, away}) {
    SCOPED_TRACE("member " + std::to_string(i));
    EXPECT_EQ(DigestSharedState(m.app(i)).Hash(), master.Hash())
        << Lines(DigestDifferences(master, DigestSharedState(m.app(i))));
  }
  EXPECT_EQ(PhotoCamera::photos(m.app(away)).size(), 1u);
  EXPECT_EQ(m.app(away).FindObjectOfType<LeaveGame>()->useCount, 1) << "its next use would drive away";
  EXPECT_TRUE(t.tool(away, kRadio).holder() == nullptr && t.tool(away, kCamera).holder() != nullptr);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE("member " + std::to_string(i));
    EXPECT_EQ(t.tool(i, kEMF).holder(), nullptr);
    EXPECT_LT(
        Vector3::Distance(t.tool(i, kEMF).transform().position(), t.tool(0, kEMF).transform().position()),
        0.3f)
        << "the dropped tool rests in one place on every member";
    EXPECT_LT(Vector3::Distance(t.player(i, away).transform().position(), stood), 0.5f)
        << "the rejoiner's player is back where it stood";
  }
  EXPECT_LT(Vector3::Distance(t.tool(away, kEMF).transform().position(), stood), 2.0f)
      << "the tool fell where its holder stood";
  // The master's ghost knows the rejoiner's new player: it hears it, hunts it, and counts it alive.
  Ghost* ghost = m.ghost(0);
  ASSERT_NE(ghost, nullptr);
  PlayerBehaviour* back = &t.player(0, away);
  EXPECT_EQ(std::count_if(ghost->players.begin(), ghost->players.end(),
                          [&](const Ref<PlayerBehaviour>& p) { return p.Get() == back; }),
            1);
}

// While a member is away the others hold things: a tool and a piece of loot. On its own drop its copies of
// their players go, and what their hands held must not go with them: once back, the member sees the same
// things in the same hands as they do, and the next drop and pick-up of those things reach it too. The
// master client away (the new master sends the block) and another member away.
class HeldWhileAway : public ::testing::TestWithParam<int> {};

TEST_P(HeldWhileAway, TheMemberBackSeesTheSameHandsAndHearsTheirNextPickUps) {
  ToolMission t(TestKind(), 3);
  HouseMission& m = t.m;
  const int away = GetParam();
  const int a = away == 0 ? 1 : 0, b = away == 2 ? 1 : 2;  // the two who stay
  WeightedItem* loot = m.app(b).FindObjectOfType<WeightedItem>();
  ASSERT_NE(loot, nullptr);
  const int32_t lootId = loot->viewId();
  t.Hold(a, kRadio);
  t.Hold(b, lootId);
  bool caughtUp = false;
  m.team().client(away).onSharedStateRead.AddListener([&](int32_t, size_t, bool) { caughtUp = true; });

  ASSERT_TRUE(m.team().CutOff(away));
  int32_t awayActor = m.team().client(away).LocalActorNumber();
  for (int f = 0; f < 60 * 5; ++f) {
    StepAllBut(m, away, 1);
    const net::Member* gone = m.team().client(a).FindMember(awayActor);
    if (gone && gone->isAway) break;
  }
  StepAllBut(m, away, 60);
  ASSERT_TRUE(m.StepUntil([&] { return caughtUp && !m.team().client(away).IsRejoining(); }, 60 * 15))
      << "the member did not come back and catch up";
  m.RunFor(1.0);
  EXPECT_FALSE(m.app(away).log().Contains("matches nothing here"));
  EXPECT_EQ(t.hand(away, a).currentTool(), &t.tool(away, kRadio)) << "the radio is back in its holder's hand";
  EXPECT_EQ(t.hand(away, b).currentTool(), &t.tool(away, lootId)) << "so is the loot";

  // The holders let go and the radio changes hands: the member back sees both.
  t.Drop(b);
  t.Drop(a);
  t.Hold(b, kRadio);
  m.RunFor(2.0);
  SharedStateDigest there = DigestSharedState(m.app(a));
  for (int i : {b, away}) {
    SCOPED_TRACE("member " + std::to_string(i));
    EXPECT_EQ(DigestSharedState(m.app(i)).Hash(), there.Hash())
        << Lines(DigestDifferences(there, DigestSharedState(m.app(i))));
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, HeldWhileAway, ::testing::Values(0, 2), [](const auto& info) {
  return info.param == 0 ? std::string("TheMasterAway") : std::string("AnotherMemberAway");
});

// The shared state of a mission at its largest, four photos as big as a photo may travel, still fits the
// one message the relay passes on, and reads back whole.
TEST(RejoinCatchUp, AFullAlbumOfTheLargestPhotosAndTheHouseFitOneMessage) {
  HouseMission m(TestKind(), {.members = 2});
  Random noise(7);
  for (int n = 0; n < PhotoCamera::kMaxPhotos; ++n) {
    auto picture = std::make_shared<Texture>(PhotoCamera::kWidth, PhotoCamera::kHeight);
    for (int y = 0; y < PhotoCamera::kHeight; ++y)
      for (int x = 0; x < PhotoCamera::kWidth; ++x)
        picture->SetPixel(x, y,
                          Color32{static_cast<uint8_t>(noise.RangeInt(0, 255)),
                                  static_cast<uint8_t>(noise.RangeInt(0, 255)),
                                  static_cast<uint8_t>(noise.RangeInt(0, 255)), 255});
    PhotoCamera::photos(m.app(0)).push_back({n % 2 == 0, picture});
  }
  net::Bytes block;
  net::Writer w(block);
  net::WriteSharedState(m.app(0), w);
  std::printf("the shared state with a full album of noise: %zu bytes (bound %zu)\n", block.size(),
              net::kMaxSharedStateBytes);
  EXPECT_LE(block.size(), net::kMaxSharedStateBytes);
  net::Reader r(block);
  ASSERT_TRUE(net::ReadSharedState(m.app(1), r));
  EXPECT_FALSE(m.app(1).log().Contains("does not read"));
  ASSERT_EQ(PhotoCamera::photos(m.app(1)).size(), static_cast<size_t>(PhotoCamera::kMaxPhotos));
  EXPECT_TRUE(PhotoCamera::photos(m.app(1))[2].ghosted);
}

// The master's link drops: it stops running the ghost at once, and never runs it beside the new master;
// back in the team it is an ordinary member that hears the new master's ghost, so that when the role comes
// back to it the ghost goes on from where the new master had it.
TEST(RejoinCatchUp, AMasterWhoseLinkDropsStepsDownAndComesBackAnOrdinaryMember) {
  net::HubSettings lossy;
  lossy.delay = 0.005;
  lossy.jitter = 0.02;
  lossy.loss = 0.05;
  lossy.seed = 5;
  HouseMission m(TestKind(), {.members = 3, .hub = lossy});
  Ghost& old = *m.ghost(0);
  m.RunFor(1.0);
  ASSERT_TRUE(old.running());
  bool caughtUp = false;
  m.team().client(0).onSharedStateRead.AddListener([&](int32_t, size_t, bool) { caughtUp = true; });

  ASSERT_TRUE(m.team().CutOff(0));
  int twoRunning = 0, rejoiningFrames = 0;
  bool done = m.StepUntil(
      [&] {
        int running = 0;
        for (int i = 0; i < 3; ++i) running += m.ghost(i)->running() ? 1 : 0;
        twoRunning += running > 1 ? 1 : 0;
        if (m.team().client(0).IsRejoining()) {
          ++rejoiningFrames;
          EXPECT_FALSE(old.running()) << "the master that lost its link runs the ghost";
          EXPECT_FALSE(m.team().client(0).IsMasterClient());
        }
        return caughtUp && !m.team().client(0).IsRejoining();
      },
      60 * 15);
  ASSERT_TRUE(done) << "the old master did not rejoin and catch up";
  EXPECT_GT(rejoiningFrames, 0);
  EXPECT_EQ(twoRunning, 0) << "frames on which two members ran the ghost";
  EXPECT_FALSE(m.team().client(0).IsMasterClient());
  int heirIndex = m.team().client(1).IsMasterClient() ? 1 : 2;
  ASSERT_TRUE(m.team().client(heirIndex).IsMasterClient());
  Ghost& heir = *m.ghost(heirIndex);
  EXPECT_TRUE(heir.running());
  EXPECT_FALSE(old.running());
  EXPECT_FALSE(m.ghost(3 - heirIndex)->running());

  // What the new master does now reaches the old one: its fear rises, and when the new master goes the
  // role comes back to the old one, which goes on from there.
  m.RunFor(1.0);
  heir.fear = 42.5f;
  heir.SendStateSoon();
  m.RunFor(1.0);
  m.team().client(heirIndex).settings().rejoinSeconds = 0;
  ASSERT_TRUE(m.team().CutOff(heirIndex));
  ASSERT_TRUE(m.StepUntil([&] { return m.team().client(0).IsMasterClient() && old.running(); }, 60 * 5))
      << "the old master did not take the ghost back";
  EXPECT_FLOAT_EQ(old.fear, 42.5f) << "it carried on from its own stale state";
  // With no way back the heir's game goes to the start screen, and its ghost with the scene.
  ASSERT_TRUE(m.StepUntil(
      [&] {
        Ghost* g = m.ghost(heirIndex);
        return !g || !g->running();
      },
      60 * 3));
}

}  // namespace
}  // namespace sv::game::test
