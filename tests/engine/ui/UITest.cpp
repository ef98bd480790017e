#include "engine/ui/UI.h"

#include <gtest/gtest.h>

#include "engine/App.h"
#include "engine/Registry.h"
#include "support/TempContent.h"

namespace sv {
namespace {

class Counter : public Component {
  SV_COMPONENT(Counter, Component)
 public:
  int clicks = 0;
  void Reflect(Reflector& r) override { r.Method("Count", &Counter::Count); }
  void Count() { ++clicks; }
};

// A screen of 1000 x 500 with two overlapping buttons and a shield panel in a group.
class UITest : public ::testing::Test {
 protected:
  void SetUp() override {
    content.Write("Scenes/Menu.scene.json", R"({"objects": [
      {"name": "Counter", "id": "counter", "components": [{"type": "Counter"}]},
      {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
        {"name": "Low", "components": [
          {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0], "sizeDelta": [400, 200]},
          {"type": "Image"},
          {"type": "Button", "onClick": [{"target": "#counter", "component": "Counter", "method": "Count"}]}]},
        {"name": "High", "components": [
          {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0],
           "anchoredPosition": [300, 0], "sizeDelta": [400, 200]},
          {"type": "Image"}, {"type": "Button"}]},
        {"name": "Group", "components": [{"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
                                          {"type": "CanvasGroup", "blocksRaycasts": false}],
         "children": [{"name": "Shield", "components": [
           {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]}, {"type": "Image"}]}]}
      ]},
      {"name": "Label", "components": [{"type": "Canvas", "renderMode": "WorldSpace", "sortingOrder": 5},
                                       {"type": "RectTransform", "sizeDelta": [4000, 2000]}], "children": [
        {"name": "Plate", "components": [
          {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]}, {"type": "Image"}]}]}
      ]})");
    AppConfig cfg;
    cfg.contentRoot = content.dir();
    cfg.screenWidth = 1000;
    cfg.screenHeight = 500;
    app = std::make_unique<App>(cfg);
    app->registry().Add<Counter>();
    ASSERT_TRUE(app->LoadScene("Menu"));
    counter = app->FindObjectOfType<Counter>();
    low = app->FindObject("Low")->GetComponent<Button>();
    high = app->FindObject("High")->GetComponent<Button>();
  }
  void Tap(Vector2 at, Vector2 liftAt) {
    app->input().TouchDown(3, at);
    app->Step();
    if (liftAt.x != at.x || liftAt.y != at.y) {
      app->input().TouchMove(3, liftAt);
      app->Step();
    }
    app->input().TouchUp(3);
    app->Step();
  }
  test::TempContent content;
  std::unique_ptr<App> app;
  Counter* counter = nullptr;
  Button* low = nullptr;
  Button* high = nullptr;
};

TEST_F(UITest, TheTopmostControlTakesTheTouchAndAGroupThatLetsTouchesThroughDoesNotShield) {
  EXPECT_EQ(HitTest(*app, {100, 100}), low);
  EXPECT_EQ(HitTest(*app, {350, 100}), high);  // the later sibling is drawn on top
  EXPECT_EQ(HitTest(*app, {900, 400}), nullptr);
  app->FindObject("Group")->GetComponent<CanvasGroup>()->blocksRaycasts = true;
  EXPECT_EQ(HitTest(*app, {100, 100}), nullptr);  // the shield now covers everything
  EXPECT_NE(HitTestGraphic(*app, {100, 100}), nullptr);
}

TEST_F(UITest, ALabelInTheWorldNeverTakesATouchMeantForTheScreen) {
  Canvas* label = app->FindObject("Label")->GetComponent<Canvas>();
  Rect r = app->FindObject("Plate")->GetComponent<RectTransform>()->ScreenRect();
  EXPECT_FLOAT_EQ(r.width, 4000);  // laid out in its own pixels, about its object
  EXPECT_FLOAT_EQ(r.x, -2000);
  EXPECT_EQ(HitTest(*app, {100, 100}), low);
  label->renderMode = RenderMode::ScreenSpaceOverlay;
  EXPECT_EQ(HitTest(*app, {100, 100}), nullptr) << "over the screen, the same plate shields the button";
}

TEST_F(UITest, TapClicksOnlyWhenLiftedOverTheSameInteractableButton) {
  int highClicks = 0;
  high->onClick.AddListener([&] { ++highClicks; });
  Tap({100, 100}, {100, 100});
  EXPECT_EQ(counter->clicks, 1);  // the listener set in content
  Tap({100, 100}, {900, 400});    // dragged off before lifting
  EXPECT_EQ(counter->clicks, 1);
  high->interactable = false;
  Tap({600, 100}, {600, 100});
  EXPECT_EQ(highClicks, 0);
  high->interactable = true;
  Tap({600, 100}, {600, 100});
  EXPECT_EQ(highClicks, 1);
}

TEST_F(UITest, RemoveAllListenersKeepsTheOnesSetInContent) {
  int runtime = 0;
  low->onClick.AddListener([&] { ++runtime; });
  low->onClick.RemoveAllListeners();
  EXPECT_TRUE(low->Press());
  EXPECT_EQ(counter->clicks, 1);
  EXPECT_EQ(runtime, 0);
  app->FindObject("Low")->SetActive(false);
  EXPECT_FALSE(low->Press());  // an inactive button cannot be pressed from code either
}

TEST(UIControls, SliderAndInputClampAndNotifyOnlyOnChange) {
  App app;
  auto& o = app.CreateObject("o");
  auto& s = o.AddComponent<Slider>();
  s.minValue = 1;
  s.maxValue = 10;
  s.wholeNumbers = true;
  std::vector<float> seen;
  s.onValueChanged.AddListener([&](float v) { seen.push_back(v); });
  s.SetValue(4.6f);
  s.SetValue(5.2f);  // rounds to 5: no change
  s.SetValue(99);
  EXPECT_EQ(seen, (std::vector<float>{5, 10}));
  auto& in = o.AddComponent<InputField>();
  in.characterLimit = 3;
  in.SetText("h\xC3\xA9llo");  // "héllo": the limit counts characters, not bytes
  EXPECT_EQ(in.text(), "h\xC3\xA9l");
}

}  // namespace
}  // namespace sv
