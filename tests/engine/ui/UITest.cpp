#include "engine/ui/UI.h"

#include <gtest/gtest.h>

#include "engine/App.h"
#include "engine/Registry.h"
#include "support/TempContent.h"

namespace sv {
namespace {

// Counts calls that arrive from the scene's JSON: the onClick entry on Low names this component
// and its method as strings, and Reflect binds the string "Count" to the function. Renaming either
// side alone would break the link.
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
  // Low covers x 0..400 and High x 300..700, both y 0..200, so they overlap at x 300..400. Shield
  // fills the screen but lies in a group that lets touches through. Label is a separate
  // world-space canvas with a higher sortingOrder than the menu canvas is given.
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
    // Has to come before LoadScene, since the scene's JSON asks for a Counter by its type name.
    app->registry().Add<Counter>();
    ASSERT_TRUE(app->LoadScene("Menu"));
    counter = app->FindObjectOfType<Counter>();
    low = app->FindObject("Low")->GetComponent<Button>();
    high = app->FindObject("High")->GetComponent<Button>();
  }
  // Presses at one point and lifts at another with finger 3, giving down, move and up a frame
  // each. The move is left out when both points are equal, so a plain tap takes two frames.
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
  // Declared before app, so it is destroyed after it and the content folder outlasts the App
  // reading from it.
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
  // The shield is a graphic without a control: it stops the touch, which HitTest reports as null,
  // while HitTestGraphic still finds something there.
  EXPECT_NE(HitTestGraphic(*app, {100, 100}), nullptr);
}

TEST_F(UITest, ALabelInTheWorldNeverTakesATouchMeantForTheScreen) {
  Canvas* label = app->FindObject("Label")->GetComponent<Canvas>();
  Rect r = app->FindObject("Plate")->GetComponent<RectTransform>()->ScreenRect();
  EXPECT_FLOAT_EQ(r.width, 4000);  // laid out in its own pixels, about its object
  EXPECT_FLOAT_EQ(r.x, -2000);
  EXPECT_EQ(HitTest(*app, {100, 100}), low);
  // Only the render mode changes. The plate's rectangle already contained the point (100, 100), so
  // the mode is what kept it out of the hit test before.
  label->renderMode = RenderMode::ScreenSpaceOverlay;
  EXPECT_EQ(HitTest(*app, {100, 100}), nullptr) << "over the screen, the same plate shields the button";
}

TEST_F(UITest, TheScreensCanvasIsNeverOneInTheWorld) {
  // A label made before the screen's canvas (as an avatar's name tag or a tool's display can be) is
  // still not where a panel for the screen goes.
  GameObject* screen = app->FindObject("Canvas");
  screen->SetActive(false);
  EXPECT_EQ(ScreenCanvas(*app), nullptr) << "the world-space label is the only active canvas";
  screen->SetActive(true);
  app->CreateObject("Tag").AddComponent<Canvas>().renderMode = RenderMode::WorldSpace;
  app->CreateObject("Nested", screen).AddComponent<Canvas>();
  EXPECT_EQ(ScreenCanvas(*app), screen->GetComponent<Canvas>());
}

TEST_F(UITest, TapClicksOnlyWhenLiftedOverTheSameInteractableButton) {
  int highClicks = 0;
  high->onClick.AddListener([&] { ++highClicks; });
  Tap({100, 100}, {100, 100});
  EXPECT_EQ(counter->clicks, 1);  // the listener set in content
  Tap({100, 100}, {900, 400});    // dragged off before lifting
  EXPECT_EQ(counter->clicks, 1);
  high->interactable = false;
  // x = 600 lies on High alone, clear of the overlap with Low.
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
  // Press clicks from code without a touch and returns whether the button accepted it.
  EXPECT_TRUE(low->Press());
  EXPECT_EQ(counter->clicks, 1);
  EXPECT_EQ(runtime, 0);
  app->FindObject("Low")->SetActive(false);
  EXPECT_FALSE(low->Press());  // an inactive button cannot be pressed from code either
}

// Records what the event system tells it; sits on "Low" beside its button.
class Follower : public Component, public IPointerHandler {
  SV_COMPONENT(Follower, Component)
 public:
  std::vector<std::string>* seen = nullptr;  // outlives the component
  void OnPointerDown(const PointerEventData& e) override { seen->push_back("down " + Where(e)); }
  void OnDrag(const PointerEventData& e) override { seen->push_back("drag " + Where(e)); }
  void OnPointerUp(const PointerEventData& e) override { seen->push_back("up " + Where(e)); }
  // Writes position, press x and x movement as whole numbers, cutting off fractions: "drag 150,100
  // from 100 by 50". The y of the press and of the movement are left out.
  static std::string Where(const PointerEventData& e) {
    auto n = [](float v) { return std::to_string(static_cast<int>(v)); };
    return n(e.position.x) + "," + n(e.position.y) + " from " + n(e.pressPosition.x) + " by " + n(e.delta.x);
  }
};

TEST_F(UITest, AHandlerFollowsTheTouchThatWentDownOnItUntilItIsLiftedAnywhere) {
  std::vector<std::string> seen;
  auto& follower = low->gameObject().AddComponent<Follower>();
  // Set before the first Step, because the handlers use the pointer without checking it for null.
  follower.seen = &seen;
  // A touch that begins elsewhere never reaches it, even when it slides over.
  app->input().TouchDown(1, {900, 400});
  app->Step();
  app->input().TouchMove(1, {100, 100});
  app->Step();
  app->input().TouchUp(1);
  app->Step();
  EXPECT_TRUE(seen.empty());

  app->input().TouchDown(2, {100, 100});
  app->Step();
  app->Step();  // held still: no drag
  app->input().TouchMove(2, {150, 100});
  app->Step();
  // The movement is counted from the previous frame's position, not from the press: 950 - 150 =
  // 800. The later lift has no move in its frame, so it reports 0.
  app->input().TouchMove(2, {950, 100});  // off the control and off the button: still followed
  app->Step();
  app->input().TouchUp(2);
  app->Step();
  EXPECT_EQ(seen, (std::vector<std::string>{"down 100,100 from 100 by 0", "drag 150,100 from 100 by 50",
                                            "drag 950,100 from 100 by 800", "up 950,100 from 100 by 0"}));
  EXPECT_EQ(counter->clicks, 0);  // lifted off the button: no click

  // A locked group above it shuts it out; a handler destroyed mid-drag is simply forgotten.
  seen.clear();
  auto& group = low->gameObject().AddComponent<CanvasGroup>();
  group.interactable = false;
  // Both points lie on Low and differ, so without the lock a down, a drag and an up would all be
  // recorded.
  Tap({100, 100}, {120, 100});
  EXPECT_TRUE(seen.empty());
  group.interactable = true;
  app->input().TouchDown(4, {100, 100});
  app->Step();
  // The finger is still down here. The move and lift that follow have no handler left to go to,
  // and seen must stay as the press left it.
  app->Destroy(follower);
  app->Step();
  app->input().TouchMove(4, {130, 100});
  app->input().TouchUp(4);
  app->Step();
  app->Step();
  EXPECT_EQ(seen, std::vector<std::string>{"down 100,100 from 100 by 0"});  // only the press before it went
}

TEST(UIControls, AGridPlacesActiveChildrenRowByRowAndSkipsHiddenOnes) {
  AppConfig cfg;
  cfg.screenWidth = 1000;
  cfg.screenHeight = 500;
  App app(cfg);
  auto& canvas = app.CreateObject("Canvas");
  canvas.AddComponent<Canvas>();
  auto& field = app.CreateObject("Field", &canvas);
  auto& frt = field.AddComponent<RectTransform>();
  frt.anchorMin = {0, 0};
  frt.anchorMax = {1, 1};
  frt.sizeDelta = {0, 0};
  auto& grid = field.AddComponent<GridLayout>();
  grid.columns = 2;
  grid.rows = 2;
  // Cells come out (1000 - 100) / 2 = 450 wide and 500 / 2 = 250 high. With the margin taken off,
  // each child is 440 x 240.
  grid.spacing = {100, 0};
  std::vector<RectTransform*> cells;
  for (int i = 0; i < 6; ++i) {
    auto& o = app.CreateObject("Cell" + std::to_string(i), &field);
    auto& rt = o.AddComponent<RectTransform>();
    rt.anchorMin = {0, 0};
    rt.anchorMax = {1, 1};
    rt.sizeDelta = {-10, -10};  // a 5-pixel margin inside the cell
    cells.push_back(&rt);
  }
  cells[1]->gameObject().SetActive(false);
  auto at = [](RectTransform* rt) {
    Rect r = rt->ScreenRect();
    return std::vector<float>{r.x, r.y, r.width, r.height};
  };
  EXPECT_EQ(at(cells[0]), (std::vector<float>{5, 255, 440, 240}));    // top left
  EXPECT_EQ(at(cells[2]), (std::vector<float>{555, 255, 440, 240}));  // the hidden one gives up its cell
  EXPECT_EQ(at(cells[3]), (std::vector<float>{5, 5, 440, 240}));
  // Cell5 is the fifth active child, so it opens the third row. That row starts at y = -250, below
  // the screen, and the margin makes it -245.
  EXPECT_EQ(at(cells[5]), (std::vector<float>{5, -245, 440, 240}));  // beyond the grid: further rows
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
  // Clamped to maxValue, so the listener hears 10 rather than 99.
  s.SetValue(99);
  EXPECT_EQ(seen, (std::vector<float>{5, 10}));
  auto& in = o.AddComponent<InputField>();
  in.characterLimit = 3;
  // The accented letter takes two bytes in UTF-8, so three characters keep four bytes. A limit
  // counted in bytes would have dropped the "l".
  in.SetText("h\xC3\xA9llo");  // "héllo": the limit counts characters, not bytes
  EXPECT_EQ(in.text(), "h\xC3\xA9l");
}

}  // namespace
}  // namespace sv
