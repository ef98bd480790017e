// The graphics preset as the profile keeps it: what a stored value of any age reads as, what each preset
// draws, and the first launch's pick from the window's test frame.
#include "engine/render/GraphicsSettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "engine/App.h"
#include "engine/KeyValueStore.h"

namespace sv {
namespace {

// Numbers are held to the range of presets, so 7 reads as High and -3 as Low. NaN and an unknown
// name fall back to Medium, the same as an empty store.
TEST(GraphicsSettings, AStoredPresetOfAnyFormReadsAsTheNearestPreset) {
  struct Case {
    const char* what;
    // Each row picks its own setter, because the same key may hold an int, a float or a string and
    // the reader has to cope with all three.
    std::function<void(KeyValueStore&)> store;
    GraphicsPreset expected;
  };
  const Case cases[] = {
      {"nothing stored", [](KeyValueStore&) {}, GraphicsPreset::Medium},
      {"0", [](KeyValueStore& s) { s.SetInt(GraphicsSettings::kPresetKey, 0); }, GraphicsPreset::Low},
      {"1", [](KeyValueStore& s) { s.SetInt(GraphicsSettings::kPresetKey, 1); }, GraphicsPreset::Medium},
      {"2", [](KeyValueStore& s) { s.SetInt(GraphicsSettings::kPresetKey, 2); }, GraphicsPreset::High},
      {"a number past High", [](KeyValueStore& s) { s.SetInt(GraphicsSettings::kPresetKey, 7); },
       GraphicsPreset::High},
      {"a negative number", [](KeyValueStore& s) { s.SetInt(GraphicsSettings::kPresetKey, -3); },
       GraphicsPreset::Low},
      {"2.0", [](KeyValueStore& s) { s.SetFloat(GraphicsSettings::kPresetKey, 2.0); }, GraphicsPreset::High},
      {"NaN", [](KeyValueStore& s) { s.SetFloat(GraphicsSettings::kPresetKey, std::nan("")); },
       GraphicsPreset::Medium},
      {"\"High\"", [](KeyValueStore& s) { s.SetString(GraphicsSettings::kPresetKey, "High"); },
       GraphicsPreset::High},
      {"\"ultra\"", [](KeyValueStore& s) { s.SetString(GraphicsSettings::kPresetKey, "ultra"); },
       GraphicsPreset::High},
      {"\"Very Low\"", [](KeyValueStore& s) { s.SetString(GraphicsSettings::kPresetKey, "Very Low"); },
       GraphicsPreset::Low},
      {"an unknown name", [](KeyValueStore& s) { s.SetString(GraphicsSettings::kPresetKey, "Shiny"); },
       GraphicsPreset::Medium},
  };
  for (const Case& c : cases) {
    App app;
    c.store(app.store());
    EXPECT_EQ(GraphicsSettings::Of(app).preset(), c.expected) << c.what;
    // Chosen means only that the key exists, not that its value was understood: "Shiny" reads as
    // Medium, yet still counts as a choice.
    EXPECT_EQ(GraphicsSettings::Of(app).presetChosen(), app.store().HasKey(GraphicsSettings::kPresetKey))
        << c.what;
  }
}

TEST(GraphicsSettings, AChosenPresetIsStoredAsItsNumberAndAnnounced) {
  App app;
  GraphicsSettings& g = GraphicsSettings::Of(app);
  // Start from a string, so that the type check below shows SetPreset replacing the stored type as
  // well as the value.
  app.store().SetString(GraphicsSettings::kPresetKey, "High");
  int changes = 0;
  auto h = g.changed().AddListener([&] { ++changes; });
  g.SetPreset(GraphicsPreset::Low);
  EXPECT_EQ(app.store().TypeOf(GraphicsSettings::kPresetKey), KeyValueStore::Type::Int);
  EXPECT_EQ(app.store().GetInt(GraphicsSettings::kPresetKey), 0);
  // Read straight after SetPreset with no frame run between, so the listener has to be called
  // before SetPreset returns, and just once.
  EXPECT_EQ(changes, 1);
  // The listener holds a reference to the local count, which is destroyed before app, so it is
  // taken off while both are alive.
  g.changed().RemoveListener(h);
}

TEST(GraphicsSettings, LowDrawsNoShadowsNoPostAndASmallerViewAndHighDrawsMostOfAll) {
  App app;
  GraphicsSettings& g = GraphicsSettings::Of(app);
  const PresetLook low = GraphicsSettings::Look(GraphicsPreset::Low),
                   medium = GraphicsSettings::Look(GraphicsPreset::Medium),
                   high = GraphicsSettings::Look(GraphicsPreset::High);
  EXPECT_EQ(low.shadowedLights, 0);
  EXPECT_FALSE(low.post);
  EXPECT_GT(medium.shadowedLights, 0);
  EXPECT_TRUE(medium.post);
  // High may share Medium's number of shadowed lights, but its shadow map and its light limit must
  // be strictly larger.
  EXPECT_GE(high.shadowedLights, medium.shadowedLights);
  EXPECT_GT(high.shadowMapSize, medium.shadowMapSize);
  EXPECT_TRUE(high.bloom);
  EXPECT_LT(low.maxLights, medium.maxLights);
  EXPECT_LT(medium.maxLights, high.maxLights);

  // The player's own scale stays theirs; Low only caps what is drawn.
  g.SetResolutionScale(0.9f);
  g.SetPreset(GraphicsPreset::Low);
  EXPECT_FLOAT_EQ(g.resolutionScale(), 0.9f);
  // The scale drawn is the smaller of the player's and the preset's cap: 0.9 is cut to Low's cap,
  // while 0.5 below passes unchanged, which also keeps that cap from dropping under 0.5.
  EXPECT_FLOAT_EQ(g.renderScale(), low.maxRenderScale);
  EXPECT_LT(g.renderScale(), 0.9f);
  g.SetResolutionScale(0.5f);
  EXPECT_FLOAT_EQ(g.renderScale(), 0.5f);
  g.SetPreset(GraphicsPreset::Medium);
  g.SetResolutionScale(0.9f);
  EXPECT_FLOAT_EQ(g.renderScale(), 0.9f);
}

TEST(GraphicsSettings, TheFirstLaunchPicksTheRichestPresetThatKeepsSixtyFramesASecond) {
  struct Case {
    double ms;
    GraphicsPreset expected;
  };
  // The rows pin each limit from both sides: High ends between 17 and 18 ms, Medium between 24 and
  // 24.5. An infinite time counts as very slow, but a negative or NaN time is no measurement and
  // gives Medium.
  const Case cases[] = {
      {1.0, GraphicsPreset::High},
      {17.0, GraphicsPreset::High},
      {18.0, GraphicsPreset::Medium},
      {24.0, GraphicsPreset::Medium},
      {24.5, GraphicsPreset::Low},
      {80.0, GraphicsPreset::Low},
      {-1.0, GraphicsPreset::Medium},
      {std::numeric_limits<double>::infinity(), GraphicsPreset::Low},
      {std::nan(""), GraphicsPreset::Medium},
  };
  // NaN fails every comparison, so a plain chain of "at most" checks would let it drop through to
  // Low; its row guards against that.
  for (const Case& c : cases) EXPECT_EQ(GraphicsSettings::PresetForTestFrame(c.ms), c.expected) << c.ms;
}

}  // namespace
}  // namespace sv
