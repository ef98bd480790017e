// The full state of the house, written on one member and read on another that missed the calls: the
// doors stand and lock alike, the lights and switch blocks agree, a tool lies where it was put and the
// cart counts the same loot, in the shipped location.
#include <gtest/gtest.h>

#include "game/ghost/HouseMission.h"
#include "game/loot/ItemCart.h"
#include "game/loot/WeightedItem.h"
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
  EXPECT_FALSE(b.log().Contains("matches nothing here")) << "both members hold the same house";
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
