// The full state of the house, written on one member and read on another that missed the calls: the
// doors stand and lock alike, the lights and switch blocks agree, a tool lies where it was put, the
// cart counts the same loot, and the photos and the journal's fear are the same, in the shipped location.
#include <gtest/gtest.h>

#include "game/ghost/HouseMission.h"
#include "game/loot/ItemCart.h"
#include "game/loot/WeightedItem.h"
#include "game/tools/PhotoCamera.h"
#include "net/SharedState.h"

namespace sv::game::test {
namespace {

Door* DoorById(App& app, int32_t id) {
  for (Door* d : app.FindObjectsOfType<Door>())
    if (d->id() == id) return d;
  return nullptr;
}

TEST(SharedState, AMemberThatMissedTheCallsReadsTheHouseAsTheOtherHasIt) {
  HouseMission m(TestKind(), {.members = 2});
  App& a = m.app(0);
  App& b = m.app(1);
  auto doors = a.FindObjectsOfType<Door>();
  ASSERT_GE(doors.size(), 3u);
  // Straight on member 0 only, as if member 1 had been away for these interactions.
  doors[0]->Action(true);
  doors[1]->Action(false);  // still swinging when written: it is read as where it ends
  doors[2]->locked = true;
  auto* lights = a.FindObjectOfType<LightManager>();
  ASSERT_NE(lights, nullptr);
  lights->SetLighting(!lights->currentLightStatus());
  lights->SwitchAll();
  lights->SetBlockForAll(true);
  // A tool put elsewhere and locked, and a piece of loot counted in the cart.
  ToolItem* tool = nullptr;
  for (ToolItem* t : a.FindObjectsOfType<ToolItem>())
    if (!dynamic_cast<WeightedItem*>(t) && !t->holder()) tool = t;
  ASSERT_NE(tool, nullptr);
  Vector3 toolAt = tool->transform().position() + Vector3(0.7f, 0, 0.4f);
  tool->transform().SetPosition(toolAt);
  tool->SetLock(true);
  auto* cart = a.FindObjectOfType<ItemCart>();
  ASSERT_NE(cart, nullptr);
  WeightedItem* loot = a.FindObjectOfType<WeightedItem>();
  ASSERT_NE(loot, nullptr);
  cart->AddItemToCart(loot->viewId());
  ASSERT_TRUE(cart->IsCounted(loot));
  // Two photos member 1 never received, and the fear the journal shows.
  auto picture = std::make_shared<Texture>(80, 60);
  for (int x = 0; x < 80; ++x) picture->SetPixel(x, 30, Color32{255, 0, 0, 255});
  PhotoCamera::photos(a).push_back({false, picture});
  PhotoCamera::photos(a).push_back({true, picture});
  m.sync(0).SyncSetFearValue(37);
  m.Step(12);

  net::Bytes block;
  net::Writer w(block);
  net::WriteSharedState(a, w);
  net::Reader r(block);
  ASSERT_TRUE(net::ReadSharedState(b, r)) << r.error();
  m.Step(60);  // member 0's swing ends

  for (Door* d : doors) {
    SCOPED_TRACE("door " + std::to_string(d->id()));
    Door* there = DoorById(b, d->id());
    ASSERT_NE(there, nullptr);
    EXPECT_EQ(there->isOpened, d->isOpened);
    EXPECT_EQ(there->locked, d->locked);
    EXPECT_LT(Quaternion::Angle(there->transform().localRotation(), d->transform().localRotation()), 0.5f);
  }
  auto* lightsThere = b.FindObjectOfType<LightManager>();
  EXPECT_EQ(lightsThere->currentLightStatus(), lights->currentLightStatus());
  ASSERT_EQ(lightsThere->allLightSwitchers.size(), lights->allLightSwitchers.size());
  for (auto& s : lightsThere->allLightSwitchers) EXPECT_TRUE(s->locked);
  ToolItem* toolThere = nullptr;
  for (ToolItem* t : b.FindObjectsOfType<ToolItem>())
    if (t->viewId() == tool->viewId()) toolThere = t;
  ASSERT_NE(toolThere, nullptr);
  EXPECT_LT(Vector3::Distance(toolThere->transform().position(), toolAt), 0.05f);
  EXPECT_TRUE(toolThere->isLocked());
  auto* cartThere = b.FindObjectOfType<ItemCart>();
  ASSERT_EQ(cartThere->itemsInCart.size(), 1u);
  EXPECT_EQ(cartThere->itemsInCart[0]->viewId(), loot->viewId());
  EXPECT_FLOAT_EQ(cartThere->currentCartValue, cart->currentCartValue);
  auto& album = PhotoCamera::photos(b);
  ASSERT_EQ(album.size(), 2u);
  EXPECT_FALSE(album[0].ghosted);
  EXPECT_TRUE(album[1].ghosted);
  ASSERT_TRUE(album[1].texture);
  EXPECT_EQ(album[1].texture->width(), 80);
  EXPECT_EQ(m.sync(1).fearValue(), 37);
  EXPECT_FALSE(m.sync(1).isDead());
  EXPECT_FALSE(b.log().Contains("matches nothing here")) << "both members hold the same house";
}

// A dead ghost reads as dead: the journal counts it killed and the house holds no ghost to run.
TEST(SharedState, ADeadGhostIsReadAsDeadAndLeavesTheHouse) {
  HouseMission m(TestKind(), {.members = 2});
  m.sync(0).SyncKillGhost(0);
  m.RunFor(GhostSync::kDeathVanishDelay + GhostSync::kDeathEffectTime + 0.2);
  ASSERT_TRUE(m.sync(0).isDead());
  // Member 1 missed it all: written from member 0's view of the mission.
  HouseMission fresh(TestKind(), {.members = 1});
  net::Bytes block;
  net::Writer w(block);
  net::WriteSharedState(m.app(0), w);
  net::Reader r(block);
  ASSERT_TRUE(net::ReadSharedState(fresh.app(0), r));
  fresh.Step(2);
  EXPECT_TRUE(fresh.sync(0).isDead());
  EXPECT_EQ(fresh.ghost(0), nullptr);
}

// A block cut short reads as malformed and says so; the parts before the cut still apply.
TEST(SharedState, ABlockCutShortIsRefusedWithAWarning) {
  HouseMission m(TestKind(), {.members = 2});
  Door* door = m.app(0).FindObjectsOfType<Door>().front();
  door->locked = true;
  net::Bytes block;
  net::Writer w(block);
  net::WriteSharedState(m.app(0), w);
  block.resize(block.size() / 2);
  net::Reader r(block);
  EXPECT_FALSE(net::ReadSharedState(m.app(1), r));
  EXPECT_TRUE(m.app(1).log().Contains("a shared state block that does not read"));
  EXPECT_TRUE(DoorById(m.app(1), door->id())->locked) << "the first door came before the cut";
}

}  // namespace
}  // namespace sv::game::test
