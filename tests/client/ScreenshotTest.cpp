// Screenshots of the shipped game, drawn off-screen as a 1280 x 720 window would show them, reached the
// way a player reaches each view: the start screen, the character menu, the house's hall with the lights
// on and in a hunt, the UV lamp at a hand print, and the HUD's phrase panel.
#include <gtest/gtest.h>

#include <functional>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>

#include "ShotCheck.h"
#include "client/OffscreenRendering.h"
#include "client/Session.h"
#include "engine/App.h"
#include "engine/camera/Camera.h"
#include "engine/physics/Physics.h"
#include "engine/render/Light.h"
#include "engine/render/Material.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Renderer.h"
#include "game/Registration.h"
#include "game/ghost/GameDataCollector.h"
#include "game/ghost/Ghost.h"
#include "game/ghost/GhostSync.h"
#include "game/ghost/GhostView.h"
#include "game/ghost/PreHuntState.h"
#include "game/interactables/LeaveGame.h"
#include "game/interactables/LightManager.h"
#include "game/interactables/Room.h"
#include "game/journal/Gallery.h"
#include "game/journal/MissionResults.h"
#include "game/player/HudMessages.h"
#include "game/player/Inventory.h"
#include "game/player/MissionObjectives.h"
#include "game/player/PhraseContainer.h"
#include "game/player/PlayerBehaviour.h"
#include "game/player/PlayerUI.h"
#include "game/scene/WindowsManager.h"
#include "game/tools/PhotoCamera.h"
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
  void SetUp() override {
    AppConfig cfg;
    cfg.name = "desk";
    // The UI is laid out for a 1920 x 1080 screen and drawn scaled to the window, as on a desk.
    cfg.screenWidth = 1920;
    cfg.screenHeight = 1080;
    app = std::make_unique<App>(cfg);
    net::RegisterNetComponents(app->registry());
    game::RegisterGame(*app);
    ASSERT_TRUE(OffscreenRenderingAvailable());
    InstallOffscreenRendering(*app);
  }
  void TearDown() override {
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

// The photo camera's picture is drawn from its lens like any view: a real image of the hall, not a blank.
TEST_F(ScreenshotTest, ThePhotoCameraTakesARealPictureOfTheHouse) {
  Go("ShadowVORN");
  StandAt({10, 0, 2.0f});
  game::PlayerBehaviour* player = LocalPlayer();
  game::PhotoCamera* camera = app->FindObjectOfType<game::PhotoCamera>();
  ASSERT_NE(camera, nullptr) << "the location lays out no photo camera";
  auto* inventory = player->gameObject().GetComponentInChildren<game::Inventory>();
  ASSERT_NE(inventory, nullptr);
  ASSERT_TRUE(inventory->TryPickUp(camera));
  app->RunFor(1.0);
  size_t before = game::PhotoCamera::photos(*app).size();
  camera->Use();
  app->RunFor(0.5);
  auto& photos = game::PhotoCamera::photos(*app);
  ASSERT_EQ(photos.size(), before + 1);
  ASSERT_NE(photos.back().texture, nullptr);
  const Texture& photo = *photos.back().texture;
  EXPECT_EQ(photo.width(), 800);
  EXPECT_EQ(photo.height(), 600);
  Keep(photo, "photo");
  // Many colours and a spread of brightness: walls, floor, doors and light, not one flat fill.
  std::set<uint32_t> colours;
  double sum = 0, sumSq = 0;
  int n = 0;
  for (int y = 0; y < photo.height(); y += 4)
    for (int x = 0; x < photo.width(); x += 4) {
      Color32 c = photo.GetPixel(x, y);
      colours.insert((uint32_t{c.r} << 16) | (uint32_t{c.g} << 8) | c.b);
      double l = 0.299 * c.r + 0.587 * c.g + 0.114 * c.b;
      sum += l;
      sumSq += l * l;
      ++n;
    }
  double mean = sum / n, spread = std::sqrt(std::max(0.0, sumSq / n - mean * mean));
  EXPECT_GT(colours.size(), 50u);
  EXPECT_GT(spread, 8.0) << "a photo of one flat shade";
  EXPECT_GT(mean, 10.0) << "a black photo";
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

// The crosshair and the prompt under it read on a white wall as on a black one: each shows both light
// and dark pixels, the dot's white and its dark rim, the letters and their outline.
TEST_F(ScreenshotTest, TheCrosshairAndThePromptReadOnWhiteAndOnBlack) {
  Go("ShadowVORN");
  StandAt({10, 0, 2.0f});
  game::PlayerBehaviour* player = LocalPlayer();
  ASSERT_NE(player, nullptr);
  game::PlayerUI* ui = player->playerUI();
  ASSERT_NE(ui, nullptr);
  Camera* cam = Camera::main(*app);
  ASSERT_NE(cam, nullptr);
  // A wall 1 m ahead, filling the view, that glows in its own colour whatever the light.
  GameObject& wall = app->CreateObject("TestWall");
  Transform& eye = cam->transform();
  wall.transform().SetPosition(eye.position() + eye.forward() * 1.0f);
  wall.transform().SetRotation(eye.rotation());
  wall.transform().SetLocalScale({6, 6, 0.05f});
  auto material = std::make_shared<Material>();
  auto& renderer = wall.AddComponent<MeshRenderer>();
  auto shoot = [&](Color c, const char* name) {
    material->color = c;
    material->emissionColor = c;
    material->keywords = {"_EMISSION"};
    renderer.material = Asset<Material>(material);
    app->Step();
    ui->objectNameText->text = ui->Prompt("Open door");
    return Screen(name);
  };
  for (auto [colour, name] :
       {std::pair{Color::White(), "hud-white-wall"}, std::pair{Color::Black(), "hud-black-wall"}}) {
    SCOPED_TRACE(name);
    Texture shot = shoot(colour, name);
    ASSERT_TRUE(ui->cursor->activeInHierarchy()) << "the crosshair shows with nothing to act on";
    auto count = [&](Region g, bool bright) {
      int n = 0;
      for (double l : Lumas(shot, g)) n += bright ? l > 200 : l < 50;
      return n;
    };
    Region crosshair = ToImage(*app, shot, ui->cursor->GetComponent<RectTransform>()->ScreenRect());
    EXPECT_GT(count(crosshair, true), 8);
    EXPECT_GT(count(crosshair, false), 8);
    Region prompt =
        ToImage(*app, shot, ui->objectNameText->gameObject().GetComponent<RectTransform>()->ScreenRect());
    EXPECT_GT(count(prompt, true), 60) << "the prompt's letters";
    EXPECT_GT(count(prompt, false), 60) << "and their outline";
  }
}

// The flashlight's hotspot on a wall 1 m ahead keeps the wall's pattern: light past what the surface
// reflects rolls off instead of clipping every channel to white.
TEST_F(ScreenshotTest, TheFlashlightsHotspotOnAWallAtOneMetreIsNotBlownOut) {
  Go("ShadowVORN");
  StandAt({10, 0, 2.0f});
  Camera* cam = Camera::main(*app);
  ASSERT_NE(cam, nullptr);
  RaycastHit hit;
  ASSERT_TRUE(Physics::Raycast(*app, Ray{cam->transform().position(), cam->transform().forward()}, hit, 40))
      << "a wall ahead down the hall";
  StandAt({10, 0, 2.0f + hit.distance - 1.0f});
  game::PlayerBehaviour* player = LocalPlayer();
  ASSERT_NE(player, nullptr);
  ASSERT_TRUE(player->flashLight && player->flashLight->activeSelf()) << "the flashlight starts on";
  Texture view = View(320, 180, "flashlight-wall");
  Region middle{120, 50, 200, 130};
  int white = 0, n = 0;
  for (int y = middle.y0; y < middle.y1; ++y)
    for (int x = middle.x0; x < middle.x1; ++x, ++n) {
      Color32 c = view.GetPixel(x, y);
      white += std::max({c.r, c.g, c.b}) > 245;  // a channel at its end: no colour left
    }
  EXPECT_LT(white, n / 20) << "the hotspot is blown out";
  EXPECT_GT(MeanLuma(view, middle), 90) << "but it is lit";
}

// Each tool is held in the lower right of the view, whole and at its size, with what it shows in use: the
// EMF reader's lights, the thermometer's number, the camera's count. The eight views also make one sheet.
TEST_F(ScreenshotTest, EachHeldToolIsSeenInTheHandWithWhatItShows) {
  Go("ShadowVORN");
  StandAt({10, 0, 2.0f});
  game::PlayerBehaviour* player = LocalPlayer();
  auto* inventory = player->gameObject().GetComponentInChildren<game::Inventory>();
  ASSERT_NE(inventory, nullptr);
  Camera* cam = Camera::main(*app);
  ASSERT_NE(cam, nullptr);
  Texture empty = Screen("held-nothing");
  // Pixels of `shot` unlike the empty-handed view within a region.
  auto changed = [&](const Texture& shot, Region g) {
    int n = 0;
    for (int y = g.y0; y < g.y1; ++y)
      for (int x = g.x0; x < g.x1; ++x) {
        Color32 a = shot.GetPixel(x, y), b = empty.GetPixel(x, y);
        if (std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) > 40) ++n;
      }
    return n;
  };
  // Where a part of the held tool lands on the shot, as a small square around it.
  auto around = [&](const GameObject& o, int half) {
    Vector3 v = cam->WorldToViewportPoint(o.transform().position());
    int x = static_cast<int>(v.x * kWidth), y = static_cast<int>((1 - v.y) * kHeight);
    return Region{std::max(x - half, 0), std::max(y - half, 0), std::min(x + half, kWidth),
                  std::min(y + half, kHeight)};
  };
  auto lit = [](const Texture& shot, Region g) {  // the EMF reader's glowing lights, in any of their colours
    int n = 0;
    for (int y = g.y0; y < g.y1; ++y)
      for (int x = g.x0; x < g.x1; ++x) {
        Color32 c = shot.GetPixel(x, y);
        if (std::max({c.r, c.g}) > 200 && c.b < 120) ++n;
      }
    return n;
  };
  const Region lowerRight{kWidth / 2, kHeight / 2, kWidth, kHeight}, upperLeft{0, 0, kWidth / 2, kHeight / 2};
  const char* names[] = {"EMFReader", "Termometr",   "UVLamp",  "Radio",
                         "Note",      "PhotoCamera", "Incense", "Sedative"};
  Texture sheet(kWidth, kHeight / 2);
  int index = 0;
  for (const char* name : names) {
    SCOPED_TRACE(name);
    game::ToolItem* tool = nullptr;
    for (auto* t : app->FindObjectsOfType<game::ToolItem>())
      if (t->gameObject().name() == name) tool = t;
    ASSERT_NE(tool, nullptr) << "the location lays out no " << name;
    ASSERT_TRUE(inventory->TryPickUp(tool));
    app->RunFor(1.2);
    ASSERT_EQ(inventory->currentTool(), tool);
    // Taking the camera opens its tuning window: closed as a player closes it, to see the hand.
    for (Button* button : TappableButtons(*app))
      if (auto* label = button->gameObject().GetComponentInChildren<Text>(); label && label->text == "X") {
        ASSERT_TRUE(Tap(*app, button));
        app->RunFor(0.5);
        break;
      }
    Texture off = Screen(std::string("held-") + name + "-off");
    int shown = changed(off, lowerRight);
    int quarter = (kWidth / 2) * (kHeight / 2);
    EXPECT_GT(shown, quarter / 50) << "the held tool is not seen in the lower right";
    EXPECT_LT(shown, quarter * 3 / 4) << "the held tool fills the view";
    EXPECT_LT(changed(off, upperLeft), quarter / 100) << "the held tool reaches across the view";
    if (std::string(name) != "Note" && std::string(name) != "Sedative") tool->Use();
    app->RunFor(0.1);
    Texture on = Screen(std::string("held-") + name);
    if (std::string(name) == "EMFReader") {
      GameObject* first = app->FindObject("Light1");
      ASSERT_NE(first, nullptr);
      EXPECT_EQ(lit(off, around(*first, 8)), 0) << "a light is lit while the reader is off";
      EXPECT_GT(lit(on, around(*first, 8)), 6) << "the first light is not lit once switched on";
    } else if (std::string(name) == "Termometr") {
      GameObject* reading = app->FindObject("Reading");
      ASSERT_NE(reading, nullptr);
      EXPECT_FALSE(reading->GetComponent<Text>()->text.empty());
      EXPECT_GT(InkPixels(on, around(*reading, 18)), 12) << "the reading is not drawn on the screen";
    } else if (std::string(name) == "PhotoCamera") {
      // The back shows the photo just taken where it showed a blank screen: counted over the whole screen,
      // since the photo's middle (a lit wall) may be as pale as the blank.
      // The camera's own back, not the first "Back" of the scene (the truck has a wall of that name).
      std::function<GameObject*(const Transform&)> findBack = [&](const Transform& t) -> GameObject* {
        if (t.gameObject().name() == "Back") return &t.gameObject();
        for (size_t i = 0; i < t.childCount(); ++i)
          if (GameObject* found = findBack(t.GetChild(i))) return found;
        return nullptr;
      };
      GameObject* back = findBack(tool->transform());
      ASSERT_NE(back, nullptr);
      Region screen = around(*back, 40);
      int differing = 0;
      for (int y = screen.y0; y < screen.y1; ++y)
        for (int x = screen.x0; x < screen.x1; ++x) {
          Color32 a = on.GetPixel(x, y), b = off.GetPixel(x, y);
          if (std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) > 60) ++differing;
        }
      EXPECT_GT(differing, 200) << "the photo is not shown on the camera's back";
    }
    // The sheet: the lower right of each view, half size, four to a row.
    int ox = (index % 4) * (kWidth / 4), oy = (index / 4) * (kHeight / 4);
    for (int y = 0; y < kHeight / 4; ++y)
      for (int x = 0; x < kWidth / 4; ++x)
        sheet.SetPixel(ox + x, oy + y, on.GetPixel(kWidth / 2 + 2 * x, kHeight / 2 + 2 * y));
    ++index;
    if (std::string(name) != "PhotoCamera" && std::string(name) != "Note" && std::string(name) != "Sedative")
      tool->Use();  // off again before it leaves the hand
    ASSERT_TRUE(inventory->TryDrop());
    app->RunFor(0.5);
    StandAt({10, 0, 2.0f});
  }
  Keep(sheet, "held-tools");
}

// The player's own death, after the scare: the death screen says who died and how, over the dim view.
TEST_F(ScreenshotTest, TheDeathScreenSaysWhoDiedAndHow) {
  Go("ShadowVORN");
  StandAt({10, 0, 2.0f});
  game::PlayerBehaviour* player = LocalPlayer();
  ASSERT_NE(player, nullptr);
  game::HudMessages* messages = game::HudMessages::OfLocalPlayer(*app);
  ASSERT_NE(messages, nullptr);
  player->isDead = true;
  player->LocalDeath();
  ASSERT_TRUE(RunUntil(
      *app, [&] { return messages->deathScreen->activeInHierarchy(); }, 30))
      << "the death screen follows the scare";
  app->RunFor(0.2);
  Texture shot = Screen("death-screen");
  EXPECT_EQ(messages->deathText->text.rfind("You were caught by the ghost in the hall.", 0), 0u)
      << messages->deathText->text;
  Region text =
      ToImage(*app, shot, messages->deathText->gameObject().GetComponent<RectTransform>()->ScreenRect());
  EXPECT_GT(InkPixels(shot, text), 200) << "the words are drawn";
}

// The end of a mission as a player meets it: the gallery's empty frames, then the results saying how it
// ended.
TEST_F(ScreenshotTest, TheGalleryAndTheResultsSayWhatHappened) {
  Go("ShadowVORN");
  StandAt({10, 0, 2.0f});
  game::PhotoCamera::photos(*app).clear();
  auto* sync = app->FindObjectOfType<game::GhostSync>();
  ASSERT_NE(sync, nullptr);
  sync->EndGame();
  ASSERT_TRUE(RunUntil(
      *app, [&] { return app->FindObjectOfType<game::Gallery>() != nullptr; }, 10));
  app->RunFor(0.2);
  auto* gallery = app->FindObjectOfType<game::Gallery>();
  Texture frames = Screen("gallery");
  ASSERT_EQ(gallery->frames.size(), 4u);
  for (game::PhotoFrame* f : gallery->frames) {
    Region r = ToImage(*app, frames, f->gameObject().GetComponent<RectTransform>()->ScreenRect());
    EXPECT_LT(MeanLuma(frames, r), 120) << "an empty frame is no white slab";
    EXPECT_GT(InkPixels(frames, r), 100) << "and says there is no photo";
  }
  Button* next = nullptr;
  for (Button* b : gallery->gameObject().GetComponentsInChildren<Button>())
    if (b->gameObject().name() == "CloseButton") next = b;
  ASSERT_TRUE(Tap(*app, next));
  ASSERT_TRUE(RunUntil(
      *app, [&] { return app->FindObjectOfType<game::MissionResults>() != nullptr; }, 5));
  app->RunFor(0.2);
  auto* results = app->FindObjectOfType<game::MissionResults>();
  Texture shot = Screen("results");
  EXPECT_EQ(results->endingText->text, "You drove away with the ghost still in the house");
  Region ending =
      ToImage(*app, shot, results->endingText->gameObject().GetComponent<RectTransform>()->ScreenRect());
  EXPECT_GT(InkPixels(shot, ending), 200);
  EXPECT_FALSE(results->unlockText->text.empty());
}

// The journal reads as a notebook (light paper with dark typed lines, not a dark panel) and the camera's
// tuning as a scope: a dark screen with the bright trace over its rules.
TEST_F(ScreenshotTest, TheJournalIsANotebookAndTheTuningAScope) {
  Go("ShadowVORN");
  StandAt({10, 0, 2.0f});
  auto* windows = app->FindObjectOfType<game::WindowsManager>();
  ASSERT_NE(windows, nullptr);
  auto region = [&](const Texture& shot, const std::string& name) {
    GameObject* o = app->FindObject(name);
    if (o && o->GetComponent<RectTransform>())
      return ToImage(*app, shot, o->GetComponent<RectTransform>()->ScreenRect());
    ADD_FAILURE() << "nothing named " << name << " is shown";
    return Region{0, 0, 1, 1};
  };
  ASSERT_NE(windows->Open("Dashboard"), nullptr);
  app->RunFor(0.2);
  Texture journal = Screen("journal");
  EXPECT_GT(MeanLuma(journal, region(journal, "TasksPage")), 150) << "the paper is light";
  EXPECT_GT(InkPixels(journal, region(journal, "EvidenceTitle")), 40) << "and its titles are typed on it";

  ASSERT_NE(windows->Open("CameraConfig"), nullptr);
  app->RunFor(0.2);
  Texture tuning = Screen("camera-tuning");
  Region screen = region(tuning, "Screen");
  EXPECT_LT(MeanLuma(tuning, screen), 70) << "the scope's screen is dark";
  EXPECT_GT(InkPixels(tuning, region(tuning, "Wave")), 300) << "with the trace bright across it";
}

// A wall closer than the hand does not swallow the held tool: the hand is drawn over the view.
TEST_F(ScreenshotTest, AHeldToolShowsWholeWithAWallJustAhead) {
  Go("ShadowVORN");
  StandAt({10, 0, 2.0f});
  game::PlayerBehaviour* player = LocalPlayer();
  auto* inventory = player->gameObject().GetComponentInChildren<game::Inventory>();
  ASSERT_NE(inventory, nullptr);
  Camera* cam = Camera::main(*app);
  ASSERT_NE(cam, nullptr);
  GameObject& wall = app->CreateObject("TestWall");
  Transform& eye = cam->transform();
  wall.transform().SetPosition(eye.position() + eye.forward() * 0.15f);
  wall.transform().SetRotation(eye.rotation());
  wall.transform().SetLocalScale({3, 3, 0.01f});
  auto material = std::make_shared<Material>();
  material->color = material->emissionColor = {0.2f, 0.4f, 0.9f, 1};
  material->keywords = {"_EMISSION"};
  wall.AddComponent<MeshRenderer>().material = Asset<Material>(material);
  app->Step();
  Texture empty = View(320, 180, "wall-ahead-empty-hand");
  game::ToolItem* radio = nullptr;
  for (auto* t : app->FindObjectsOfType<game::ToolItem>())
    if (t->gameObject().name() == "Radio") radio = t;
  ASSERT_NE(radio, nullptr);
  ASSERT_TRUE(inventory->TryPickUp(radio));
  app->RunFor(1.2);
  Texture held = View(320, 180, "wall-ahead-radio");
  int differing = 0;
  for (int y = 90; y < 180; ++y)
    for (int x = 160; x < 320; ++x) {
      Color32 a = held.GetPixel(x, y), b = empty.GetPixel(x, y);
      if (std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) > 60) ++differing;
    }
  EXPECT_GT(differing, 800) << "the radio is hidden behind the wall";
}

// The first mission's objectives in the HUD's corner, ticked off one by one as the player gets there,
// and gone with the "Hints" setting off.
TEST_F(ScreenshotTest, TheObjectivesAreTickedOffAsThePlayerGetsThere) {
  Go("ShadowVORN");
  game::PlayerBehaviour* player = LocalPlayer();
  ASSERT_NE(player, nullptr);
  auto* objectives = player->playerUI()->gameObject().GetComponent<game::MissionObjectives>();
  ASSERT_NE(objectives, nullptr);
  Text& list = *objectives->objectivesText;
  using S = game::MissionObjectives;
  auto ticked = [&] {
    std::vector<bool> out;
    for (int i = 0; i < S::kStepCount; ++i) out.push_back(objectives->done(static_cast<S::Step>(i)));
    return out;
  };
  ASSERT_TRUE(list.gameObject().activeInHierarchy()) << "hints are on at first";
  EXPECT_EQ(list.text.find("[  ] Open the truck at its panel"), list.text.find('\n') + 1) << list.text;
  EXPECT_EQ(ticked(), std::vector<bool>(6, false));

  auto* truck = app->FindObjectOfType<game::LeaveGame>();
  ASSERT_NE(truck, nullptr);
  truck->Action(false);
  app->RunFor(0.1);
  EXPECT_NE(list.text.find("[x] Open the truck at its panel"), std::string::npos) << list.text;
  StandAt({10, 0, 2.0f});
  game::ToolItem* emf = nullptr;
  for (auto* t : app->FindObjectsOfType<game::ToolItem>())
    if (t->gameObject().name() == "EMFReader") emf = t;
  ASSERT_NE(emf, nullptr);
  ASSERT_TRUE(player->inventory->TryPickUp(emf));
  app->RunFor(0.5);
  auto* ghost = app->FindObjectOfType<game::Ghost>(true);
  ASSERT_TRUE(ghost && ghost->startRoom) << "the mission's ghost has its room";
  Vector3 middle = ghost->startRoom->transform().position() + ghost->startRoom->bounds.center;
  player->transform().SetPosition({middle.x, 0.05f, middle.z});
  app->RunFor(0.2);
  app->FindObjectOfType<game::GameDataCollector>()->Collect(game::EvidenceType::EMFReader);
  app->RunFor(0.2);
  EXPECT_EQ(ticked(), (std::vector<bool>{true, true, true, false, true, false}));
  Screen("hud-objectives");

  game::MissionObjectives::SetHints(*app, false);
  app->Step();
  EXPECT_FALSE(list.gameObject().activeInHierarchy());
}

}  // namespace
}  // namespace sv::client
