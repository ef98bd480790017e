// The UI model drawn on screen: a canvas made in code with one element per rule (a control's normal,
// pressed and disabled looks, a filled bar, a faded group, a label, a label in the world), checked in
// the picture.
#include <gtest/gtest.h>

#include "ShotCheck.h"
#include "client/OffscreenRendering.h"
#include "engine/App.h"
#include "engine/camera/Camera.h"
#include "engine/image/Texture.h"
#include "engine/render/Renderer.h"
#include "engine/ui/UI.h"

namespace sv::client {
namespace {

using namespace sv::client::test;

// Each test builds elements under one canvas, takes a picture with Shot and measures brightness,
// ink or single pixels inside the region Of gives for an element. Shot draws the scene as it is
// when called, so a change to an element shows only in pictures taken after it.
class UIDrawTest : public ::testing::Test {
 protected:
  // A fatal failure here makes gtest skip the test's body, so no test runs with canvas still null.
  void SetUp() override {
    ASSERT_TRUE(OffscreenRenderingAvailable());
    InstallOffscreenRendering(app);
    canvas = &app.CreateObject("Canvas");
    canvas->AddComponent<Canvas>();
    canvas->AddComponent<RectTransform>();
  }
  // Without a parent the element goes on the fixture's canvas; with one, it joins that object's
  // hierarchy.
  GameObject& Element(const char* name, Vector2 at, Vector2 size, GameObject* parent = nullptr) {
    GameObject& o = app.CreateObject(name, parent ? parent : canvas);
    auto& rt = o.AddComponent<RectTransform>();
    rt.anchoredPosition = at;
    rt.sizeDelta = size;
    return o;
  }
  Image& Picture(GameObject& o, Color c) {
    auto& img = o.AddComponent<Image>();
    img.color = c;
    return img;
  }
  // The screen at a quarter of the layout's size, so 1920 x 1080 becomes 480 x 270.
  Texture Shot() {
    Texture t(480, 270);
    // EXPECT rather than ASSERT: gtest's fatal assertions return without a value, which a function
    // returning a Texture cannot do.
    EXPECT_TRUE(TakeScreenshot(app, t));
    return t;
  }
  // A 300 x 120 control covers 75 x 30 pixels of the picture and is measured over 71 x 26. An
  // element must stay wider and higher than 4 picture pixels, or its region is empty.
  Region Of(const Texture& t, const GameObject& o) {
    Region r = ToImage(app, t, o.GetComponent<RectTransform>()->ScreenRect());
    return {r.x0 + 2, r.y0 + 2, r.x1 - 2, r.y1 - 2};  // inside the edges
  }

  App app;
  GameObject* canvas = nullptr;
};

TEST_F(UIDrawTest, ControlsShowTheirStateAndLayoutScalesToTheImage) {
  GameObject& enabled = Element("Enabled", {-400, 200}, {300, 120});
  Picture(enabled, {0.2f, 0.6f, 0.9f, 1});
  enabled.AddComponent<Button>();
  // The same colour and size as the enabled control, so that only the interactable flag can
  // account for a difference in brightness.
  GameObject& disabled = Element("Disabled", {400, 200}, {300, 120});
  Picture(disabled, {0.2f, 0.6f, 0.9f, 1});
  disabled.AddComponent<Button>().interactable = false;
  GameObject& bar = Element("Bar", {0, -100}, {800, 60});
  Image& fill = Picture(bar, Color::White());
  fill.type = ImageType::Filled;
  fill.fillAmount = 0.25f;
  // The fade sits on the parent while its child is an opaque red, so the child can vanish only
  // through the group's alpha.
  GameObject& group = Element("Faded", {0, -300}, {400, 80});
  group.AddComponent<CanvasGroup>().alpha = 0;
  GameObject& hidden = Element("Hidden", {0, 0}, {400, 80}, &group);
  Picture(hidden, {1, 0, 0, 1});
  GameObject& label = Element("Label", {0, 400}, {600, 100});
  auto& text = label.AddComponent<Text>();
  text.text = "Hello";
  text.fontSize = 60;

  Texture shot = Shot();
  double normal = MeanLuma(shot, Of(shot, enabled));
  Color32 c = shot.GetPixel((Of(shot, enabled).x0 + Of(shot, enabled).x1) / 2,
                            (Of(shot, enabled).y0 + Of(shot, enabled).y1) / 2);
  // The image's colour times 255: 0.2 gives 51, 0.6 gives 153 and 0.9 gives 229.5, with 4 levels
  // of tolerance.
  EXPECT_NEAR(c.r, 51, 4);
  EXPECT_NEAR(c.g, 153, 4);
  EXPECT_NEAR(c.b, 230, 4);
  EXPECT_LT(MeanLuma(shot, Of(shot, disabled)), 0.75 * normal) << "a disabled control looks dimmed";

  Region b = Of(shot, bar);
  // The bar is 200 pixels wide and 196 after the inset, so this lands 49 past b.x0, 51 from the
  // bar's true left edge, where the fill ends at 50. The 2 pixels left out on either side absorb
  // that difference and the soft edge.
  int quarter = b.x0 + (b.x1 - b.x0) / 4;
  EXPECT_GT(MeanLuma(shot, {b.x0, b.y0, quarter - 2, b.y1}), 200) << "the filled part";
  EXPECT_LT(MeanLuma(shot, {quarter + 2, b.y0, b.x1, b.y1}), 30) << "the rest of the bar is empty";
  EXPECT_LT(MeanLuma(shot, Of(shot, hidden)), 30) << "a group at alpha 0 shows nothing";
  EXPECT_GT(InkPixels(shot, Of(shot, label)), 60) << "the label's text is drawn";
  EXPECT_EQ(InkPixels(shot, {0, 0, 40, 40}), 0) << "where nothing is, nothing is drawn";

  // A finger held on the control shows it pressed.
  app.input().TouchDown(0, enabled.GetComponent<RectTransform>()->ScreenRect().center());
  // The app must step with the finger down before the picture, and the same finger, 0, is lifted
  // afterwards.
  app.Step();
  Texture pressed = Shot();
  EXPECT_LT(MeanLuma(pressed, Of(pressed, enabled)), 0.85 * normal);
  app.input().TouchUp(0);
  app.Step();
  app.Step();
  Texture released = Shot();
  // Compared with the first picture, so a control that stayed even slightly dimmed after the
  // release fails.
  EXPECT_NEAR(MeanLuma(released, Of(released, enabled)), normal, 1);
}

TEST_F(UIDrawTest, SlidersTogglesAndTypedTextAreDrawn) {
  GameObject& slider = Element("Slider", {0, 200}, {800, 40});
  auto& s = slider.AddComponent<Slider>();
  s.SetValue(0.75f);
  GameObject& toggle = Element("Toggle", {-300, -100}, {80, 80});
  auto& t = toggle.AddComponent<Toggle>();
  GameObject& field = Element("Field", {200, -100}, {500, 80});
  Picture(field, {0.12f, 0.12f, 0.14f, 1});
  auto& in = field.AddComponent<InputField>();
  GameObject& placeholder = Element("Placeholder", {0, 0}, {500, 80}, &field);
  placeholder.AddComponent<Text>().text = "Your name";

  Texture before = Shot();
  Region track = Of(before, slider);
  // Multiplying first keeps the integer division from giving zero: 196 * 3 / 4 is 147. The samples
  // then stop 12 pixels short of the split and start again 12 past it, clear of the join, on a
  // thin band around the track's middle row.
  int split = track.x0 + (track.x1 - track.x0) * 3 / 4;
  int mid = (track.y0 + track.y1) / 2;
  EXPECT_GT(MeanLuma(before, {track.x0 + 4, mid - 1, split - 12, mid + 1}), 150)
      << "the filled part of the track";
  EXPECT_LT(MeanLuma(before, {split + 12, mid - 1, track.x1 - 4, mid + 1}), 120) << "the rest of the track";
  EXPECT_LT(MeanLuma(before, Of(before, toggle)), 20) << "an unchecked toggle shows no mark";
  int placeholderInk = InkPixels(before, Of(before, field));
  EXPECT_GT(placeholderInk, 30);

  t.SetIsOn(true);
  in.SetText("Mira");
  Texture after = Shot();
  Region box = Of(after, toggle);
  int cx = (box.x0 + box.x1) / 2, cy = (box.y0 + box.y1) / 2;
  // Only a small patch at the centre is measured, since the mark need not fill the box.
  EXPECT_GT(MeanLuma(after, {cx - 3, cy - 3, cx + 3, cy + 3}), 200) << "a checked toggle shows its mark";
  Region f = Of(after, field);
  // Ink alone cannot tell the name from the placeholder, as both leave some. The field has not
  // moved, so one region serves both pictures, and absolute differences keep lighter and darker
  // pixels from cancelling out. Ten pixels changing by 200 each would make 2000.
  double diff = 0;
  for (int y = f.y0; y < f.y1; ++y)
    for (int x = f.x0; x < f.x1; ++x)
      diff += std::abs(Luma(after.GetPixel(x, y)) - Luma(before.GetPixel(x, y)));
  EXPECT_GT(diff, 2000) << "the typed name replaces the placeholder";
  EXPECT_GT(InkPixels(after, f), 30);
  // A field showing the very text of its placeholder (a default address) still shows it.
  in.SetText("Your name");
  Texture same = Shot();
  EXPECT_GT(InkPixels(same, Of(same, field)), 30);
}

}  // namespace
}  // namespace sv::client

namespace sv::client {
namespace {

TEST_F(UIDrawTest, AWorldSpaceLabelIsDrawnWhereItStandsAndNotOverTheScreen) {
  GameObject& camObj = app.CreateObject("Camera");
  Camera& cam = camObj.AddComponent<Camera>();
  camObj.transform().SetPosition({0, 0, -3});
  // A tag 100 x 40 layout pixels at a hundredth of a metre each: 1 m x 0.4 m, facing the camera.
  GameObject& tag = app.CreateObject("PriceTag");
  tag.transform().SetLocalScale({0.01f, 0.01f, 0.01f});
  // This local hides the fixture's canvas, but Element still falls back on the fixture's one, so
  // the face has to be given &tag as its parent.
  auto& canvas = tag.AddComponent<Canvas>();
  canvas.renderMode = RenderMode::WorldSpace;
  auto& rt = tag.AddComponent<RectTransform>();
  rt.sizeDelta = {100, 40};
  GameObject& face = Element("Face", {0, 0}, {100, 40}, &tag);
  Picture(face, {1, 0.8f, 0.1f, 1});

  Texture view(160, 120);
  ASSERT_TRUE(Renderer::Of(app).RenderCameraToImage(cam, view));
  Color32 centre = view.GetPixel(80, 60);
  // The face's colour is about 255, 204, 26; the limits leave room around it while still telling
  // it from a dark or a white pixel.
  EXPECT_GT(centre.r, 200);
  EXPECT_GT(centre.g, 150);
  EXPECT_LT(centre.b, 60) << "the tag's face is in the middle of the view";
  EXPECT_LT(Luma(view.GetPixel(80, 10)), 20) << "and only there: a metre wide at three metres";

  // The camera stays at z = -3 looking towards +z, so the tag is now 2 m behind it. The check
  // above showed that the tag does draw, so a dark centre here means it was left out.
  tag.transform().SetPosition({0, 0, -5});  // behind the camera
  ASSERT_TRUE(Renderer::Of(app).RenderCameraToImage(cam, view));
  EXPECT_LT(Luma(view.GetPixel(80, 60)), 20);

  // With the camera off and nothing on the fixture's own canvas, any light in the picture would
  // have to come from the tag.
  cam.SetEnabled(false);
  Texture screen = Shot();
  EXPECT_LT(MeanLuma(screen, {0, 0, 480, 270}), 1) << "a world-space canvas is not laid over the screen";
}

}  // namespace
}  // namespace sv::client

namespace sv::client {
namespace {

TEST_F(UIDrawTest, TheCameraTuningWaveFollowsItsAmplitude) {
  GameObject& wave = Element("Wave", {0, 0}, {800, 400});
  Image& img = Picture(wave, Color::White());
  img.material.shader = "UI/Wave";
  img.material.SetFloat("frequency", 20);
  // Draws the wave at one amplitude and counts its ink in two bands. The picture is 200 x 100
  // pixels, 196 x 96 after the inset, so the top band is the first 19 rows and the middle band the
  // 6 rows around the centre.
  auto rows = [&](float amplitude) {
    img.material.SetFloat("amplitude", amplitude);
    Texture t = Shot();
    Region r = Of(t, wave);
    int top = InkPixels(t, {r.x0, r.y0, r.x1, r.y0 + (r.y1 - r.y0) / 5});
    int middle = InkPixels(t, {r.x0, (r.y0 + r.y1) / 2 - 3, r.x1, (r.y0 + r.y1) / 2 + 3});
    return std::pair{top, middle};
  };
  auto [flatTop, flatMiddle] = rows(0);
  EXPECT_EQ(flatTop, 0) << "a flat wave stays on its middle line";
  EXPECT_GT(flatMiddle, 100);
  auto [tallTop, tallMiddle] = rows(0.9f);
  EXPECT_GT(tallTop, 10) << "a tall wave reaches the top of its picture";
  // Measured against the flat wave's own count, so the check does not depend on how thick the line
  // is drawn.
  EXPECT_LT(tallMiddle, flatMiddle / 2) << "and crosses the middle only now and then";
}

}  // namespace
}  // namespace sv::client
