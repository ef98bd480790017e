/*
 * Runs TapNextFrame against a real App whose scene is written to a temporary content folder. The
 * call answers at once with an empty string when the tap is accepted, or with the reason for
 * refusing it. An accepted tap is played out by the next Step, and its callback then tells whether
 * the press landed. The fixture's listener counts clicks and notes their frame, so the tests can
 * compare what the caller was told with what the button received.
 */
#include "engine/ui/Tap.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "engine/App.h"
#include "support/TempContent.h"

namespace sv {
namespace {

// One button on a screen, its clicks counted.
class TapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    content.Write("Scenes/Menu.scene.json", R"({"objects": [
      {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
        {"name": "Go", "components": [
          {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0], "sizeDelta": [400, 200]},
          {"type": "Image"}, {"type": "Button"}]},
        {"name": "Group", "components": [{"type": "RectTransform"}, {"type": "CanvasGroup"}], "children": [
          {"name": "Grouped", "components": [{"type": "RectTransform"}, {"type": "Image"}, {"type": "Button"}]}]}]}
      ]})");
    AppConfig cfg;
    cfg.contentRoot = content.dir();
    app = std::make_unique<App>(cfg);
    ASSERT_TRUE(app->LoadScene("Menu"));
    go = app->FindObject("Go")->GetComponent<Button>();
    go->onClick.AddListener([this] {
      ++clicks;
      clickedInFrame = app->time().frameCount;
    });
  }
  // Declared before app, so the app is destroyed first and its content folder outlives it.
  test::TempContent content;
  std::unique_ptr<App> app;
  Button* go = nullptr;
  int clicks = 0;
  int64_t clickedInFrame = -1;
};

TEST_F(TapTest, TheTapLandsInTheNextFrameAndOnlyThere) {
  // Stays empty until the callback runs, which tells "not heard yet" apart from "heard: false".
  std::optional<bool> landed;
  int64_t frame = app->time().frameCount;
  EXPECT_EQ(TapNextFrame(*app, go, "the go button", [&](bool p) { landed = p; }), "");
  EXPECT_EQ(clicks, 0) << "a tap never presses under its caller";
  app->Step();
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(clickedInFrame, frame) << "pressed in the frame that followed the tap";
  EXPECT_EQ(landed, std::optional<bool>(true));
  app->RunFrames(3);
  EXPECT_EQ(clicks, 1) << "one tap, one click";
}

TEST_F(TapTest, AButtonThatCannotBeTappedSaysWhyAndIsNeverPressed) {
  // Looked up on each call, because SetUp replaces the app and a pointer kept from an earlier case
  // would dangle.
  auto grouped = [&] { return app->FindObject("Grouped")->GetComponent<Button>(); };
  struct Case {
    const char* label;
    std::function<Button*()> prepare;
    const char* says;
  } cases[] = {
      {"no button", [] { return nullptr; }, "there is no the button"},
      {"not interactable",
       [&] {
         go->interactable = false;
         return go;
       },
       "the button is hidden or blocked"},
      {"hidden",
       [&] {
         go->gameObject().SetActive(false);
         return go;
       },
       "the button is hidden or blocked"},
      {"in a group that takes no taps",
       [&] {
         // Only the parent group is switched off; the button's own flag stays on, so the refusal
         // has to come from the group.
         app->FindObject("Group")->GetComponent<CanvasGroup>()->interactable = false;
         return grouped();
       },
       "the button is hidden or blocked"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.label);
    // A fresh app per case, so a button disabled or hidden by one case doesn't decide the next; go
    // is pointed at the new button before prepare uses it.
    SetUp();
    bool heard = false;
    EXPECT_EQ(TapNextFrame(*app, c.prepare(), "the button", [&](bool) { heard = true; }), c.says);
    app->Step();
    EXPECT_EQ(clicks, 0);
    EXPECT_FALSE(heard) << "a refused tap lands nowhere";
  }
}

TEST_F(TapTest, AButtonGoneBeforeTheFrameTakesNoPressAndTheCallerHearsSo) {
  std::optional<bool> landed;
  ASSERT_EQ(TapNextFrame(*app, go, "the go button", [&](bool p) { landed = p; }), "");
  go->interactable = false;  // blocked before the finger lands
  app->Step();
  EXPECT_EQ(landed, std::optional<bool>(false));
  // Without this the second tap would be refused outright and never reach the destroyed-button
  // case.
  go->interactable = true;
  ASSERT_EQ(TapNextFrame(*app, go, "the go button", [&](bool p) { landed = p; }), "");
  app->Destroy(go->gameObject());  // between frames: at once
  app->Step();
  EXPECT_EQ(landed, std::optional<bool>(false));
  EXPECT_EQ(clicks, 0);
}

}  // namespace
}  // namespace sv
