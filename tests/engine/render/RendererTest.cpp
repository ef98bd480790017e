/*
 * Checks which cameras the headless renderer records per frame, which lighting and keyword state
 * survives a scene load, how curves evaluate, and how triggers drive an animator. Apart from the
 * curve test, the tests build their own App objects, so they share no state. Where assets are
 * needed, JSON goes into a temporary folder first, contentRoot points at it, and the App then
 * loads by path without the file ending.
 */
#include "engine/render/Renderer.h"

#include <gtest/gtest.h>

#include "engine/App.h"
#include "engine/camera/Camera.h"
#include "engine/render/AnimationCurve.h"
#include "engine/render/Animator.h"
#include "engine/render/Material.h"
#include "support/TempContent.h"

namespace sv {
namespace {

TEST(Renderer, RecordsTheEnabledCamerasOfEachFrameInDepthOrder) {
  App app;
  Renderer& renderer = Renderer::Of(app);
  auto& main = app.CreateObject("Main").AddComponent<Camera>();
  auto& overlay = app.CreateObject("Overlay").AddComponent<Camera>();
  overlay.depth = 5;
  auto& stage = app.CreateObject("Stage").AddComponent<Camera>();
  stage.depth = -1;
  stage.SetEnabled(false);
  app.RunFrames(2);
  auto* headless = renderer.headless();
  ASSERT_NE(headless, nullptr);
  ASSERT_EQ(headless->historySize(), 2u);
  EXPECT_EQ(headless->last()->cameras, (std::vector<std::string>{"Main", "Overlay"}));

  stage.SetEnabled(true);
  main.gameObject().SetActive(false);
  app.RunFrames(1);
  // Stage was created last, yet its depth of -1 puts it first. Main drops out because its object
  // is inactive, although its camera component is still enabled.
  EXPECT_EQ(headless->last()->cameras, (std::vector<std::string>{"Stage", "Overlay"}));
  EXPECT_EQ(headless->FramesRenderedBy("Main"), 2);
  EXPECT_EQ(headless->FramesRenderedBy("Stage"), 1);
}

TEST(Renderer, SceneLightingIsTheLoadedScenesAndKeywordsAreTheDevices) {
  test::TempContent content;
  content.Write("Materials/Lamp.asset.json",
                R"({"type": "Material", "fields": {"keywords": ["_EMISSION"]}})");
  // The scene names no probes or fog, so finding them cleared after the load shows that the load
  // resets them.
  content.Write("Scenes/Empty.scene.json", R"({"objects": []})");
  AppConfig cfg;
  cfg.contentRoot = content.dir();
  // Two Apps over one content folder, so a keyword switched on one can be checked against the
  // other.
  App a(cfg), b(cfg);
  Renderer& ra = Renderer::Of(a);
  auto lamp = a.resources().Load<Material>("Materials/Lamp");
  ASSERT_NE(lamp, nullptr);
  EXPECT_TRUE(ra.IsKeywordEnabled(*lamp, "_EMISSION"));  // as the asset lists it
  EXPECT_FALSE(ra.IsKeywordEnabled(*lamp, "_NORMALMAP"));
  ra.SetKeyword(*lamp, "_EMISSION", false);
  EXPECT_FALSE(ra.IsKeywordEnabled(*lamp, "_EMISSION"));
  auto lampOnB = b.resources().Load<Material>("Materials/Lamp");
  EXPECT_TRUE(Renderer::Of(b).IsKeywordEnabled(*lampOnB, "_EMISSION"));  // another device's switch

  SphericalHarmonicsL2 probe;
  probe(2, 8) = 0.25f;
  ra.SetLightProbes({probe});
  FogSettings fog;
  fog.enabled = true;
  ra.SetFog(fog);
  // Read after both setters, so the increase checked below has to come from the scene load.
  uint64_t before = ra.lightingVersion();
  ASSERT_TRUE(a.LoadScene("Empty"));
  EXPECT_TRUE(ra.lightProbes().empty());
  EXPECT_FALSE(ra.fog().enabled);
  EXPECT_GT(ra.lightingVersion(), before);
  EXPECT_FALSE(ra.IsKeywordEnabled(*lamp, "_EMISSION"));  // the material's switch outlives the scene
}

TEST(AnimationCurve, DefaultEasesInAndOutAndHoldsItsEnds) {
  AnimationCurve ease;
  struct Case {
    float t, value;
  } cases[] = {{-1, 0}, {0, 0}, {0.25f, 0.15625f}, {0.5f, 0.5f}, {0.75f, 0.84375f}, {1, 1}, {2, 1}};
  for (auto c : cases) EXPECT_NEAR(ease.Evaluate(c.t), c.value, 1e-6f) << c.t;
  // From value 2 at time 0 to value 10 at time 4, a slope of 2: 2 + 2 * 1 = 4 and 2 + 2 * 3 = 8.
  AnimationCurve line = AnimationCurve::Linear(0, 2, 4, 10);
  EXPECT_NEAR(line.Evaluate(1), 4, 1e-5f);
  EXPECT_NEAR(line.Evaluate(3), 8, 1e-5f);
}

TEST(Animator, TriggersMoveBetweenTheControllersStates) {
  test::TempContent content;
  content.Write("Animations/Ghost.asset.json", R"({"type": "AnimatorController", "fields": {
      "defaultState": "Walk", "states": ["Walk", "Scream"],
      "transitions": [{"trigger": "Screamer", "to": "Scream"}]}})");
  content.Write("Animations/Broken.asset.json", R"({"type": "AnimatorController", "fields": {
      "states": ["Walk"], "transitions": [{"trigger": "Go", "to": "Run"}]}})");
  AppConfig cfg;
  cfg.contentRoot = content.dir();
  App app(cfg);
  auto controller = app.resources().Load<AnimatorController>("Animations/Ghost");
  ASSERT_NE(controller, nullptr);
  auto& animator = app.CreateObject("Skin").AddComponent<Animator>();
  animator.SetController(Asset<AnimatorController>(controller));
  EXPECT_EQ(animator.currentState(), "Walk");
  // An unknown trigger leaves the state alone and logs a warning, but it still enters the fired
  // list compared below.
  animator.SetTrigger("Jump");
  EXPECT_EQ(animator.currentState(), "Walk");
  EXPECT_EQ(app.log().Count("has no trigger \"Jump\"", LogLevel::Warning), 1);
  animator.SetTrigger("Screamer");
  EXPECT_EQ(animator.currentState(), "Scream");
  EXPECT_EQ(animator.firedTriggers(), (std::vector<std::string>{"Jump", "Screamer"}));

  std::string error;
  EXPECT_EQ(app.resources().Load<AnimatorController>("Animations/Broken", &error), nullptr);
  EXPECT_NE(error.find("goes to \"Run\", which is not a state"), std::string::npos) << error;
}

}  // namespace
}  // namespace sv
