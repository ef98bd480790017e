// A team of four in the shipped location "ShadowVORN", set up by the location itself (players, ghost,
// tools, sixteen pieces of loot, the cart by the truck), with helpers that act as players do at the cart:
// stand, look, take, toss, press.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/App.h"
#include "engine/audio/AudioSystem.h"
#include "game/Registration.h"
#include "game/audio/AudioManager.h"
#include "game/composition/LocationIniter.h"
#include "game/loot/CartSellButton.h"
#include "game/loot/ItemCart.h"
#include "game/loot/WeightedItem.h"
#include "game/player/Inventory.h"
#include "game/player/PlayerBehaviour.h"
#include "game/player/PlayerController.h"
#include "game/player/PlayerUI.h"
#include "support/TeamFixture.h"

namespace sv::game::test {

// Where a player stands to toss loot into the cart: south of it, facing north, looking level, so that
// every member's copy of the player throws the same way.
inline constexpr float kTossFromBehindCart = 2.6f;  // metres south of the middle of the cart
// Where a player stands to press the sell button: west of it, facing east.
inline constexpr float kPressFromWest = 1.2f;

class CartTeam {
 public:
  // `hubDelay`: seconds every message takes between members, so that they act before hearing each other.
  explicit CartTeam(int members = 4, std::string teamName = "ABC12", double hubDelay = 0) {
    sv::test::TeamFixtureOptions o;
    o.members = members;
    o.teamName = std::move(teamName);
    o.hub.delay = hubDelay;
    o.prepareApp = [](App& a, int) {
      RegisterGame(a);
      (void)a.Service<AudioSystem>();
    };
    team_ = std::make_unique<sv::test::TeamFixture>(std::move(o));
    for (int i = 0; i < size(); ++i) {
      auto* received = &calls_[i];
      team_->client(i).onRpcTraced.AddListener([received, this](const net::NetworkClient::RpcTrace& t) {
        if (!t.sent && !t.dropped) received->push_back({std::string(t.name), t.senderActor, t.viewId, now_});
      });
    }
    Start();
  }
  ~CartTeam() {
    if (::testing::Test::HasFailure())
      for (int i = 0; i < size(); ++i)
        for (auto& e : app(i).log().Entries())
          if (e.level != LogLevel::Info || e.text.find("Cart") != std::string::npos)
            std::printf("member%d: %s\n", i, e.text.c_str());
  }

  struct Call {
    std::string name;
    int32_t sender;
    int32_t viewId;
    double time;  // seconds since the set-up finished
  };

  int size() const { return team_->size(); }
  App& app(int i) { return team_->app(i); }
  sv::test::TeamFixture& team() { return *team_; }
  ItemCart& cart(int i) { return *app(i).FindObjectOfType<ItemCart>(true); }
  CartSellButton& button(int i) { return *app(i).FindObjectOfType<CartSellButton>(true); }
  bool ButtonShown(int i) { return button(i).gameObject().activeInHierarchy(); }
  WeightedItem* Loot(int i, int32_t viewId) {
    for (WeightedItem* w : app(i).FindObjectsOfType<WeightedItem>(true))
      if (w->viewId() == viewId && !w->gameObject().IsDestroyed()) return w;
    return nullptr;
  }
  PlayerBehaviour& player(int viewer, int owner) {
    int32_t actor = team_->client(owner).LocalActorNumber();
    for (PlayerBehaviour* p : app(viewer).FindObjectsOfType<PlayerBehaviour>())
      if (p->ownerActor() == actor) return *p;
    throw std::runtime_error("no player of member " + std::to_string(owner));
  }
  Inventory& hand(int i) { return *player(i, i).inventory; }

  // The view ids of the loot that one player can carry, dearest first.
  std::vector<int32_t> Carriable() {
    std::vector<WeightedItem*> items;
    for (WeightedItem* w : app(0).FindObjectsOfType<WeightedItem>(true))
      if (hand(0).CanCarryWeight(w->Weight())) items.push_back(w);
    std::stable_sort(items.begin(), items.end(),
                     [](WeightedItem* a, WeightedItem* b) { return a->CurrentPrice() > b->CurrentPrice(); });
    std::vector<int32_t> ids;
    for (WeightedItem* w : items) ids.push_back(w->viewId());
    return ids;
  }
  // Gives one piece of loot the same price on every member (the templates' prices are not round sums).
  void SetPrice(int32_t viewId, float price) {
    for (int i = 0; i < size(); ++i) Loot(i, viewId)->_currentPrice = price;
  }
  // Moves a lying piece of loot into the cart on every member, where every member's physics sees it.
  void PutInCart(int32_t viewId, float dx) {
    for (int i = 0; i < size(); ++i)
      Loot(i, viewId)->transform().SetPosition(cart(i).transform().position() + Vector3(dx, 0.7f, 0));
  }

  // ---- acting as a player ----
  // Puts member i's player at `at`, turned to `yaw` and pitched `pitch` degrees down, and waits until the
  // master client's copy stands there too.
  void Stand(int i, Vector3 at, float yaw, float pitch) {
    PlayerBehaviour& p = player(i, i);
    p.transform().SetPosition(at);
    if (PlayerController* c = p.currentPlayer.Get()) {
      c->Xrotation = c->targetXrotation = yaw;
      c->Yrotation = c->targetYrotation = pitch;
      if (c->head) c->head->transform().SetLocalEulerAngles({pitch, 0, 0});
    }
    p.transform().SetEulerAngles({0, yaw, 0});
    ASSERT_TRUE(StepUntil(
        [&] {
          for (int k = 0; k < size(); ++k)
            if (Vector3::Distance(player(k, i).transform().position(), at) > 0.05f) return false;
          return true;
        },
        120))
        << "member " << i << "'s move did not reach every member";
  }
  void StandToToss(int i) {
    Vector3 c = cart(i).transform().position();
    Stand(i, {c.x, 0, c.z - kTossFromBehindCart}, 0, 0);
  }
  void StandAtButton(int i) {
    Vector3 b = button(i).transform().position();
    Vector3 at{b.x - kPressFromWest, 0, b.z};
    float pitch = std::atan2(1.6f - b.y, kPressFromWest) * Mathf::kRad2Deg;
    Stand(i, at, 90, pitch);
  }
  // Member i takes the item (wherever it lies) and lets the glide into the hand finish.
  void Take(int i, int32_t viewId) {
    ASSERT_TRUE(hand(i).TryPickUp(Loot(i, viewId))) << "member " << i << " could not take " << viewId;
    RunFor(1.2);
  }
  // Member i takes the item, stands behind the cart and tosses it in; waits until every member counts it.
  void TossIntoCart(int i, int32_t viewId) {
    Take(i, viewId);
    StandToToss(i);
    ASSERT_TRUE(hand(i).TryDrop());
    ASSERT_TRUE(StepUntil([&] { return CountedEverywhere(viewId); }, 240))
        << "item " << viewId << " did not land in the cart on every member";
  }
  bool CountedEverywhere(int32_t viewId) {
    for (int k = 0; k < size(); ++k)
      if (!cart(k).IsCounted(Loot(k, viewId))) return false;
    return true;
  }

  // ---- stepping and calls ----
  void Step(int frames = 1) {
    for (int f = 0; f < frames; ++f) {
      team_->StepAll();
      now_ += 1.0 / 60.0;
    }
  }
  void RunFor(double seconds) { Step(static_cast<int>(seconds * 60 + 0.5)); }
  bool StepUntil(const std::function<bool()>& done, int maxFrames) {
    for (int f = 0; f < maxFrames; ++f) {
      if (done()) return true;
      Step();
    }
    return done();
  }
  std::vector<Call> Received(int i, const std::string& name) {
    std::vector<Call> out;
    for (auto& c : calls_[i])
      if (c.name == name) out.push_back(c);
    return out;
  }
  std::set<int32_t> Senders(int i, const std::string& name) {
    std::set<int32_t> out;
    for (auto& c : Received(i, name)) out.insert(c.sender);
    return out;
  }
  int32_t Actor(int i) { return team_->client(i).LocalActorNumber(); }

 private:
  void Start() {
    ASSERT_TRUE(team_->LoadSceneAll("ShadowVORN"));
    for (int i = 0; i < size(); ++i)
      if (!AudioManager::instance(app(i))) app(i).Instantiate("Prefabs/AudioManager");
    ASSERT_TRUE(
        StepUntil([&] { return app(0).FindObjectOfType<LocationIniter>()->setupFinished(); }, 60 * 30))
        << "the location's set-up did not finish";
    RunFor(3);  // the loot's freeze, 2 s after the last set-up call
    now_ = 0;
  }

  std::unique_ptr<sv::test::TeamFixture> team_;
  std::map<int, std::vector<Call>> calls_;
  double now_ = 0;
};

}  // namespace sv::game::test
