// One device alone with the game's loot templates: what a knock costs, how a vase shows it, and the
// vase's turn in the hand.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/App.h"
#include "engine/audio/AudioSystem.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "game/Registration.h"
#include "game/loot/GlassVase.h"
#include "game/loot/WeightedItem.h"
#include "net/NetworkClient.h"
#include "net/Registration.h"
#include "support/TempContent.h"

namespace sv::game::test {
namespace {

// A floor, an item with every default, and a vase from the game's own template priced at $100.
constexpr const char* kScene = R"({"objects": [
  {"name": "Ground", "position": [0, -0.1, 0], "components": [{"type": "BoxCollider", "size": [20, 0.2, 20]}]},
  {"name": "Plain", "position": [0, 0.2, 0], "components": [
    {"type": "NetworkView", "viewId": 100}, {"type": "AudioSource"}, {"type": "BoxCollider", "size": [0.2, 0.2, 0.2]},
    {"type": "WeightedItem"}]},
  {"name": "Vase", "template": "Prefabs/Loot/GlassVase", "position": [2, 0.3, 0], "components": [
    {"type": "NetworkView", "viewId": 101}, {"type": "GlassVase", "_initialPrice": 100}]}
]})";

// Each bench owns its app and its content folder, so prices and plays from one test don't reach
// the next. A test strikes the items through Hit or ApplyDamage, then reads the outcome from the
// price, from Plays and from Shown.
class LootBench {
 public:
  LootBench() : app_(Config()) {
    // Both registrations come before the scene loads, because the scene names its component types
    // as text, among them NetworkView, WeightedItem and GlassVase.
    net::RegisterNetComponents(app_.registry());
    RegisterGame(app_);
    (void)app_.Service<AudioSystem>();
    // The scene's objects carry network views, so the device is already in a team, offline and
    // alone, when they are made.
    net::NetworkClient& c = app_.Service<net::NetworkClient>();
    EXPECT_TRUE(c.Connect({.carrier = net::Carrier::Offline}));
    EXPECT_TRUE(c.CreateTeam("1aA"));
    EXPECT_TRUE(app_.LoadSceneFile(content_.Write("Scenes/Loot.scene.json", kScene), "Loot"));
    // One frame passes before the constructor returns, so tests meet the objects after their first
    // update and not freshly loaded.
    app_.Step();
  }
  App& app() { return app_; }
  WeightedItem& plain() { return *app_.FindObject("Plain")->GetComponent<WeightedItem>(); }
  GlassVase& vase() { return *app_.FindObject("Vase")->GetComponent<GlassVase>(); }
  // What the physics world reports when the item strikes something at `speed` m/s.
  void Hit(WeightedItem& item, float speed) {
    App::Scope scope(app_);
    Collision c;
    // The direction has length 1 (0.36 + 0.64), so the velocity's length is exactly `speed`: 15
    // gives (9, -12, 0).
    c.relativeVelocity = Vector3(0.6f, -0.8f, 0) * speed;
    item.OnCollisionEnter(c);
  }
  // Counts the plays of the clip since the bench was built, whether or not they have finished
  // sounding.
  size_t Plays(const std::string& clip) {
    return app_.Service<AudioSystem>().headless()->PlaysOf(clip).size();
  }
  bool Shown(const char* path) {
    return app_.FindObject("Vase")->transform().Find(path)->gameObject().activeSelf();
  }

 private:
  static AppConfig Config() {
    AppConfig cfg;
    cfg.name = "loot";
    return cfg;
  }
  // Declared before app_, so the folder exists when the app is built and is removed only after the
  // app has gone.
  sv::test::TempContent content_;
  App app_;
};

TEST(WeightedItem, TheBodyAndThePriceComeFromTheTemplate) {
  LootBench bench;
  WeightedItem& vase = bench.vase();
  ASSERT_NE(vase.physicsBody.Get(), nullptr);
  // Mass and both drags all derive from the weight: a weight of 2 would give mass 2, drag 1 and
  // angular drag 0.4.
  EXPECT_FLOAT_EQ(vase.physicsBody->mass, vase.Weight());
  EXPECT_FLOAT_EQ(vase.physicsBody->drag, vase.Weight() * 0.5f);
  EXPECT_FLOAT_EQ(vase.physicsBody->angularDrag, vase.Weight() * 0.2f);
  EXPECT_EQ(vase.objectName(), "Glass vase");
  EXPECT_EQ(vase.GetPriceText(), "$100.00");
  // Sell returns the price as it stood and leaves the item worth nothing.
  EXPECT_FLOAT_EQ(vase.Sell(), 100);
  EXPECT_EQ(vase.GetPriceText(), "$0.00");
}

// In each row either the speed or the damage is zero, so a row tests one way in: the collision
// handler or ApplyDamage itself.
struct KnockCase {
  const char* label;
  float price;       // before the knock
  float speed;       // m/s; 0 sends the damage below straight to ApplyDamage
  float damage;      // for ApplyDamage
  float priceAfter;  // expected
};

class WeightedItemKnocks : public ::testing::TestWithParam<KnockCase> {};

TEST_P(WeightedItemKnocks, TheDefaultsCostOneDollarPerTenMetresPerSecondAboveFive) {
  const KnockCase& k = GetParam();
  LootBench bench;
  WeightedItem& item = bench.plain();
  // Written directly, so the knock starts from the row's price whatever the item's default is.
  item._currentPrice = k.price;
  if (k.speed > 0)
    bench.Hit(item, k.speed);
  else
    item.ApplyDamage(k.damage);
  EXPECT_NEAR(item.CurrentPrice(), k.priceAfter, 1e-4f);
  EXPECT_GE(item.CurrentPrice(), 0);
}

// The loss is (speed - 5) * 0.1, so 15 costs 1.00 and 5.5 costs 0.05, while exactly 5 costs
// nothing. In the last two rows 0.3 - 0.5 stops at 0, and damage of -20 must not lift 50 to 70.
INSTANTIATE_TEST_SUITE_P(Table, WeightedItemKnocks,
                         ::testing::Values(KnockCase{"FifteenLosesOne", 100, 15, 0, 99},
                                           KnockCase{"FiveLosesNothing", 100, 5, 0, 100},
                                           KnockCase{"JustOverFive", 100, 5.5f, 0, 99.95f},
                                           KnockCase{"NeverBelowZero", 0.3f, 0, 0.5f, 0},
                                           KnockCase{"NegativeDamageIsNoRepair", 50, 0, -20, 50}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(WeightedItem, AKnockPlaysTheItemsOwnClipOnlyWhenItIsSilentAndOnlyAboveTheThreshold) {
  LootBench bench;
  WeightedItem& item = bench.plain();
  // The scene gives Plain an AudioSource without a clip, so the test sets one.
  item.audioSource->SetClip(bench.app().resources().Load<AudioClip>("LootSounds/Knock"));
  bench.Hit(item, 4);
  EXPECT_EQ(bench.Plays("LootSounds/Knock"), 0u);
  // No frame runs between these two hits, so the first play cannot have ended when the second hit
  // comes.
  bench.Hit(item, 9);
  bench.Hit(item, 9);  // still sounding: no second play
  EXPECT_EQ(bench.Plays("LootSounds/Knock"), 1u);
  EXPECT_GE(item.audioSource->pitch, 0.8f);
  EXPECT_LE(item.audioSource->pitch, 1.2f);
}

struct VaseCase {
  const char* label;
  float damage;  // from $100
  const char* model;
  bool breakingClip;
};

class GlassVaseDamage : public ::testing::TestWithParam<VaseCase> {};

// The vase starts at $100, so each dollar lost is one point of damageLevel: 30 of damage leaves
// $70 and level 30. All three models are checked, so exactly one may be active.
TEST_P(GlassVaseDamage, ShowsTheModelOfItsDamageLevel) {
  const VaseCase& v = GetParam();
  LootBench bench;
  GlassVase& vase = bench.vase();
  EXPECT_TRUE(bench.Shown("Intact"));
  vase.ApplyDamage(v.damage);
  EXPECT_FLOAT_EQ(vase.damageLevel, v.damage);
  for (const char* model : {"Intact", "Cracked", "Broken"})
    EXPECT_EQ(bench.Shown(model), std::string(model) == v.model) << model;
  EXPECT_EQ(bench.Plays("LootSounds/GlassBreak"), v.breakingClip ? 1u : 0u);
}

// The rows sit on the edges: 30 is the first cracked level and 75 the first broken one. The
// breaking clip needs more than 75, so the vase at exactly 75 looks broken but stays silent.
INSTANTIATE_TEST_SUITE_P(Levels, GlassVaseDamage,
                         ::testing::Values(VaseCase{"Scratched", 29, "Intact", false},
                                           VaseCase{"Cracked", 30, "Cracked", false},
                                           VaseCase{"AlmostBroken", 74.5f, "Cracked", false},
                                           VaseCase{"BrokenAtTwentyFiveOfAHundred", 75, "Broken", false},
                                           VaseCase{"BrokenFurther", 76, "Broken", true}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(GlassVase, EveryDamagingHitPastThreeQuartersPlaysTheBreakingClipAgain) {
  LootBench bench;
  GlassVase& vase = bench.vase();
  EXPECT_EQ(vase.audioSource->clip.get(),
            bench.app().resources().Load<AudioClip>("LootSounds/GlassKnock").get())
      << "the impact clip is the source's own";
  // The price goes 100, 20, 15, 0, the last step stopping at zero. No frame runs between the hits,
  // so unlike the knock clip this one plays again over itself.
  vase.ApplyDamage(80);
  vase.ApplyDamage(5);
  vase.ApplyDamage(50);  // down to 0
  EXPECT_EQ(bench.Plays("LootSounds/GlassBreak"), 3u);
  EXPECT_FLOAT_EQ(vase.CurrentPrice(), 0);
  EXPECT_FLOAT_EQ(vase.damageLevel, 100);
}

TEST(GlassVase, AUseTurnsItOnceInOneAndAHalfSecondsAndBackToItsStart) {
  LootBench bench;
  GlassVase& vase = bench.vase();
  Quaternion start = vase.transform().localRotation();
  {
    App::Scope scope(bench.app());
    vase.SyncUse();
  }
  EXPECT_TRUE(bench.app().log().Contains("Displaying vase"));
  for (int i = 0; i < 45; ++i) bench.app().Step();  // 0.75 s: half a turn
  // A full turn takes 90 frames, 4 degrees each, so the tolerance of 8 allows two frames either
  // way.
  EXPECT_NEAR(Quaternion::Angle(vase.transform().localRotation(), start), 180, 8);
  {
    App::Scope scope(bench.app());
    vase.SyncUse();  // again, mid-turn: it starts over from where it began
  }
  for (int i = 0; i < 60; ++i) bench.app().Step();
  // Sixty frames into the new turn is 240 degrees, 120 from the start. Had the second use been
  // ignored, 105 frames would have passed and the vase would already be at rest.
  EXPECT_GT(Quaternion::Angle(vase.transform().localRotation(), start), 20) << "still turning";
  for (int i = 0; i < 40; ++i) bench.app().Step();
  // 100 frames since the restart is past the 90 needed. A restart that took the half-turned pose
  // as its start would end about 180 degrees off.
  EXPECT_LT(Quaternion::Angle(vase.transform().localRotation(), start), 0.01f);
}

}  // namespace
}  // namespace sv::game::test
