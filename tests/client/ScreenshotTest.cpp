// Screenshots of the shipped game, drawn off-screen as a 1280 x 720 window would show them, reached the
// way a player reaches each view: the start screen, the character menu, the house's hall with the lights
// on and in a hunt, the UV lamp at a hand print, and the HUD's phrase panel.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "ShotCheck.h"
#include "client/OffscreenRendering.h"
#include "client/Session.h"
#include "engine/App.h"
#include "engine/camera/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/Renderer.h"
#include "game/Registration.h"
#include "game/ghost/Ghost.h"
#include "game/ghost/GhostView.h"
#include "game/ghost/PreHuntState.h"
#include "game/interactables/LightManager.h"
#include "game/player/Inventory.h"
#include "game/player/PlayerBehaviour.h"
#include "game/tools/PhraseContainer.h"
#include "game/tools/ToolItem.h"
#include "net/Registration.h"

namespace sv::client {
namespace {

using namespace sv::client::test;

// Loads real scenes of the game into an App, brings each to a known moment and checks the pictures
// taken there. A test goes to a scene with Go, places the local player with StandAt, changes the
// game's state, and then takes a picture with Screen, which includes the UI, or View, which draws
// only the main camera. Both also save the picture as a PNG. Most checks compare two pictures
// taken from the same spot, so the player must stand in the same place for both.
constexpr int kWidth = 1280, kHeight = 720;

class ScreenshotTest : public ::testing::Test {
 protected:
  // Builds a complete App from nothing, so a test can also call it midway to start afresh.
  // Component types are registered before a scene is loaded.
  void SetUp() override {
    AppConfig cfg;
    cfg.name = "desk";
    // The UI is laid out for a 1920 x 1080 screen and drawn scaled to the window, as on a desk.
    cfg.screenWidth = 1920;
    cfg.screenHeight = 1080;
    app = std::make_unique<App>(cfg);
    net::RegisterNetComponents(app->registry());
    game::RegisterGame(*app);
    ASSERT_TRUE(InstallOffscreenRendering(*app));
  }
  void TearDown() override {
    // Warnings and errors from the game's log are printed only when the test failed, to help
    // explain it.
    if (HasFailure())
      for (auto& e : app->log().Entries())
        if (e.level != LogLevel::Info) std::printf("log: %s\n", e.text.c_str());
  }

  void Go(const std::string& scene) {
    std::string error;
    // ASSERT leaves only this helper. The calling test carries on with the failure recorded.
    ASSERT_TRUE(GoToScene(*app, scene, error)) << error;
  }
  Texture Screen(const std::string& name) {
    Texture shot(kWidth, kHeight);
    EXPECT_TRUE(TakeScreenshot(*app, shot));
    Keep(shot, name);
    return shot;
  }
  Texture View(int w, int h, const std::string& name) {
    Texture shot(w, h);
    Camera* cam = Camera::main(*app);
    EXPECT_NE(cam, nullptr);
    // Without a main camera the failure is recorded and the picture is returned undrawn, so the
    // caller still gets a Texture of the size it asked for.
    if (cam) {
      EXPECT_TRUE(Renderer::Of(*app).RenderCameraToImage(*cam, shot));
    }
    Keep(shot, name);
    return shot;
  }
  // Pictures go to the build folder, so a failure can be looked at.
  static void Keep(const Texture& shot, const std::string& name) {
    // A later picture with the same name replaces the earlier one, so names must differ between
    // tests.
    auto dir = std::filesystem::path(SV_BINARY_DIR) / "screenshots";
    std::filesystem::create_directories(dir);
    auto png = shot.EncodeToPNG();
    std::ofstream(dir / (name + ".png"), std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  }

  game::PlayerBehaviour* LocalPlayer() {
    for (auto* p : app->FindObjectsOfType<game::PlayerBehaviour>())
      if (p->isLocal()) return p;
    return nullptr;
  }
  // Stands the local player at a spot, looking along +Z (the hall runs from the front door northwards).
  void StandAt(Vector3 p, float yaw = 0) {
    game::PlayerBehaviour* player = LocalPlayer();
    ASSERT_NE(player, nullptr);
    player->transform().SetPosition(p);
    player->transform().SetEulerAngles({0, yaw, 0});
    // Gives the game time to follow the move, the player's camera included, before a picture is
    // taken.
    app->RunFor(0.2);
  }

  std::unique_ptr<App> app;
};

TEST_F(ScreenshotTest, TheMenusShowTheirButtonsAndLabels) {
  Go("CharacterMenu");
  Texture menu = Screen("character-menu");
  // Must run while this menu is still loaded: the buttons' rectangles come from the live app, not
  // from the picture.
  ExpectButtonsDrawn(*app, menu, 2);

  // The first App is destroyed before SetUp makes the next, so two never exist at once. The
  // picture in menu does not depend on it.
  app = nullptr;
  SetUp();
  Go("StartScreen");
  Texture start = Screen("start-screen");
  ExpectButtonsDrawn(*app, start, 2);
  // The menus are different pictures, not one background.
  double diff = 0;
  for (int y = 0; y < kHeight; y += 8)
    for (int x = 0; x < kWidth; x += 8)
      diff += std::abs(Luma(start.GetPixel(x, y)) - Luma(menu.GetPixel(x, y)));
  // Every eighth pixel in both directions gives 160 x 90 = 14400 samples, whose brightness must
  // differ by more than 2 on average.
  EXPECT_GT(diff / ((kWidth / 8) * (kHeight / 8)), 2);
}

TEST_F(ScreenshotTest, TheHallIsClearlyDarkerDuringAHunt) {
  Go("ShadowVORN");
  StandAt({10, 0, 2.0f});
  auto* lights = app->FindObjectOfType<game::LightManager>();
  ASSERT_NE(lights, nullptr);
  ASSERT_TRUE(lights->currentLightStatus()) << "the house's lights start on";
  Texture lit = View(320, 180, "hall-lit");
  Screen("hall-lit-hud");

  game::Ghost* ghost = app->FindObjectOfType<game::Ghost>();
  ASSERT_NE(ghost, nullptr);
  // Puts the ghost straight into the state before a hunt rather than waiting for it to begin one.
  // The lights go out as the app runs on, for which RunUntil allows up to 30 s.
  ghost->SetState<game::PreHuntState>();
  ASSERT_TRUE(RunUntil(
      *app, [&] { return !lights->currentLightStatus(); }, 30))
      << "the hunt never put the lights out";
  // Up to half a minute of play has passed, so the player is put back to give both pictures the
  // same viewpoint.
  StandAt({10, 0, 2.0f});
  Texture dark = View(320, 180, "hall-hunt");
  double l = MeanLuma(lit, {0, 0, 320, 180}), d = MeanLuma(dark, {0, 0, 320, 180});
  // A ratio, so overall brightness may change: a lit mean of 45 needs a hunt mean below 25. The
  // next check sets a floor, since two nearly black pictures could pass this one.
  EXPECT_GT(l, 1.8 * d) << "lit " << l << ", in the hunt " << d;
  EXPECT_GT(l, 40) << "the lit hall is too dark to see";
}

TEST_F(ScreenshotTest, TheHandPrintShowsOnlyUnderTheUVLamp) {
  Go("ShadowVORN");
  StandAt({10, 0, 2.0f});
  game::PlayerBehaviour* player = LocalPlayer();
  game::ToolItem* lamp = nullptr;
  for (auto* t : app->FindObjectsOfType<game::ToolItem>())
    if (t->gameObject().name() == "UVLamp") lamp = t;
  ASSERT_NE(lamp, nullptr) << "the location lays out no UV lamp";
  auto* inventory = player->gameObject().GetComponentInChildren<game::Inventory>();
  ASSERT_NE(inventory, nullptr);
  ASSERT_TRUE(inventory->TryPickUp(lamp));
  app->RunFor(1.0);
  Light* uv = lamp->gameObject().GetComponentInChildren<Light>(true);
  ASSERT_NE(uv, nullptr) << "the UV lamp has no light";
  ASSERT_TRUE(uv->ultraviolet);

  // A hand print 1 m down the lamp's beam, facing the player.
  Camera* cam = Camera::main(*app);
  ASSERT_NE(cam, nullptr);
  GameObject* clue = app->Instantiate("Prefabs/UVClue");
  ASSERT_NE(clue, nullptr);
  // The picture of the print is the prefab's first child, or the prefab's own object when it has
  // no children.
  GameObject* print = clue->transform().childCount() ? &clue->transform().GetChild(0).gameObject() : clue;
  Vector3 at = uv->transform().position() + uv->transform().forward() * 1.0f;
  print->transform().SetPosition(at);
  // Taking over the camera's rotation turns the print square to the view, whatever way the lamp
  // points.
  print->transform().SetRotation(cam->transform().rotation());
  Vector3 onScreen = cam->WorldToViewportPoint(at);
  ASSERT_GT(onScreen.z, 0) << "the print is in front of the player";

  uv->gameObject().SetActive(true);
  // One step lets the game take in the switched light before the picture.
  app->Step();
  Texture on = View(400, 300, "uv-on");
  uv->gameObject().SetActive(false);
  app->Step();
  Texture off = View(400, 300, "uv-off");
  // Viewport y runs upwards and image rows run downwards, hence the flip: y = 0.25 gives row 225
  // of 300.
  int px = static_cast<int>(onScreen.x * 400), py = static_cast<int>((1 - onScreen.y) * 300);
  // Up to 80 x 80 pixels round the print, cut off at the picture's edges.
  Region middle{std::max(px - 40, 0), std::max(py - 40, 0), std::min(px + 40, 400), std::min(py + 40, 300)};
  int differing = 0;
  for (int y = middle.y0; y < middle.y1; ++y)
    for (int x = middle.x0; x < middle.x1; ++x) {
      Color32 a = on.GetPixel(x, y), b = off.GetPixel(x, y);
      // The three channel differences are added up: 20 in each makes exactly 60 and does not
      // count, 21 in each does.
      if (std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) > 60) ++differing;
    }
  EXPECT_GT(differing, 150) << "the print's pixels should change with the lamp on and off";
}

TEST_F(ScreenshotTest, TheGhostIsSeenExactlyWhenItsSkinIsShown) {
  Go("ShadowVORN");
  StandAt({10, 0, 2.0f});
  game::Ghost* ghost = app->FindObjectOfType<game::Ghost>();
  ASSERT_NE(ghost, nullptr);
  game::GhostView* view = ghost->ghostView.Get();
  ASSERT_NE(view, nullptr) << "the ghost's skin is set up";
  Camera* cam = Camera::main(*app);
  Vector3 ahead = cam->transform().position() + cam->transform().forward() * 2.5f;
  // The skin hangs on the ghost's walking body; stand it in the hall before the player.
  view->transform().SetPosition({ahead.x, 0, ahead.z});
  // Turned to face the player, who looks along +Z.
  view->transform().SetEulerAngles({0, 180, 0});
  auto shoot = [&](bool visible, const char* name) {
    // No app time passes between these pictures, so the ghost and the lights stay as they are and
    // only the skin's visibility differs.
    view->SetVisibility(visible);
    EXPECT_EQ(view->visibility(), visible);
    return View(320, 180, name);
  };
  Texture shown = shoot(true, "ghost-shown"), hidden = shoot(false, "ghost-hidden");
  int differing = 0;
  for (int y = 30; y < 150; ++y)
    for (int x = 110; x < 210; ++x) {
      Color32 a = shown.GetPixel(x, y), b = hidden.GetPixel(x, y);
      if (std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) > 30) ++differing;
    }
  // The window read is 100 x 120 = 12000 pixels, so the ghost must change more than an eighth of
  // it.
  EXPECT_GT(differing, 1500) << "the shown ghost stands in the middle of the view";
  Texture again = shoot(false, "ghost-hidden-again");
  // An exact match also shows that two renders of an unchanged scene agree, so the differences
  // counted above come from the skin.
  EXPECT_EQ(again.pixels(), hidden.pixels()) << "hidden, nothing of it is drawn";
}

TEST_F(ScreenshotTest, TheHudShowsThePhrasePanelsButtons) {
  Go("ShadowVORN");
  StandAt({10, 0, 2.0f});
  GameObject* switchObj = app->FindObject("PhraseSwitchButton");
  ASSERT_NE(switchObj, nullptr);
  ASSERT_TRUE(Tap(*app, switchObj->GetComponent<Button>()));
  // Time for the panel to open before it is photographed and its buttons are counted.
  app->RunFor(1.0);
  Texture hud = Screen("hud-phrases");
  int phraseButtons = 0;
  // TappableButtons leaves out covered buttons, so phrases hidden behind something else do not
  // count.
  for (Button* b : TappableButtons(*app))
    if (b->gameObject().GetComponent<game::PhraseButton>()) ++phraseButtons;
  EXPECT_GE(phraseButtons, 2) << "the open panel shows its phrases";
  ExpectButtonsDrawn(*app, hud, 3);
}

}  // namespace
}  // namespace sv::client
