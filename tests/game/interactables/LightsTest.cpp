/*
 * Checks that a light manager keeps the renderer's lightmaps and probes, the lamp material's glow
 * and the looks of the switches in step. SetUp writes textures, two lightmap sets and a material
 * as content; LoadHouse then writes a scene that refers to them, loads it and runs a frame, and
 * has to come before any use of lights or all. The tests then act on a switch or the manager and
 * read the outcome from the renderer, the switch objects and the recorded sounds. Tests of the
 * lightmap data itself need no scene.
 */
#include <gtest/gtest.h>

#include "engine/image/Texture.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "game/core/Injector.h"
#include "game/interactables/CustomLightmapData.h"
#include "game/interactables/HouseFixture.h"
#include "game/interactables/LightManager.h"
#include "game/interactables/LightSwitcher.h"

namespace sv::game::test {
namespace {

std::string Png(uint8_t shade) {
  // The string is built from the byte range because PNG data contains zero bytes, which would cut
  // a C string short.
  Texture t(2, 2);
  t.Fill({shade, shade, shade, 255});
  auto bytes = t.EncodeToPNG();
  return std::string(bytes.begin(), bytes.end());
}

// Probe i of a set whose every coefficient is distinct: base + 100 i + 10 c + k.
Json Probes(int count, float base) {
  // Steps of 10 per column and 100 per probe never collide: with base 0, probe 0 ends at 82 and
  // probe 1 starts at 100. A swapped or skipped index therefore shows up as a wrong value.
  Json probes = Json::array();
  for (int i = 0; i < count; ++i) {
    Json columns = Json::array();
    for (int c = 0; c < 9; ++c)
      columns.push_back(
          {{"rows", {base + 100 * i + 10 * c, base + 100 * i + 10 * c + 1, base + 100 * i + 10 * c + 2}}});
    probes.push_back({{"columns", columns}});
  }
  return probes;
}

// A house with a light manager and three switches, loaded from scene data like the real location.
class LightsTest : public HouseTest {
 protected:
  void SetUp() override {
    for (const char* set : {"On", "Off"})
      for (int slot = 0; slot < 2; ++slot) {
        // The second letter tells the sets apart: 'n' in On gives shades 200 and 201 for the two
        // slots, 'f' in Off gives 20 and 21.
        uint8_t shade = static_cast<uint8_t>((set[1] == 'n' ? 200 : 20) + slot);
        content.Write("Lighting/" + std::string(set) + "_Dir_" + std::to_string(slot) + ".png", Png(shade));
        content.Write("Lighting/" + std::string(set) + "_Light_" + std::string(1, char('0' + slot)) + ".png",
                      Png(shade));
      }
    // Bases 1000 and 5000 keep the two probe sets apart; with three probes the On set ends at 1000
    // + 200 + 80 + 2 = 1282.
    auto lightmapSet = [](const std::string& set, float base) {
      Json f = {{"lightmapDir", {"Lighting/" + set + "_Dir_0", "Lighting/" + set + "_Dir_1"}},
                {"lightmapLight", {"Lighting/" + set + "_Light_0", "Lighting/" + set + "_Light_1"}},
                {"probes", Probes(3, base)}};
      return Json{{"type", "CustomLightmapData"}, {"fields", f}}.dump();
    };
    content.Write("Lighting/LightsOn.asset.json", lightmapSet("On", 1000));
    content.Write("Lighting/LightsOff.asset.json", lightmapSet("Off", 5000));
    content.Write("Materials/Lamp.asset.json",
                  R"({"type": "Material", "fields": {"shader": "Standard", "keywords": ["_EMISSION"]}})");
  }

  // Loads the scene, then runs one frame so that every Start has run.
  void LoadHouse(bool lightAvailable = true, bool initOnStart = true) {
    // The ids run 10, 11, 12. "./On" and "./Off" point at each switch's own children, so the three
    // switches can use the same child names.
    Json switches = Json::array();
    for (int i = 0; i < 3; ++i)
      switches.push_back(
          {{"name", "Switch" + std::to_string(i)},
           {"components",
            {{{"type", "AudioSource"}},
             {{"type", "LightSwitcher"}, {"_id", 10 + i}, {"lightOn", "./On"}, {"lightOff", "./Off"}}}},
           {"children", {{{"name", "On"}}, {{"name", "Off"}}}}});
    Json manager = {{"name", "LightManager"},
                    {"components",
                     {{{"type", "LightManager"},
                       {"isLightAvailable", lightAvailable},
                       {"initializeOnStart", initOnStart},
                       {"emissionMaterial", "Materials/Lamp"},
                       {"customLightmapOn", "Lighting/LightsOn"},
                       {"customLightmapOff", "Lighting/LightsOff"}}}}};
    Json objects = Json::array({manager});
    for (auto& s : switches) objects.push_back(s);
    content.Write("Scenes/Lights.scene.json", Json{{"objects", objects}}.dump());
    ASSERT_TRUE(app.LoadScene("Lights"));
    app.RunFrames(1);
    lights = app.FindObjectOfType<LightManager>();
    ASSERT_NE(lights, nullptr);
    // Tests index this list in scene order: all[2] is expected to be the object named Switch2.
    all = app.FindObjectsOfType<LightSwitcher>();
    ASSERT_EQ(all.size(), 3u);
  }

  Renderer& renderer() { return Renderer::Of(app); }
  // The material asset lists the keyword itself, so a glow after loading proves little alone; the
  // telling result is false after a switch-off.
  bool Glows() { return renderer().IsKeywordEnabled(*lights->emissionMaterial, "_EMISSION"); }
  // The set-up the renderer uses now, named by its first slot's directional map.
  std::string CurrentSet() {
    // An empty list means that no set has been applied yet, which is kept distinct from the dark
    // set. Any path without "/On_" counts as off.
    auto& maps = renderer().lightmaps();
    if (maps.empty()) return "none";
    return maps[0].lightmapDir->path().find("/On_") != std::string::npos ? "on" : "off";
  }
  // Both objects are checked, since a switch showing its on and off looks together would pass a
  // test of just one.
  void ExpectLooks(bool on) {
    for (LightSwitcher* s : all) {
      EXPECT_EQ(s->lightOn->activeSelf(), on) << s->gameObject().name();
      EXPECT_EQ(s->lightOff->activeSelf(), !on) << s->gameObject().name();
    }
  }

  // Null until LoadHouse fills it; the app owns the manager and the switches, these are only
  // borrowed pointers.
  LightManager* lights = nullptr;
  std::vector<LightSwitcher*> all;
};

TEST_F(LightsTest, ALocationStartsLitWithEverySwitchWiredAndShowingOn) {
  LoadHouse();
  EXPECT_TRUE(lights->initialized());
  EXPECT_TRUE(lights->currentLightStatus());
  EXPECT_EQ(CurrentSet(), "on");
  ASSERT_EQ(renderer().lightmaps().size(), 2u);
  // CurrentSet looks only at slot 0's directional map, so the colour map of slot 1 is checked here
  // to cover the other slot and the other kind of map.
  EXPECT_EQ(renderer().lightmaps()[1].lightmapColor->path(), "Lighting/On_Light_1");
  EXPECT_EQ(renderer().lightProbes(), lights->harmonicsOn);
  EXPECT_TRUE(Glows());
  ExpectLooks(true);
  for (LightSwitcher* s : all) EXPECT_EQ(s->lightManager, lights);
  ASSERT_EQ(lights->allLightSwitchers.size(), 3u);
}

TEST_F(LightsTest, AnySwitchTogglesEveryLightAndEverySwitchLook) {
  LoadHouse();
  all[2]->Action(false);
  EXPECT_FALSE(lights->currentLightStatus());
  EXPECT_EQ(CurrentSet(), "off");
  EXPECT_EQ(renderer().lightProbes(), lights->harmonicsOff);
  EXPECT_FALSE(Glows());
  ExpectLooks(false);
  // All three looks change, but only the switch that was used clicks.
  auto clicks = Plays("LightSwitch");
  ASSERT_EQ(clicks.size(), 1u);
  EXPECT_EQ(clicks[0].source, "Switch2");

  all[0]->Action(true);  // the ghost's use is the same
  EXPECT_TRUE(lights->currentLightStatus());
  EXPECT_EQ(CurrentSet(), "on");
  EXPECT_TRUE(Glows());
  ExpectLooks(true);
  EXPECT_EQ(Plays("LightSwitch").size(), 2u);
}

TEST_F(LightsTest, BlockedSwitchesAreBlockedTogetherAndFreedTogether) {
  LoadHouse();
  lights->SetBlockForAll(true);
  for (LightSwitcher* s : all) {
    EXPECT_EQ(s->objectName(), "Light switcher locked");
    s->Action(false);
  }
  // Three ignored uses leave the lights on. Had they worked, three toggles from lit would end
  // dark, so the odd number keeps them from cancelling out unnoticed.
  EXPECT_TRUE(lights->currentLightStatus());
  EXPECT_EQ(CurrentSet(), "on");
  EXPECT_TRUE(Plays("LightSwitch").empty());
  lights->SetBlockForAll(false);
  EXPECT_EQ(all[1]->objectName(), "Lights: switch off");
  all[1]->Action(false);
  EXPECT_EQ(CurrentSet(), "off");
  EXPECT_EQ(all[0]->objectName(), "Lights: switch on") << "every switch says what its use does now";
}

TEST_F(LightsTest, UnavailableLightsNeverChangeThoughSwitchesStillClick) {
  LoadHouse(/*lightAvailable=*/false);
  int switched = 0;
  all[0]->onSwitched.AddListener([&] { ++switched; });
  all[0]->Action(false);
  EXPECT_TRUE(lights->currentLightStatus());
  EXPECT_EQ(CurrentSet(), "none");  // the initial SetLighting(true) did nothing either
  // The click and the onSwitched event belong to using the switch and do not depend on whether the
  // lights could change.
  EXPECT_EQ(Plays("LightSwitch").size(), 1u);
  EXPECT_EQ(switched, 1);
  ExpectLooks(true);
}

TEST_F(LightsTest, WithoutStartInitTheSceneWaitsForTheExplicitInitAndItsInjector) {
  LoadHouse(true, /*initOnStart=*/false);
  EXPECT_FALSE(lights->initialized());
  EXPECT_EQ(CurrentSet(), "none");
  for (LightSwitcher* s : all) EXPECT_EQ(s->lightManager, nullptr);

  // The injector is added to itself so that it can be handed out as a dependency too; the check
  // after Init expects this same object in lights->injector.
  Injector injector;
  injector.Add(lights);
  injector.Add(&injector);
  injector.Inject(lights);
  lights->Init();
  EXPECT_EQ(lights->injector, &injector);
  for (LightSwitcher* s : all) EXPECT_EQ(s->lightManager, lights);
  EXPECT_EQ(CurrentSet(), "on");
  lights->Init();  // a second call wires nothing twice
  // Wiring that appended the switches again would leave six entries here.
  EXPECT_EQ(lights->allLightSwitchers.size(), 3u);
}

TEST(CustomLightmapData, ProbeCoefficientsAreTakenColumnByCoefficientRowByChannel) {
  CustomLightmapData data;
  LoadContext ctx;
  ReadReflected(Json{{"probes", Probes(2, 0)}}, data, ctx);
  ASSERT_TRUE(ctx.ok());
  // Validate comes before GetProbes because it checks the column and row counts that the
  // conversion relies on.
  ASSERT_EQ(data.Validate(), "");
  auto sets = data.GetProbes();
  ASSERT_EQ(sets.size(), 2u);
  // The matrix is indexed channel first, coefficient second: probe 1, column 4, row 2 must give
  // 100 + 40 + 2 = 142. Exact comparison works because small whole numbers have no rounding in a
  // float.
  for (int i = 0; i < 2; ++i)
    for (int c = 0; c < 9; ++c)
      for (int k = 0; k < 3; ++k) EXPECT_EQ(sets[i](k, c), 100.0f * i + 10.0f * c + k);
}

TEST(CustomLightmapData, DataThatWouldBeReadPastItsEndIsRefusedWithTheReason) {
  struct Case {
    Json fields;
    const char* reason;
  } cases[] = {
      {{{"probes", Json::array({{{"columns", Json::array({{{"rows", {1, 2, 3}}}})}}})}}, "has 1 columns"},
      {[] {
         // Starts from a valid probe and shortens only column 4, counted from zero, from three
         // rows to two. The nine columns stay intact, so the reason given must be about the rows.
         Json p = Probes(1, 0);
         p[0]["columns"][4]["rows"] = {1, 2};
         return Json{{"probes", p}};
       }(),
       "column 4 has 2 rows"},
  };
  for (const Case& c : cases) {
    CustomLightmapData data;
    LoadContext ctx;
    ReadReflected(c.fields, data, ctx);
    // Reading succeeds even for these shapes; it is Validate that must refuse them.
    ASSERT_TRUE(ctx.ok());
    EXPECT_NE(data.Validate().find(c.reason), std::string::npos) << data.Validate();
  }
}

TEST_F(LightsTest, ASetWithFewerColourMapsThanDirectionalMapsDoesNotLoad) {
  // The maps named here were written by SetUp, so the differing counts, two against one, are what
  // stops the load. The caller gets null and the reason in error.
  content.Write(
      "Lighting/Broken.asset.json",
      R"({"type": "CustomLightmapData", "fields": {"lightmapDir": ["Lighting/On_Dir_0", "Lighting/On_Dir_1"],
                    "lightmapLight": ["Lighting/On_Light_0"]}})");
  std::string error;
  EXPECT_EQ(app.resources().Load<CustomLightmapData>("Lighting/Broken", &error), nullptr);
  EXPECT_NE(error.find("lightmapLight has 1 maps but lightmapDir has 2"), std::string::npos) << error;
}

}  // namespace
}  // namespace sv::game::test
