// The real front end driven through SDL events, as a person at the desk drives it, under SDL's off-screen
// video driver: the first run's character menu, typing a name, saving, single play, turning round in the
// truck, opening its door and the house's with F, and walking in with W held.
#include <SDL.h>
// Builds with AddressSanitizer (gcc says so by a macro, clang by a feature) have a leak check to pause.
#if defined(__SANITIZE_ADDRESS__)
#define SV_HAS_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SV_HAS_LEAK_CHECK 1
#endif
#endif
#ifdef SV_HAS_LEAK_CHECK
#include <sanitizer/lsan_interface.h>
#endif
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>

#include "ShotCheck.h"
#include "client/GameWindow.h"
#include "client/OffscreenRendering.h"
#include "client/Session.h"
#include "client/WindowPictures.h"
#include "engine/App.h"
#include "engine/KeyValueStore.h"
#include "engine/camera/Camera.h"
#include "engine/image/Texture.h"
#include "engine/physics/Collider.h"
#include "engine/render/GraphicsSettings.h"
#include "engine/render/Renderer.h"
#include "engine/ui/UI.h"
#include "game/Registration.h"
#include "game/composition/LocationIniter.h"
#include "game/composition/StartScreenIniter.h"
#include "game/interactables/Door.h"
#include "game/journal/SettingsWindow.h"
#include "game/persistence/SaveManager.h"
#include "game/player/Inventory.h"
#include "game/player/PlayerBehaviour.h"
#include "game/player/PlayerController.h"
#include "game/tools/ToolItem.h"
#include "net/Registration.h"

namespace sv::client {
namespace {

// Allocations made while one lives are not reported as leaks (in builds with a leak check).
struct LeakCheckPause {
#ifdef SV_HAS_LEAK_CHECK
  LeakCheckPause() {
    __lsan_disable();
  }
  ~LeakCheckPause() {
    __lsan_enable();
  }
#endif
};

class FrontEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The window's drivers (loaded, and some unloaded again, by SDL and Mesa) keep allocations of their
    // own that a leak check cannot name once they are unmapped. The game's own code is leak-checked by
    // the game's tests; this one checks the front end's flow.
    pause_ = std::make_unique<LeakCheckPause>();
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    AppConfig cfg;
    cfg.name = "desk";
    app = std::make_unique<App>(cfg);
    net::RegisterNetComponents(app->registry());
    game::RegisterGame(*app);
    window = std::make_unique<GameWindow>(*app);
    std::string error;
    // Small, so that software drawing keeps the walk quick; the size plays no part in the flow.
    ASSERT_TRUE(window->Open({.width = 640, .height = 360}, error)) << error;
  }
  void TearDown() override {
    if (HasFailure())
      for (auto& e : app->log().Entries())
        if (e.level != LogLevel::Info) std::printf("log: %s\n", e.text.c_str());
    window.reset();
    app.reset();
    pause_.reset();
  }
  std::unique_ptr<LeakCheckPause> pause_;

  // One displayed frame at 60 Hz (or `seconds` after the last): the SDL events waiting, then the App.
  void Frame(double seconds = 1.0 / 60) {
    ASSERT_TRUE(window->PumpEvents());
    window->Frame(seconds);
  }
  bool FramesUntil(const std::function<bool()>& done, double seconds) {
    for (int i = 0; i < static_cast<int>(seconds * 60); ++i) {
      if (done()) return true;
      Frame();
    }
    return done();
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) Frame();
  }

  // Window pixels of a point in the App's screen (origin bottom left, 1080 high).
  SDL_Point ToWindow(Vector2 p) {
    int w = 0, h = 0;
    SDL_GetWindowSize(window->window(), &w, &h);
    return {static_cast<int>(p.x / static_cast<float>(app->screenWidth()) * static_cast<float>(w)),
            static_cast<int>((1 - p.y / static_cast<float>(app->screenHeight())) * static_cast<float>(h))};
  }
  void Push(SDL_Event e) { SDL_PushEvent(&e); }
  void Click(const GameObject* target) {
    ASSERT_NE(target, nullptr);
    auto* rt = target->GetComponent<RectTransform>();
    ASSERT_NE(rt, nullptr);
    SDL_Point at = ToWindow(rt->ScreenRect().center());
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = at.x;
    e.button.y = at.y;
    Push(e);
    Frame();
    e.type = SDL_MOUSEBUTTONUP;
    Push(e);
    Frame();
  }
  void Type(const char* text) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    SDL_strlcpy(e.text.text, text, sizeof e.text.text);
    Push(e);
    Frame();
  }
  void Key(SDL_Keycode key, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.keysym.sym = key;
    Push(e);
  }
  void Tap(SDL_Keycode key) {
    Key(key, true);
    Frame();
    Key(key, false);
    Frame();
  }
  bool Tappable(const char* name) {
    GameObject* o = app->FindObject(name);
    auto* rt = o ? o->GetComponent<RectTransform>() : nullptr;
    return rt && HitTest(*app, rt->ScreenRect().center()) == o->GetComponent<Selectable>();
  }

  game::PlayerBehaviour* Player() {
    for (auto* p : app->FindObjectsOfType<game::PlayerBehaviour>())
      if (p->isLocal()) return p;
    return nullptr;
  }
  GameObject* Head() {
    auto* c = Player() ? Player()->GetComponent<game::PlayerController>() : nullptr;
    return c ? c->head.Get() : nullptr;
  }
  static float Wrap(float a) {
    a = std::fmod(a + 540.f, 360.f) - 180.f;
    return a;
  }
  // Moves the mouse, a little each frame, until the view faces `yaw` and `pitch` (degrees), as a player
  // turns while watching the screen.
  void LookTowards(float yaw, float pitch) {
    game::PlayerBehaviour* p = Player();
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(window->cursorCaptured()) << "playing captures the cursor";
    GameObject* head = Head();
    ASSERT_NE(head, nullptr);
    bool done = FramesUntil(
        [&] {
          float dy = Wrap(yaw - p->transform().eulerAngles().y);
          float dp = Wrap(pitch - head->transform().localEulerAngles().x);
          if (std::abs(dy) < 0.7f && std::abs(dp) < 0.7f) return true;
          SDL_Event e{};
          e.type = SDL_MOUSEMOTION;
          e.motion.xrel = static_cast<int>(std::clamp(dy * 4, -120.f, 120.f));
          e.motion.yrel = static_cast<int>(std::clamp(dp * 4, -120.f, 120.f));
          if (e.motion.xrel == 0 && std::abs(dy) >= 0.7f) e.motion.xrel = dy > 0 ? 1 : -1;
          if (e.motion.yrel == 0 && std::abs(dp) >= 0.7f) e.motion.yrel = dp > 0 ? 1 : -1;
          Push(e);
          return false;
        },
        20);
    ASSERT_TRUE(done) << "the view did not turn to " << yaw << ", " << pitch;
    Frames(20);  // the view settles on its target
  }
  // Holds a key (W unless told) until `reached`, or fails after `seconds`.
  void WalkUntil(const std::function<bool()>& reached, double seconds, SDL_Keycode key = SDLK_w) {
    Key(key, true);
    bool ok = FramesUntil(reached, seconds);
    Key(key, false);
    Frames(5);
    Vector3 at = Player()->transform().position();
    ASSERT_TRUE(ok) << "walking stopped at " << at.x << ", " << at.z;
  }

  // Single play from a fresh start, in the window, until the local player stands in the truck.
  void EnterMission() {
    std::string error;
    ASSERT_TRUE(GoToScene(*app, "ShadowVORN", error)) << error;
    ASSERT_TRUE(FramesUntil([&] { return Player() && window->cursorCaptured(); }, 10));
    Frames(5);
  }
  void MoveMouse(int xrel, int yrel) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.xrel = xrel;
    e.motion.yrel = yrel;
    Push(e);
  }
  void MouseButton(bool down, Vector2 at = {}) {
    SDL_Point p = ToWindow(at);
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = p.x;
    e.button.y = p.y;
    Push(e);
  }
  // Turns the view onto the middle of the object's collider, as a player aims the crosshair.
  void AimAt(const GameObject& o) {
    auto* c = o.GetComponentInChildren<Collider>();
    ASSERT_NE(c, nullptr) << o.name();
    Vector3 d = c->bounds().center - Head()->transform().position();
    constexpr float kDeg = 57.29578f;
    LookTowards(std::atan2(d.x, d.z) * kDeg, -std::atan2(d.y, std::sqrt(d.x * d.x + d.z * d.z)) * kDeg);
  }
  float Yaw() { return Player()->transform().eulerAngles().y; }
  float Pitch() { return Wrap(Head()->transform().localEulerAngles().x); }

  std::unique_ptr<App> app;
  std::unique_ptr<GameWindow> window;
};

// A display at 144 Hz or at 30 Hz plays two seconds of game in two seconds of frames, each frame drawn:
// the fast one runs frames with no step at all, the slow one two steps a frame.
class FrontEndRates : public FrontEndTest, public ::testing::WithParamInterface<int> {};

TEST_P(FrontEndRates, GameTimeFollowsTheWallClock) {
  const int hz = GetParam();
  StartGame(*app);
  Frames(3);
  double start = app->time().time, realStart = app->time().realtimeSinceStartup;
  int64_t drawn = window->framesDrawn();
  int stepless = 0;
  for (int i = 0; i < 2 * hz; ++i) {
    int64_t before = app->time().frameCount;
    Frame(1.0 / hz);
    stepless += app->time().frameCount == before;
  }
  EXPECT_NEAR(app->time().time - start, 2.0, 1.0 / 60 + 1e-6);
  EXPECT_NEAR(app->time().realtimeSinceStartup - realStart, 2.0, 1.0 / 60 + 1e-6);
  EXPECT_EQ(window->framesDrawn() - drawn, 2 * hz) << "every frame is presented";
  if (hz > 60) {
    EXPECT_GT(stepless, 0);
  } else {
    EXPECT_EQ(stepless, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Displays, FrontEndRates, ::testing::Values(144, 30),
                         [](const auto& info) { return "Hz" + std::to_string(info.param); });

// The mouse turns the view by its raw motion, at once and whole: equal motion left and right turns equal
// angles, 2,000 counts are a full circle at the default sensitivity, motion that arrives in many events
// within one frame is all taken, and a sensitivity set in the settings window holds from its next motion.
TEST_F(FrontEndTest, MouseLookTurnsByItsMotionAtOnce) {
  EnterMission();
  float yaw = Yaw();
  for (int i = 0; i < 5; ++i) MoveMouse(-100, 0);
  Frame();
  EXPECT_NEAR(Wrap(Yaw() - yaw), -90, 0.01) << "500 counts left are a quarter turn, in the same frame";
  for (int i = 0; i < 5; ++i) {
    MoveMouse(100, 0);
    Frame();
  }
  EXPECT_NEAR(Wrap(Yaw() - yaw), 0, 0.01) << "500 counts right turn back exactly";
  for (int i = 0; i < 20; ++i) {
    MoveMouse(100, 0);
    Frame(1.0 / 144);  // frames with no step keep their motion for the next
  }
  Frames(2);
  EXPECT_NEAR(Wrap(Yaw() - yaw), 0, 0.01) << "2,000 counts are a full circle";

  float pitch = Pitch();
  MoveMouse(0, 50);
  Frame();
  EXPECT_NEAR(Pitch() - pitch, 9, 0.01) << "the mouse moved toward the player looks down";
  MoveMouse(0, -50);
  Frame();
  EXPECT_NEAR(Pitch(), pitch, 0.01);

  // The settings' slider at its top (10) doubles the turn, from the next motion on.
  Tap(SDLK_ESCAPE);
  Frames(3);
  auto* settings = app->FindObjectOfType<game::SettingsWindow>();
  ASSERT_NE(settings, nullptr);
  Slider* slider = settings->sensitivitySlider.Get();
  ASSERT_NE(slider, nullptr);
  Rect r = slider->gameObject().GetComponent<RectTransform>()->ScreenRect();
  MouseButton(true, {r.x + r.width - 1, r.y + r.height / 2});
  Frame();
  MouseButton(false, {r.x + r.width - 1, r.y + r.height / 2});
  Frame();
  EXPECT_EQ(app->store().GetInt("Sensitivity", 0), 10);
  Transform* close = settings->transform().Find("Panel/CloseButton");
  Click(close ? &close->gameObject() : nullptr);
  ASSERT_TRUE(FramesUntil([&] { return window->cursorCaptured(); }, 2));
  yaw = Yaw();
  MoveMouse(250, 0);
  Frame();
  EXPECT_NEAR(Wrap(Yaw() - yaw), 90, 0.01);
}

TEST_F(FrontEndTest, FromTheCharacterMenuIntoTheHouse) {
  StartGame(*app);
  ASSERT_TRUE(
      FramesUntil([&] { return app->scene().name() == "CharacterMenu" && Tappable("SaveButton"); }, 10))
      << "a first run opens the character menu";
  EXPECT_GT(window->framesDrawn(), 0);

  Click(app->FindObject("NameField"));
  Type("Mi");
  Type("ra");
  Click(app->FindObject("SaveButton"));
  game::SaveManager save(*app);
  ASSERT_TRUE(save.playerDataExists());
  EXPECT_EQ(save.GetPlayerData().nickName, "Mira");

  ASSERT_TRUE(FramesUntil([&] { return app->scene().name() == "StartScreen"; }, 5));
  Frames(5);  // the loading panel comes up over the buttons, and a player waits for it to go
  ASSERT_TRUE(FramesUntil([&] { return Tappable("SinglePlayButton"); }, 15));
  Click(app->FindObject("SinglePlayButton"));
  ASSERT_TRUE(FramesUntil(
      [&] {
        auto* l = app->FindObjectOfType<game::LocationIniter>();
        return app->scene().name() == "ShadowVORN" && l && l->setupFinished();
      },
      30))
      << "single play did not set the location up; the scene is " << app->scene().name();
  Frames(30);
  ASSERT_NE(Player(), nullptr);

  // Open the truck: its panel is on the east wall ahead and to the right, a little below the eyes.
  GameObject* truckDoor = app->FindObject("TruckDoor");
  ASSERT_NE(truckDoor, nullptr);
  float shut = truckDoor->transform().position().x;
  LookTowards(78, 9);
  Tap(SDLK_f);
  ASSERT_TRUE(FramesUntil([&] { return std::abs(truckDoor->transform().position().x - shut) > 1; }, 5))
      << "F at the truck's panel slides its door open";
  // Out of the truck, up to the house's front door, and open it.
  game::Door* front = nullptr;
  for (auto* d : app->FindObjectsOfType<game::Door>())
    if (d->isMain) front = d;
  ASSERT_NE(front, nullptr);
  ASSERT_FALSE(front->isOpened);
  LookTowards(0, 0);
  // Step sideways (D) to the middle of the truck's doorway, then straight out with W.
  WalkUntil([&] { return Player()->transform().position().x > 9.9f; }, 5, SDLK_d);
  WalkUntil([&] { return Player()->transform().position().z > -1.6f; }, 20);
  Tap(SDLK_f);
  ASSERT_TRUE(FramesUntil([&] { return front->isOpened; }, 2)) << "F on the shut front door opens it";
  Frames(60);
  WalkUntil([&] { return Player()->transform().position().z > 1.2f; }, 10);
  Vector3 in = Player()->transform().position();
  EXPECT_GT(in.x, 8);
  EXPECT_LT(in.x, 12);  // in the hall

  // Turn to the open door's leaf and shut it.
  GameObject* leaf =
      front->gameObject().transform().childCount() ? &front->transform().GetChild(0).gameObject() : nullptr;
  ASSERT_NE(leaf, nullptr);
  Vector3 eye = Head()->transform().position(), d = leaf->transform().position() - eye;
  constexpr float kDeg = 57.29578f;
  LookTowards(std::atan2(d.x, d.z) * kDeg, -std::atan2(d.y, std::sqrt(d.x * d.x + d.z * d.z)) * kDeg);
  Tap(SDLK_f);
  EXPECT_TRUE(FramesUntil([&] { return !front->isOpened; }, 2)) << "F on the open door shuts it";

  // A finger dragged on the right half of a touch screen turns the view as the mouse does.
  float yaw = Player()->transform().eulerAngles().y;
  SDL_Event f{};
  f.type = SDL_FINGERDOWN;
  f.tfinger.fingerId = 7;
  f.tfinger.x = 0.75f;
  f.tfinger.y = 0.5f;
  Push(f);
  Frame();
  f.type = SDL_FINGERMOTION;
  for (int i = 0; i < 20; ++i) {
    f.tfinger.x = 0.75f + 0.01f * static_cast<float>(i);
    Push(f);
    Frame();
  }
  f.type = SDL_FINGERUP;
  Push(f);
  Frames(10);
  EXPECT_GT(std::abs(Wrap(Player()->transform().eulerAngles().y - yaw)), 5) << "the drag turned the player";

  // Tab frees the cursor to click the HUD, and captures it again.
  ASSERT_TRUE(window->cursorCaptured());
  Tap(SDLK_TAB);
  EXPECT_FALSE(window->cursorCaptured());
  Tap(SDLK_TAB);
  EXPECT_TRUE(window->cursorCaptured());

  // Escape opens the settings; the cursor is free while the window is open.
  Tap(SDLK_ESCAPE);
  Frames(5);
  EXPECT_NE(app->FindObjectOfType<game::SettingsWindow>(), nullptr) << "Escape opens the settings";
  EXPECT_FALSE(window->cursorCaptured()) << "a window frees the cursor";
}

// Another device of the process (a leader's bot) draws its photos with the window's context: a real
// picture of its view, where a headless device draws none, and the window goes on presenting its frames.
TEST_F(FrontEndTest, AnotherDevicesPhotosAreDrawnWithTheWindowsContext) {
  StartGame(*app);
  Frames(3);
  AppConfig cfg;
  cfg.name = "bot";
  App bot(cfg);
  net::RegisterNetComponents(bot.registry());
  game::RegisterGame(bot);
  std::string error;
  ASSERT_TRUE(GoToScene(bot, "ShadowVORN", error)) << error;
  Camera* eye = nullptr;
  for (game::PlayerBehaviour* p : bot.FindObjectsOfType<game::PlayerBehaviour>(true))
    if (p->isLocal() && p->camera) eye = p->camera->GetComponent<Camera>();
  ASSERT_NE(eye, nullptr);
  Texture photo(320, 180);
  EXPECT_FALSE(Renderer::Of(bot).RenderCameraToImage(*eye, photo)) << "a headless device draws no photos";
  ASSERT_TRUE(InstallWindowPictures(bot, *window));
  ASSERT_TRUE(Renderer::Of(bot).RenderCameraToImage(*eye, photo));
  EXPECT_GT(test::MeanLuma(photo, {0, 0, 320, 180}), 5) << "the truck's inside is drawn";
  int64_t before = window->framesDrawn();
  Frames(3);
  EXPECT_GT(window->framesDrawn(), before);
  Texture shot(640, 360);
  ASSERT_TRUE(TakeScreenshot(*app, shot));
  EXPECT_GT(test::MeanLuma(shot, {0, 0, 640, 360}), 5) << "the window's own screen still draws";
}

TEST_F(FrontEndTest, KeysAreRebindableAndTheWindowSizeIsKept) {
  EXPECT_EQ(window->KeyFor("Act"), "F");
  window->Rebind("Act", "E");
  EXPECT_EQ(window->KeyFor("Act"), "E");
  window->Rebind("Act", "NoSuchKey");
  EXPECT_EQ(window->KeyFor("Act"), "E") << "an unknown key name keeps the binding";

  SDL_SetWindowSize(window->window(), 1024, 576);
  Frames(3);
  EXPECT_EQ(app->store().GetInt("Window.Width", 0), 1024);
  EXPECT_EQ(app->store().GetInt("Window.Height", 0), 576);
  window->ToggleFullscreen();
  Frames(2);
  EXPECT_EQ(app->store().GetInt("Window.Fullscreen", 0), 1);
  window->ToggleFullscreen();
  Frames(2);
  EXPECT_EQ(app->store().GetInt("Window.Fullscreen", 1), 0);
  EXPECT_EQ(app->store().GetInt("Window.Width", 0), 1024) << "the windowed size is kept through fullscreen";
  // The UI keeps its 1080-pixel-high layout in the window's shape.
  EXPECT_EQ(app->screenHeight(), 1080);
  EXPECT_EQ(app->screenWidth(), 1920);
}

// A profile with no graphics preset gets one from the window's measurement of this machine, once; a
// profile that has one (here the fixture's fresh one after its first launch, then a player's Low) keeps it.
TEST_F(FrontEndTest, TheFirstLaunchMeasuresTheMachineForAPresetAndALaterOneKeepsIt) {
  GraphicsSettings& g = GraphicsSettings::Of(*app);
  EXPECT_TRUE(g.presetChosen());
  int measured = 0;
  for (auto& e : app->log().Entries())
    if (e.text.find("chosen for this machine") != std::string::npos) ++measured;
  EXPECT_EQ(measured, 1);

  g.SetPreset(GraphicsPreset::Low);
  window.reset();
  window = std::make_unique<GameWindow>(*app);
  std::string error;
  ASSERT_TRUE(window->Open({.width = 640, .height = 360}, error)) << error;
  EXPECT_EQ(g.preset(), GraphicsPreset::Low);
  measured = 0;
  for (auto& e : app->log().Entries())
    if (e.text.find("chosen for this machine") != std::string::npos) ++measured;
  EXPECT_EQ(measured, 1) << "no second measurement";
}

// The desk's controls in a mission: no on-screen stick or talk button until a finger touches the screen; a
// left click uses the held tool and Q drops it; Tab frees the cursor with a line on the HUD that says so,
// and the next mission starts with it captured again.
TEST_F(FrontEndTest, DeskControlsInAMission) {
  EnterMission();
  auto alphaOf = [&](const char* name) {
    GameObject* o = app->FindObject(name);
    auto* g = o ? o->GetComponent<Graphic>() : nullptr;
    return g ? g->EffectiveAlpha() : -1.f;
  };
  EXPECT_EQ(alphaOf("Joystick"), 0) << "no on-screen stick at a desk";
  EXPECT_EQ(alphaOf("TalkButton"), 0) << "V talks at a desk";

  GameObject* emf = app->FindObject("EMFReader");
  ASSERT_NE(emf, nullptr);
  auto* reader = emf->GetComponent<game::ToolItem>();
  ASSERT_NE(reader, nullptr);
  // Up to the truck's table, and the crosshair on the reader.
  Vector3 d = emf->transform().position() - Player()->transform().position();
  LookTowards(std::atan2(d.x, d.z) * 57.29578f, 0);
  WalkUntil(
      [&] {
        Vector3 e = emf->transform().position() - Player()->transform().position();
        return std::sqrt(e.x * e.x + e.z * e.z) < 1.3f;
      },
      5);
  AimAt(*emf);
  Tap(SDLK_f);
  auto* inventory = Player()->GetComponent<game::Inventory>();
  ASSERT_TRUE(FramesUntil([&] { return inventory->currentTool() == reader; }, 2)) << "F takes the reader";
  ASSERT_FALSE(reader->isUsed);
  MouseButton(true);
  Frame();
  MouseButton(false);
  ASSERT_TRUE(FramesUntil([&] { return reader->isUsed; }, 2)) << "a click switches the held reader on";
  ASSERT_TRUE(window->cursorCaptured()) << "the click was the tool's, not the UI's";
  Tap(SDLK_q);
  EXPECT_TRUE(FramesUntil([&] { return !inventory->hasTool(); }, 2)) << "Q drops it";

  GameObject* note = app->FindObject(GameWindow::kCursorNoteName, true);
  ASSERT_NE(note, nullptr);
  EXPECT_FALSE(note->activeInHierarchy());
  Tap(SDLK_TAB);
  EXPECT_FALSE(window->cursorCaptured());
  ASSERT_TRUE(note->activeInHierarchy()) << "a freed cursor is said on the HUD";
  EXPECT_NE(note->GetComponent<Text>()->text.find("Tab"), std::string::npos);

  // A finger on the screen brings the on-screen controls.
  SDL_Event f{};
  f.type = SDL_FINGERDOWN;
  f.tfinger.fingerId = 3;
  f.tfinger.x = 0.5f;
  f.tfinger.y = 0.3f;
  Push(f);
  Frame();
  f.type = SDL_FINGERUP;
  Push(f);
  Frames(2);
  EXPECT_EQ(alphaOf("Joystick"), 1 * app->FindObject("Joystick")->GetComponent<Graphic>()->color.a);
  EXPECT_GT(alphaOf("TalkButton"), 0);

  // The settings' key screen takes the next key pressed: E acts from now on.
  Tap(SDLK_ESCAPE);
  Frames(3);
  auto* settings = app->FindObjectOfType<game::SettingsWindow>();
  ASSERT_NE(settings, nullptr);
  auto child = [&](GameObject* under, const char* path) {
    Transform* t = under ? under->transform().Find(path) : nullptr;
    return t ? &t->gameObject() : nullptr;
  };
  Click(child(&settings->gameObject(), "Panel/KeysButton"));
  Click(child(settings->keyButtons.Get(), "Act"));
  Tap(SDLK_e);
  EXPECT_EQ(window->KeyFor("Act"), "E");
  Frames(2);
  EXPECT_EQ(child(settings->keyButtons.Get(), "Act")->GetComponentInChildren<Text>()->text, "Act, take:  E");
  Click(child(settings->keysPanel.Get(), "KeysBackButton"));
  // "Leave mission" asks first; "Stay" keeps the mission, "Leave" goes to the start screen.
  Click(child(&settings->gameObject(), "Panel/LeaveButton"));
  ASSERT_TRUE(settings->leavePanel->activeSelf()) << "leaving asks first";
  Click(child(settings->leavePanel.Get(), "LeaveNoButton"));
  EXPECT_FALSE(settings->leavePanel->activeSelf());
  EXPECT_EQ(app->scene().name(), "ShadowVORN");
  Click(child(&settings->gameObject(), "Panel/LeaveButton"));
  Click(child(settings->leavePanel.Get(), "LeaveYesButton"));
  EXPECT_TRUE(FramesUntil([&] { return app->scene().name() == "StartScreen"; }, 5))
      << "left for the start screen";

  // The next mission starts captured, though Tab had freed the cursor in the last one.
  std::string error;
  ASSERT_TRUE(GoToScene(*app, "ShadowVORN", error)) << error;
  ASSERT_TRUE(FramesUntil([&] { return Player() && window->cursorCaptured(); }, 10))
      << "a new mission captures the cursor";
  Frames(2);
  note = app->FindObject(GameWindow::kCursorNoteName, true);
  ASSERT_NE(note, nullptr);
  EXPECT_FALSE(note->activeInHierarchy());
}

}  // namespace
}  // namespace sv::client
