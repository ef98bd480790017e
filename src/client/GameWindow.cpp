#include "client/GameWindow.h"

#include <SDL.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "client/OpenALBackend.h"
#include "client/SdlMicrophone.h"
#include "client/WindowRenderBackend.h"
#include "engine/KeyValueStore.h"
#include "engine/render/GraphicsSettings.h"
#include "engine/ui/Tap.h"
#include "engine/ui/UI.h"
#include "game/persistence/KeyBindings.h"
#include "game/player/PlayerBehaviour.h"
#include "game/scene/WindowsManager.h"
#include "game/voice/VoiceInput.h"

namespace sv::client {

namespace {

// The UI is laid out for a screen 1080 pixels high; the App's screen keeps that height and takes the
// window's shape, and the picture is scaled to the window.
constexpr int kLayoutHeight = 1080;
constexpr int kDefaultWidth = 1280, kDefaultHeight = 720;
constexpr int kMouseFinger = 0;
constexpr int kTouchFingerBase = 10;

const char* kStoreWidth = "Window.Width";
const char* kStoreHeight = "Window.Height";

}  // namespace

GameWindow::GameWindow(App& app) : app_(app), clock_(app.time().fixedStep) {
  // Every scene, every mission with it, starts with the cursor captured, whatever Tab left before.
  sceneHook_ = app_.sceneLoaded().AddListener([this](Scene&) { cursorFreed_ = false; });
  // The settings' fullscreen switch, while the window is open.
  graphicsHook_ = GraphicsSettings::Of(app_).changed().AddListener([this] {
    if (window_) ApplyFullscreen(GraphicsSettings::Of(app_).fullscreen());
  });
}

GameWindow::~GameWindow() {
  app_.sceneLoaded().RemoveListener(sceneHook_);
  GraphicsSettings::Of(app_).changed().RemoveListener(graphicsHook_);
  if (backend_) Renderer::Of(app_).SetBackend(nullptr);  // back to headless, while the context lives
  if (context_) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
  if (window_) SDL_DestroyWindow(window_);
  // The video subsystem stays up for the rest of the process: SDL is process-wide, a later window opens
  // on it at once, and the drivers it loaded stay mapped, so their own allocations are theirs to the end
  // (a leak check can tell them from the game's only while they are loaded).
}

bool GameWindow::Open(const WindowOptions& options, std::string& error) {
  // SDL falls back to drawing into memory when there is no display; a person would see nothing, so that
  // counts as no display unless it was asked for (SDL_VIDEODRIVER=offscreen, as tests and CI do).
  const char* asked = std::getenv("SDL_VIDEODRIVER");
  if (!asked && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
    error = "no display to open a window on (neither DISPLAY nor WAYLAND_DISPLAY is set)";
    return false;
  }
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    error = std::string("no display to open a window on (") + SDL_GetError() + ")";
    return false;
  }
  std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
  if ((driver == "offscreen" || driver == "dummy") && !asked) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    error = "no display to open a window on (SDL found only its " + driver + " driver)";
    return false;
  }
  KeyValueStore& store = app_.store();
  int w = options.width > 0 ? options.width : static_cast<int>(store.GetInt(kStoreWidth, kDefaultWidth));
  int h = options.height > 0 ? options.height : static_cast<int>(store.GetInt(kStoreHeight, kDefaultHeight));
  w = std::clamp(w, 320, 7680);
  h = std::clamp(h, 240, 4320);
  bool fullscreen = options.fullscreen || (!options.windowed && GraphicsSettings::Of(app_).fullscreen());

  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  window_ = SDL_CreateWindow("Shadowvorn", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, flags);
  if (!window_) {
    error = std::string("the window cannot be opened (") + SDL_GetError() + ")";
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return false;
  }
  SDL_GLContext ctx = SDL_GL_CreateContext(window_);
  if (!ctx || epoxy_gl_version() < 33) {
    error = "this display has no OpenGL 3.3 core profile";
    if (ctx) SDL_GL_DeleteContext(ctx);
    SDL_DestroyWindow(window_);
    window_ = nullptr;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return false;
  }
  context_ = ctx;
  SDL_GL_MakeCurrent(window_, ctx);
  SDL_GL_SetSwapInterval(1);
  auto backend = std::make_unique<WindowRenderBackend>(app_, window_, context_);
  backend_ = backend.get();
  Renderer::Of(app_).SetBackend(std::move(backend));
  PickPresetOnFirstLaunch();
  InstallAudioOutput(app_);
  InstallMicrophone(app_);
  // A desk's mouse and keyboard until a finger touches the screen.
  app_.input().SetTouchScreen(false);
  UpdateScreenSize();
  return true;
}

void GameWindow::PickPresetOnFirstLaunch() {
  // A profile that never chose gets the richest preset this machine draws at 60 frames a second, and
  // keeps it (the settings change it); a later launch measures nothing.
  GraphicsSettings& graphics = GraphicsSettings::Of(app_);
  if (graphics.presetChosen()) return;
  const double ms = backend_->TimeTestFrame();
  const GraphicsPreset pick = GraphicsSettings::PresetForTestFrame(ms);
  graphics.SetPreset(pick);
  char line[160];
  std::snprintf(line, sizeof line, "Graphics preset %s chosen for this machine (test frame %.1f ms)",
                GraphicsPresetName(pick), ms);
  app_.log().Info(line);
}

bool GameWindow::MakeContextCurrent() {
  return window_ && context_ && SDL_GL_MakeCurrent(window_, static_cast<SDL_GLContext>(context_)) == 0;
}

int64_t GameWindow::framesDrawn() const {
  return backend_ ? backend_->framesPresented() : 0;
}

std::string GameWindow::KeyFor(const std::string& action) const {
  return game::KeyBindings::Of(app_).KeyFor(action);
}

namespace {
const char* MouseButtonName(int button) {
  switch (button) {
    case SDL_BUTTON_LEFT:
      return "Mouse Left";
    case SDL_BUTTON_RIGHT:
      return "Mouse Right";
    case SDL_BUTTON_MIDDLE:
      return "Mouse Middle";
    default:
      return nullptr;
  }
}
bool IsMouseButtonName(const std::string& name) {
  return name == "Mouse Left" || name == "Mouse Right" || name == "Mouse Middle";
}
}  // namespace

void GameWindow::Rebind(const std::string& action, const std::string& keyName) {
  if (SDL_GetKeyFromName(keyName.c_str()) == SDLK_UNKNOWN && !IsMouseButtonName(keyName)) {
    app_.log().Warning("No key is called \"" + keyName + "\"; " + action + " keeps " + KeyFor(action));
    return;
  }
  game::KeyBindings::Of(app_).Bind(action, keyName);
}

bool GameWindow::CaptureBinding(const std::string& name) {
  auto& bindings = game::KeyBindings::Of(app_);
  if (bindings.waitingFor().empty()) return false;
  std::string action = bindings.waitingFor();
  bindings.WaitForKey({});
  if (name != "Escape") Rebind(action, name);  // Escape leaves the binding as it was
  return true;
}

// Only the width varies: a 1280 x 720 window gives 1080 * 1280 / 720 = 1920, an 800 x 600 one
// gives 1440. A zero size leaves the App's screen as it was and avoids the division by zero.
void GameWindow::UpdateScreenSize() {
  int w = 0, h = 0;
  SDL_GetWindowSize(window_, &w, &h);
  if (w <= 0 || h <= 0) return;
  int sw = static_cast<int>(std::lround(static_cast<double>(kLayoutHeight) * w / h));
  app_.SetScreenSize(sw, kLayoutHeight);
}

// Window coordinates grow downwards and the App's grow upwards, hence the 1 - y. In a 1280 x 720
// window with a 1920 x 1080 screen, (320, 180) becomes (480, 810).
Vector2 GameWindow::ToScreen(float x, float y) const {
  int w = 1, h = 1;
  SDL_GetWindowSize(window_, &w, &h);
  return {x / static_cast<float>(std::max(w, 1)) * static_cast<float>(app_.screenWidth()),
          (1 - y / static_cast<float>(std::max(h, 1))) * static_cast<float>(app_.screenHeight())};
}

// True when a local player exists and the windows manager, if there is one, has no window open.
bool GameWindow::Playing() const {
  auto* wm = app_.FindObjectOfType<game::WindowsManager>();
  if (wm && !wm->windows().empty()) return false;
  for (auto* p : app_.FindObjectsOfType<game::PlayerBehaviour>())
    if (p->isLocal()) return true;
  return false;
}

void GameWindow::UpdateCapture() {
  bool want = Playing() && !cursorFreed_;
  if (want == captured_) return;
  captured_ = want;
  SDL_SetRelativeMouseMode(want ? SDL_TRUE : SDL_FALSE);
}

void GameWindow::ShowCursorNote() {
  // Said on the HUD while the player freed the cursor, so that a look that does nothing is explained.
  if (!cursorNote_ || noteLookup_ != app_.structureVersion()) {
    cursorNote_ = Ref<GameObject>(app_.FindObject(kCursorNoteName, true));
    noteLookup_ = app_.structureVersion();
  }
  GameObject* note = cursorNote_.Get();
  if (!note) return;
  bool shown = cursorFreed_ && Playing();
  if (shown) {
    if (auto* t = note->GetComponent<Text>())
      t->text = "Cursor free: " + KeyFor("FreeCursor") + " to look around again";
  }
  if (note->activeSelf() != shown) note->SetActive(shown);
}

void GameWindow::UpdateMovement() {
  auto held = [this](const char* a) {
    auto it = held_.find(a);
    return it != held_.end() && it->second;
  };
  // Opposite keys held together cancel to 0 on their axis.
  Vector2 axes{(held("Right") ? 1.f : 0.f) - (held("Left") ? 1.f : 0.f),
               (held("Forward") ? 1.f : 0.f) - (held("Back") ? 1.f : 0.f)};
  app_.input().SetJoystick(axes);
  app_.input().SetKeyHeld(KeyCode::W, held("Forward"));
  app_.input().SetKeyHeld(KeyCode::S, held("Back"));
  app_.input().SetKeyHeld(KeyCode::A, held("Left"));
  app_.input().SetKeyHeld(KeyCode::D, held("Right"));
}

void GameWindow::PressSettings() {
  // The settings button of whatever screen is showing (the start screen's or the HUD's).
  for (Button* b : app_.FindObjectsOfType<Button>())
    if (b->gameObject().name() == "SettingsButton" && TapNextFrame(app_, b, "the settings button").empty())
      return;
}

void GameWindow::OnKey(int keycode, bool down, bool repeat, uint16_t mod) {
  auto key = static_cast<SDL_Keycode>(keycode);
  if (InputField* field = typing_.Get(); field && down) {
    if (key == SDLK_BACKSPACE) {
      std::string t = field->text();
      while (!t.empty() && (static_cast<unsigned char>(t.back()) & 0xC0) == 0x80) t.pop_back();
      if (!t.empty()) t.pop_back();
      field->SetText(t);
      return;
    }
    if (key == SDLK_RETURN || key == SDLK_KP_ENTER || key == SDLK_ESCAPE) {
      field->onEndEdit.Invoke(field->text());
      typing_ = Ref<InputField>();
      SDL_StopTextInput();
      return;
    }
    if (key != SDLK_TAB) return;  // letters arrive as text
  }
  if (down && !repeat && key == SDLK_RETURN && (mod & KMOD_ALT)) {
    ToggleFullscreen();
    return;
  }
  if (down && !repeat && CaptureBinding(SDL_GetKeyName(key))) return;
  OnBound(SDL_GetKeyName(key), down, repeat);
}

void GameWindow::OnBound(const std::string& name, bool down, bool repeat) {
  for (const game::KeyBinding& b : game::kKeyBindings) {
    if (KeyFor(b.action) != name) continue;
    std::string action = b.action;
    held_[action] = down;
    if (action == "Talk" && !repeat) app_.Service<game::VoiceInput>().SetTalkHeld(down);
    if (!down || repeat) continue;
    if (action == "Act") app_.input().PressKey(KeyCode::F);
    if (action == "Use") app_.input().PressKey(KeyCode::Mouse0);
    if (action == "Drop") app_.input().PressKey(KeyCode::Q);
    if (action == "Settings") {
      app_.input().PressKey(KeyCode::Escape);
      PressSettings();
    }
    if (action == "FreeCursor") cursorFreed_ = !cursorFreed_;
    if (action == "Fullscreen") ToggleFullscreen();
  }
}

void GameWindow::OnPointerDown(int finger, Vector2 p) {
  app_.input().TouchDown(finger, p);
  Selectable* hit = HitTest(app_, p);
  if (auto* field = dynamic_cast<InputField*>(hit); field && field->IsInteractable()) {
    typing_ = Ref<InputField>(field);
    SDL_StartTextInput();
  } else if (typing_) {
    InputField* f = typing_.Get();
    f->onEndEdit.Invoke(f->text());
    typing_ = Ref<InputField>();
    SDL_StopTextInput();
  }
  // Anything but a slider, including no hit at all, makes the cast null and clears the drag.
  dragging_ = Ref<Slider>(dynamic_cast<Slider*>(hit));
  // Moving at once sets a slider to the pressed spot without waiting for the pointer to travel.
  OnPointerMove(finger, p);
}

// A dragged slider takes its value from the pointer's share of its width: with a range of 0 to 10
// on a rect from x = 100, 200 wide, a pointer at 150 gives 2.5. Past either end the value stays at
// the limit.
void GameWindow::OnPointerMove(int finger, Vector2 p) {
  app_.input().TouchMove(finger, p);
  if (Slider* s = dragging_.Get(); s && s->IsInteractable()) {
    auto* rt = s->gameObject().GetComponent<RectTransform>();
    Rect r = rt ? rt->ScreenRect() : Rect{};
    if (r.width > 0)
      s->SetValue(s->minValue + (s->maxValue - s->minValue) * std::clamp((p.x - r.x) / r.width, 0.f, 1.f));
  }
}

void GameWindow::OnPointerUp(int finger) {
  app_.input().TouchUp(finger);
  dragging_ = Ref<Slider>();
}

void GameWindow::HandleEvent(const SDL_Event& e) {
  switch (e.type) {
    case SDL_QUIT:
      quit_ = true;
      break;
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
        UpdateScreenSize();
        if (!(SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP)) {
          app_.store().SetInt(kStoreWidth, e.window.data1);
          app_.store().SetInt(kStoreHeight, e.window.data2);
        }
      }
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      OnKey(e.key.keysym.sym, e.type == SDL_KEYDOWN, e.key.repeat != 0, e.key.keysym.mod);
      break;
    case SDL_TEXTINPUT:
      if (InputField* f = typing_.Get()) f->SetText(f->text() + e.text.text);
      break;
    case SDL_MOUSEBUTTONDOWN:
      if (e.button.which == SDL_TOUCH_MOUSEID) break;
      app_.input().SetTouchScreen(false);
      // The key screen waits for a key: a right or middle click is that key (the left one clicks the UI).
      if (e.button.button != SDL_BUTTON_LEFT)
        if (const char* name = MouseButtonName(e.button.button); name && CaptureBinding(name)) break;
      if (captured_) {
        if (const char* name = MouseButtonName(e.button.button)) OnBound(name, true, false);
        break;
      }
      if (e.button.button != SDL_BUTTON_LEFT) break;
      mouseDown_ = true;
      OnPointerDown(kMouseFinger, ToScreen(static_cast<float>(e.button.x), static_cast<float>(e.button.y)));
      break;
    case SDL_MOUSEBUTTONUP:
      if (e.button.which == SDL_TOUCH_MOUSEID) break;
      if (const char* name = MouseButtonName(e.button.button); name && !mouseDown_)
        OnBound(name, false, false);
      if (e.button.button != SDL_BUTTON_LEFT || !mouseDown_) break;
      mouseDown_ = false;
      OnPointerUp(kMouseFinger);
      break;
    case SDL_MOUSEMOTION:
      if (e.motion.which == SDL_TOUCH_MOUSEID) break;
      if (captured_) {
        // Mouse look takes the raw relative motion, whole: window pixels are mouse counts here, and the
        // player's turn per count is the look control's business.
        app_.input().AddLookMotion({static_cast<float>(e.motion.xrel), -static_cast<float>(e.motion.yrel)});
      } else if (mouseDown_) {
        OnPointerMove(kMouseFinger, ToScreen(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)));
      }
      break;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
      int finger = kTouchFingerBase + static_cast<int>(e.tfinger.fingerId % 1000);
      Vector2 p{e.tfinger.x * static_cast<float>(app_.screenWidth()),
                (1 - e.tfinger.y) * static_cast<float>(app_.screenHeight())};
      if (e.type == SDL_FINGERDOWN) {
        app_.input().SetTouchScreen(true);  // a finger on the screen: the on-screen controls show
        OnPointerDown(finger, p);
      }
      if (e.type == SDL_FINGERMOTION) OnPointerMove(finger, p);
      if (e.type == SDL_FINGERUP) OnPointerUp(finger);
      break;
    }
    default:
      break;
  }
}

bool GameWindow::PumpEvents() {
  SDL_Event e;
  while (SDL_PollEvent(&e)) HandleEvent(e);
  return !quit_;
}

void GameWindow::ToggleFullscreen() {
  bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
  GraphicsSettings::Of(app_).SetFullscreen(!full);  // stored, and the window follows (see the constructor)
}

void GameWindow::ApplyFullscreen(bool fullscreen) {
  bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
  if (full == fullscreen) return;
  SDL_SetWindowFullscreen(window_, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  // Back in a window, the kept size again: not every video driver restores it by itself.
  if (!fullscreen)
    SDL_SetWindowSize(window_, static_cast<int>(app_.store().GetInt(kStoreWidth, kDefaultWidth)),
                      static_cast<int>(app_.store().GetInt(kStoreHeight, kDefaultHeight)));
  UpdateScreenSize();
}

void GameWindow::Frame(double realSeconds) {
  // A field that went away while being typed into (its window closed) takes the keyboard's text with it.
  if (!typing_ && SDL_IsTextInputActive()) SDL_StopTextInput();
  UpdateCapture();
  UpdateMovement();
  ShowCursorNote();
  // The wall clock decides how many fixed steps this frame runs: none in a frame shorter than what is
  // left of a step (a fast display), several after a long one; the last of them is drawn. A frame that
  // runs none shows the same state again, so that the display keeps its pace.
  int steps = clock_.Advance(realSeconds);
  if (steps == 0) {
    App::Scope scope(app_);
    backend_->SetPresenting(true);
    Renderer::Of(app_).RenderNow();
    return;
  }
  for (int i = 0; i < steps; ++i) {
    backend_->SetPresenting(i == steps - 1);
    app_.Step(clock_.step());
  }
}

int GameWindow::Run() {
  Uint64 last = SDL_GetPerformanceCounter();
  const double freq = static_cast<double>(SDL_GetPerformanceFrequency());
  while (PumpEvents()) {
    Uint64 now = SDL_GetPerformanceCounter();
    Frame(static_cast<double>(now - last) / freq);
    // Uses the time read before Frame, so the time spent in Frame counts towards the next pass.
    last = now;
  }
  return 0;
}

}  // namespace sv::client
