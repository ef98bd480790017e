// The cart over a team of four in the shipped location: what each member counts, when the sell button
// shows, the sale and the end of the mission, the knocks that cost money, and the price tags.
#include <gtest/gtest.h>

#include "engine/physics/Collider.h"

#include "CartTeam.h"
#include "engine/physics/Physics.h"
#include "game/loot/CartValueDisplay.h"
#include "game/loot/FloatingPriceTag.h"
#include "game/loot/ItemInfoUI.h"
#include "game/scene/LookAtCamera.h"

namespace sv::game::test {
namespace {

std::string GetPriceTextOf(float price) {
  return "$" + FormatPrice(price);
}

class CartTest : public ::testing::Test {
 protected:
  CartTeam team;
};

TEST_F(CartTest, TheSellButtonShowsOnEveryMemberExactlyAtTheTargetAndHidesWhenTheValueFallsBelowIt) {
  std::vector<int32_t> loot = team.Carriable();
  ASSERT_GE(loot.size(), 3u);
  for (int i = 0; i < team.size(); ++i) {
    EXPECT_FLOAT_EQ(team.cart(i).targetValue, 10000) << "the location keeps the usual target";
    EXPECT_FALSE(team.ButtonShown(i));
    EXPECT_EQ(team.cart(i).cartValueText->text, "$0/$10000");
  }
  team.SetPrice(loot[0], 6000);
  team.SetPrice(loot[1], 3999);
  team.SetPrice(loot[2], 1);
  team.PutInCart(loot[0], -0.3f);
  team.PutInCart(loot[1], 0.3f);
  team.Step(3);
  for (int i = 0; i < team.size(); ++i) {
    SCOPED_TRACE("member " + std::to_string(i));
    EXPECT_FLOAT_EQ(team.cart(i).currentCartValue, 9999);
    EXPECT_FALSE(team.cart(i).targetReached);
    EXPECT_FALSE(team.ButtonShown(i)) << "one dollar short";
    EXPECT_TRUE(team.button(i).isLocked());
    EXPECT_EQ(team.cart(i).cartValueText->text, "$9999/$10000");
  }
  // The label shows to whoever stands by the cart, turned so that they read it from the front.
  team.StandToToss(0);
  team.Stand(3, {10, 0, 5}, 0, 0);
  team.Step(2);
  CartValueDisplay* near = team.cart(0).GetComponent<CartValueDisplay>();
  ASSERT_TRUE(near->shown());
  Transform& label = near->worldSpaceCanvas->transform();
  Vector3 away = label.position() - team.player(0, 0).transform().position();
  EXPECT_GT(Vector3::Dot(label.forward(), away.Normalized()), 0.99f);
  EXPECT_FALSE(team.cart(3).GetComponent<CartValueDisplay>()->shown()) << "member 3 is in the house";

  team.PutInCart(loot[2], 0);
  team.Step(3);
  for (int i = 0; i < team.size(); ++i) {
    SCOPED_TRACE("member " + std::to_string(i));
    EXPECT_FLOAT_EQ(team.cart(i).currentCartValue, 10000);
    EXPECT_TRUE(team.ButtonShown(i));
    EXPECT_FALSE(team.button(i).isLocked());
    EXPECT_EQ(team.button(i).objectName(), "Sell Items");
    Color c = team.cart(i).cartValueText->color;
    EXPECT_FLOAT_EQ(c.g, 1);
    EXPECT_FLOAT_EQ(c.r, 0);
  }
  // Member 2 takes the dollar out again: its collider goes, and every member sees the item leave.
  team.Take(2, loot[2]);
  for (int i = 0; i < team.size(); ++i) {
    SCOPED_TRACE("member " + std::to_string(i));
    EXPECT_FLOAT_EQ(team.cart(i).currentCartValue, 9999);
    EXPECT_FALSE(team.cart(i).targetReached);
    EXPECT_FALSE(team.ButtonShown(i));
  }
}

TEST(CartOverALaggingNetwork,
     AHeldItemPassingThroughIsNotCountedAndATossedOneIsCountedOnceHoweverManyMembersReportIt) {
  // Each message takes three frames, so every member's own physics sees the item enter before it hears
  // that another member saw it.
  CartTeam team(4, "ABC12", 0.05);
  int32_t item = team.Carriable().front();
  float price = team.Loot(0, item)->CurrentPrice();
  team.Take(1, item);
  // Member 1 reaches into the cart with the item in hand, on every member's screen.
  for (int i = 0; i < team.size(); ++i)
    team.player(i, 1).inventory->hand()->transform().SetPosition(team.cart(i).transform().position() +
                                                                 Vector3(0, 0.8f, 0));
  team.Step(10);
  for (int i = 0; i < team.size(); ++i) {
    EXPECT_TRUE(team.cart(i).itemsInCart.empty()) << "member " << i;
    EXPECT_TRUE(team.Received(i, "AddItemToCart").empty()) << "member " << i;
  }

  team.StandToToss(1);
  ASSERT_TRUE(team.hand(1).TryDrop());
  ASSERT_TRUE(team.StepUntil([&] { return team.CountedEverywhere(item); }, 240));
  team.RunFor(1.5);
  for (int i = 0; i < team.size(); ++i) {
    SCOPED_TRACE("member " + std::to_string(i));
    EXPECT_EQ(team.cart(i).itemsInCart.size(), 1u);
    // Counted once, at its present price: landing may have cost it a little.
    EXPECT_LE(team.Loot(i, item)->CurrentPrice(), price);
    EXPECT_FLOAT_EQ(team.cart(i).currentCartValue, team.Loot(i, item)->CurrentPrice());
  }

  // Members whose physics saw it too report it again, some late; and reports that name no weighted
  // item (nothing, a tool) or one not counted come in: none of it changes anyone's count.
  for (int i : {2, 3, 0}) team.cart(i).networkView->RPC("AddItemToCart", net::RemoteTarget::All, item);
  team.cart(3).networkView->RPC("AddItemToCart", net::RemoteTarget::All, 9999);
  team.cart(2).networkView->RPC("AddItemToCart", net::RemoteTarget::All, LocationIniter::kFirstToolViewId);
  team.cart(1).networkView->RPC("RemoveItemFromCart", net::RemoteTarget::All, team.Carriable().back());
  team.cart(1).networkView->RPC("RemoveItemFromCart", net::RemoteTarget::All, 9999);
  team.RunFor(0.5);
  for (int i = 0; i < team.size(); ++i) {
    SCOPED_TRACE("member " + std::to_string(i));
    // Every report reaches everyone, passed on by the master client.
    EXPECT_GE(team.Received(i, "AddItemToCart").size(), 4u);
    EXPECT_EQ(team.cart(i).itemsInCart.size(), 1u);
    EXPECT_FLOAT_EQ(team.cart(i).currentCartValue, team.Loot(i, item)->CurrentPrice());
  }
}

TEST_F(CartTest, TheCartIsWorthItsItemsPresentPricesThroughKnocksInsideItAndAfterOneIsTakenOut) {
  std::vector<int32_t> loot = team.Carriable();
  team.SetPrice(loot[0], 7000);
  team.SetPrice(loot[1], 3000);
  team.PutInCart(loot[0], -0.3f);
  team.PutInCart(loot[1], 0.3f);
  team.Step(3);
  ASSERT_TRUE(team.CountedEverywhere(loot[0]) && team.CountedEverywhere(loot[1]));
  for (int i = 0; i < team.size(); ++i) ASSERT_TRUE(team.ButtonShown(i)) << "member " << i;
  // A knock, as the owner of the loot's views (the master client) reports it: the cart is worth less on
  // every member at once, and below the target its button hides and locks again.
  team.Loot(0, loot[1])->networkView->RPC("ApplyDamage", net::RemoteTarget::All, 300.0f);
  team.Step(2);
  for (int i = 0; i < team.size(); ++i) {
    SCOPED_TRACE("member " + std::to_string(i));
    EXPECT_FLOAT_EQ(team.Loot(i, loot[1])->CurrentPrice(), 2700);
    EXPECT_FLOAT_EQ(team.cart(i).currentCartValue, 9700);
    EXPECT_EQ(team.cart(i).cartValueText->text, "$9700/$10000");
    EXPECT_FALSE(team.cart(i).targetReached);
    EXPECT_FALSE(team.ButtonShown(i));
    EXPECT_TRUE(team.button(i).isLocked());
  }
  // Taken out, the knocked item takes its present price with it and leaves no value behind.
  team.Take(3, loot[1]);
  for (int i = 0; i < team.size(); ++i) {
    SCOPED_TRACE("member " + std::to_string(i));
    EXPECT_FLOAT_EQ(team.cart(i).currentCartValue, 7000);
    EXPECT_EQ(team.cart(i).itemsInCart.size(), 1u);
  }
  // A knock on an item once it has left the cart changes the cart no more.
  team.Loot(0, loot[1])->networkView->RPC("ApplyDamage", net::RemoteTarget::All, 100.0f);
  team.Step(2);
  for (int i = 0; i < team.size(); ++i)
    EXPECT_FLOAT_EQ(team.cart(i).currentCartValue, 7000) << "member " << i;
}

TEST_F(CartTest, TheSaleDestroysTheLoadAndEndsTheMissionOnceTwoSecondsLaterOnEveryMember) {
  std::vector<int32_t> loot = team.Carriable();
  // Too early: the button is locked, and neither the ghost nor the HUD gets a press out of it.
  team.button(2).InformToAct();
  team.button(2).Action(false);
  team.button(0).Action(true);
  team.Step(2);
  for (int i = 0; i < team.size(); ++i) EXPECT_TRUE(team.Received(i, "PressButton").empty());

  team.SetPrice(loot[0], 7000);
  team.SetPrice(loot[1], 3000);
  team.PutInCart(loot[0], -0.3f);
  team.PutInCart(loot[1], 0.3f);
  team.Step(3);
  ASSERT_TRUE(team.ButtonShown(2));
  team.button(1).Action(true);  // the ghost at the full cart
  team.Step(2);
  EXPECT_TRUE(team.Received(0, "PressButton").empty()) << "the ghost sells nothing";

  // Member 2 looks at the button and presses F, as a player does.
  team.StandAtButton(2);
  team.Step(2);
  ASSERT_EQ(team.player(2, 2).playerUI()->focusedInteractable(), &team.button(2));
  // The sign over the button, made when the button first showed, faces member 2's screen.
  auto* sign = team.button(2).gameObject().GetComponentInChildren<LookAtCamera>();
  ASSERT_NE(sign, nullptr);
  ASSERT_NE(sign->camera.Get(), nullptr);
  EXPECT_EQ(&sign->camera->gameObject(), team.player(2, 2).camera.Get());
  EXPECT_GT(Vector3::Dot(sign->transform().forward(), sign->camera->transform().forward()), 0.999f);
  team.app(2).input().PressKey(KeyCode::F);
  ASSERT_TRUE(team.StepUntil([&] { return !team.Received(3, "SyncSellAllItems").empty(); }, 30));
  team.Step(2);
  double soldAt = -1;
  for (int i = 0; i < team.size(); ++i) {
    SCOPED_TRACE("member " + std::to_string(i));
    EXPECT_TRUE(team.button(i).isPressed);
    auto sales = team.Received(i, "SyncSellAllItems");
    ASSERT_EQ(sales.size(), 1u);
    EXPECT_EQ(sales[0].sender, team.Actor(0)) << "the master client starts the sale";
    soldAt = sales[0].time;
    EXPECT_EQ(team.Loot(i, loot[0]), nullptr) << "the counted loot is gone";
    EXPECT_EQ(team.Loot(i, loot[1]), nullptr);
    EXPECT_NE(team.Loot(i, loot[2]), nullptr) << "loot outside the cart stays";
    EXPECT_TRUE(
        team.app(i).log().Contains("ItemCart: VictorySequence started, will call EndGame after 2 seconds"));
  }
  EXPECT_TRUE(team.app(0).log().Contains("ItemCart SellAllItems called, sending RPC"));
  // The button's own account of it, on the presser's machine.
  Log& log = team.app(2).log();
  EXPECT_TRUE(log.Contains("CartSellButton started, itemCart is null: False, isLocked: False"));
  EXPECT_TRUE(log.Contains("[CartSellButton] Action called, ghost=False, isLocked=True, isPressed=False"));
  EXPECT_TRUE(log.Contains("Directly calling Action from InformToAct"));
  EXPECT_TRUE(log.Contains("[CartSellButton] Action called, ghost=False, isLocked=False, isPressed=False"));
  EXPECT_TRUE(team.app(1).log().Contains(
      "[CartSellButton] Action called, ghost=True, isLocked=False, isPressed=False"));
  EXPECT_TRUE(log.Contains("ItemCart: Starting VictorySequence, ghostSync is null: False"));

  // A second press, from anyone, does nothing.
  int presses = static_cast<int>(team.Received(0, "PressButton").size());
  team.button(3).InformToAct();
  team.button(2).Action(false);
  team.RunFor(4);
  EXPECT_EQ(static_cast<int>(team.Received(0, "PressButton").size()), presses);
  for (int i = 0; i < team.size(); ++i) {
    SCOPED_TRACE("member " + std::to_string(i));
    auto ends = team.Received(i, "SyncEndGame");
    ASSERT_EQ(ends.size(), 1u) << "the mission ends once";
    EXPECT_NEAR(ends[0].time - soldAt, 2.0, 2.5 / 60);
    EXPECT_EQ(team.Received(i, "SyncSellAllItems").size(), 1u);
  }
}

TEST_F(CartTest, OnlyTheOwnerOfTheLootsViewCountsAKnockAndAHardOneKnocksTheItemOutOfTheHand) {
  int32_t item = team.Carriable().back();
  float price = team.Loot(0, item)->CurrentPrice();
  Collision knock;
  knock.relativeVelocity = {0, -25, 0};
  {
    App::Scope scope(team.app(2));
    team.Loot(2, item)->OnCollisionEnter(knock);  // member 2 does not own the loot's views
  }
  team.Step(2);
  for (int i = 0; i < team.size(); ++i) {
    EXPECT_TRUE(team.Received(i, "ApplyDamage").empty()) << "member " << i;
    EXPECT_FLOAT_EQ(team.Loot(i, item)->CurrentPrice(), price);
  }

  // The master client holds it and knocks it hard against a wall: damage everywhere, and out of the hand.
  team.Take(0, item);
  {
    App::Scope scope(team.app(0));
    team.Loot(0, item)->OnCollisionEnter(knock);
  }
  team.Step(2);
  float damage = (25 - team.Loot(0, item)->_damageThreshold) * team.Loot(0, item)->_damageMultiplier;
  for (int i = 0; i < team.size(); ++i) {
    SCOPED_TRACE("member " + std::to_string(i));
    EXPECT_NEAR(team.Loot(i, item)->CurrentPrice(), std::max(0.0f, price - damage), 1e-3f);
    EXPECT_EQ(team.Received(i, "ForceDrop").size(), 1u);
    EXPECT_FALSE(team.player(i, 0).inventory->hasTool()) << "dropped for everyone";
    // Heard by every member, from the item.
    auto knocks = team.app(i).Service<AudioSystem>().headless()->PlaysOf("LootSounds/Knock");
    ASSERT_EQ(knocks.size(), 1u);
    EXPECT_EQ(knocks[0].sourceObject, team.Loot(i, item)->gameObject().instanceId());
    EXPECT_FLOAT_EQ(knocks[0].params.spatialBlend, 1);
  }
  EXPECT_FALSE(team.Loot(0, item)->isBeingHeld);
  // A late knock on the item now lying free leaves the next thing in the hand alone.
  int32_t other = team.Carriable().front();
  team.Take(0, other);
  {
    App::Scope scope(team.app(0));
    team.Loot(0, item)->OnCollisionEnter(knock);
  }
  team.Step(2);
  EXPECT_EQ(team.hand(0).currentTool(), team.Loot(0, other));
}

TEST_F(CartTest, ThePriceTagHidesOnTheHoldersMachineAndShowsAgainWithinThreeUnitsAfterTheDrop) {
  int32_t item = team.Carriable().front();
  auto tag = [&](int i) { return team.Loot(i, item)->GetComponent<FloatingPriceTag>(); };
  Vector3 at = team.Loot(1, item)->transform().position();
  // Member 1 stands two metres from the item, on a side with no wall between them; member 3 eight.
  Vector3 side{-1, 0, 0};
  for (Vector3 d : {Vector3{-1, 0, 0}, Vector3{1, 0, 0}, Vector3{0, 0, -1}, Vector3{0, 0, 1}}) {
    RaycastHit hit;
    Vector3 eyes{at.x + d.x * 2, 1.6f, at.z + d.z * 2};
    if (!Physics::Raycast(team.app(1), Ray{eyes, at - eyes}, hit, (at - eyes).Magnitude() - 0.3f)) {
      side = d;
      break;
    }
  }
  team.Stand(1, {at.x + side.x * 2, 0, at.z + side.z * 2}, 90, 0);
  team.Stand(3, {at.x - 8, 0, at.z}, 90, 0);
  team.Step(2);
  ASSERT_TRUE(tag(1)->shown());
  EXPECT_EQ(tag(1)->priceText->text, team.Loot(1, item)->GetPriceText());
  EXPECT_FALSE(tag(3)->shown()) << "too far";
  {
    // A wall between member 1 and the item hides the price, near as it is.
    App::Scope scope(team.app(1));
    GameObject& wall = team.app(1).CreateObject("Wall");
    wall.transform().SetPosition({at.x + side.x, 1, at.z + side.z});
    wall.AddComponent<BoxCollider>().size = side.x != 0 ? Vector3{0.1f, 4, 4} : Vector3{4, 4, 0.1f};
    team.Step(2);
    EXPECT_FALSE(tag(1)->shown()) << "seen through the wall";
    team.app(1).Destroy(wall);
    team.Step(2);
    ASSERT_TRUE(tag(1)->shown());
  }
  // The tag writes its text only when the price moves: a knock shows at once, in the knocked colour.
  std::string intact = tag(1)->priceText->text;
  Color intactColour = tag(1)->priceText->color;
  team.Loot(0, item)->networkView->RPC("ApplyDamage", net::RemoteTarget::All, 30.0f);
  team.Step(2);
  EXPECT_NE(tag(1)->priceText->text, intact);
  EXPECT_EQ(tag(1)->priceText->text, team.Loot(1, item)->GetPriceText());
  EXPECT_FALSE(tag(1)->priceText->color == intactColour);

  ASSERT_TRUE(team.hand(1).TryPickUp(team.Loot(1, item)));
  for (int f = 0; f < 60; ++f) {
    team.Step();
    ASSERT_FALSE(tag(1)->shown()) << "frame " << f << ": held by this machine's player";
  }
  // The HUD's panel tells what the hand holds.
  WeightedItem& held = *team.Loot(1, item);
  char weight[16];
  std::snprintf(weight, sizeof weight, "%.1f", static_cast<double>(held.Weight()));
  ItemInfoUI* info = team.player(1, 1).gameObject().GetComponentInChildren<ItemInfoUI>(true);
  ASSERT_NE(info, nullptr);
  EXPECT_TRUE(info->infoPanel->activeSelf());
  EXPECT_EQ(info->itemInfoText->text,
            held.objectName() + "\nPrice: " + held.GetPriceText() + "\nWeight: " + weight + "kg");

  ASSERT_TRUE(team.hand(1).TryDrop());
  team.RunFor(1.5);
  Vector3 landed = team.Loot(1, item)->transform().position();
  EXPECT_EQ(tag(1)->shown(), Vector3::Distance(landed, team.player(1, 1).transform().position()) <= 3);
  team.Stand(1, {landed.x - 2.9f, 0, landed.z}, 90, 0);
  team.Step(2);
  EXPECT_TRUE(tag(1)->shown()) << "within three units again";
  team.Stand(1, {landed.x - 3.2f, 0, landed.z}, 90, 0);
  team.Step(2);
  EXPECT_FALSE(tag(1)->shown()) << "beyond three units";

  // Selling from the panel: worthless on the seller's machine, logged, and out of the hand everywhere.
  team.Take(1, item);
  float price = team.Loot(1, item)->CurrentPrice();
  {
    App::Scope scope(team.app(1));
    info->SellCurrentItem();
  }
  team.Step(2);
  EXPECT_FLOAT_EQ(team.Loot(1, item)->CurrentPrice(), 0);
  EXPECT_TRUE(team.app(1).log().Contains("Sold item for " + GetPriceTextOf(price)));
  for (int i = 0; i < team.size(); ++i)
    EXPECT_FALSE(team.player(i, 1).inventory->hasTool()) << "member " << i;
  EXPECT_FALSE(info->infoPanel->activeSelf());
}

TEST(ShadowVornLoot, WhatOnePlayerCanCarryReachesTheTargetButNoFewPiecesDo) {
  // Team names draw the loot; a handful of them, as the lobby makes them.
  for (const char* name : {"ABC12", "RUN01", "x7Kq2", "1aA", "ZZZ99"}) {
    SCOPED_TRACE(name);
    CartTeam team(1, name);
    std::vector<float> carriable;
    int heavy = 0;
    for (WeightedItem* w : team.app(0).FindObjectsOfType<WeightedItem>(true)) {
      if (team.hand(0).CanCarryWeight(w->Weight()))
        carriable.push_back(w->CurrentPrice());
      else
        ++heavy;
    }
    EXPECT_EQ(carriable.size() + static_cast<size_t>(heavy), 18u);
    std::sort(carriable.rbegin(), carriable.rend());
    float total = 0, dearestThree = 0;
    for (size_t k = 0; k < carriable.size(); ++k) {
      total += carriable[k];
      if (k < 3) dearestThree += carriable[k];
    }
    EXPECT_GE(total, team.cart(0).targetValue) << "the target can be reached";
    EXPECT_LT(dearestThree, team.cart(0).targetValue) << "but not in three trips";
  }
}

}  // namespace
}  // namespace sv::game::test

namespace sv::game::test {
namespace {

// Found by the bots' soak: a member's report of an item in the cart and the loot owner's knock on it
// crossed on a delayed network, so each member counted the price it knew when the report reached it.
TEST(CartOverALaggingNetwork, AReportAndAKnockThatCrossCountTheSamePriceOnEveryMember) {
  CartTeam team(4, "ABC12", 0.1);
  int32_t item = team.Carriable().front();
  team.SetPrice(item, 1000);
  team.cart(2).networkView->RPC("AddItemToCart", net::RemoteTarget::All, item);
  team.Loot(0, item)->networkView->RPC("ApplyDamage", net::RemoteTarget::All, 300.0f);
  team.RunFor(1);
  for (int i = 0; i < team.size(); ++i) {
    EXPECT_TRUE(team.cart(i).IsCounted(team.Loot(i, item))) << "member " << i;
    EXPECT_FLOAT_EQ(team.cart(i).currentCartValue, team.cart(0).currentCartValue) << "member " << i;
  }
}

}  // namespace
}  // namespace sv::game::test
