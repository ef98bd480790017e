// The game a person plays at a desk or on a touch screen: an SDL window with an OpenGL 3.3 context, the
// frame loop driving the same fixed-step App as headless runs, and the mapping of the mouse, keyboard and
// touch screen onto the App's input.
//
// Input as the player meets it:
//   - a mouse click or a finger on the screen is a touch for the UI (and for the HUD's joystick);
//   - W A S D move (the joystick's axes), the on-screen joystick too;
//   - while playing, the cursor is captured and the mouse looks around (a finger on the screen's right
//     half does the same); Tab frees the cursor to click the HUD (a line on the HUD says so), it is free
//     whenever a window is open, and a scene loaded (every mission) starts with it captured;
//   - F acts, a left click uses the held tool, Q drops it (as the HUD reads them), Escape opens the
//     settings, F11 or Alt+Enter toggles fullscreen;
//   - the on-screen joystick and talk button show only once a finger has touched the screen;
//   - typing goes into the input field last tapped.
// Keys are rebindable (game/persistence/KeyBindings.h): the key-value store maps each action
// ("Key.Forward", "Key.Act", ...) to an SDL key name or a mouse button; the defaults apply where nothing is
// stored, and the settings' key screen binds the next key pressed.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "engine/App.h"
#include "engine/Ref.h"

union SDL_Event;
struct SDL_Window;

namespace sv {
class InputField;
class Slider;
}  // namespace sv

namespace sv::client {

class WindowRenderBackend;

struct WindowOptions {
  int width = 0, height = 0;  // 0: the size kept from the last run, else 1280 x 720
  bool fullscreen = false;
  bool windowed = false;  // overrides a fullscreen kept from the last run
};

class GameWindow {
 public:
  explicit GameWindow(App& app);
  static constexpr const char* kCursorNoteName = "CursorFreeNote";  // the HUD's line for a freed cursor
  ~GameWindow();
  GameWindow(const GameWindow&) = delete;
  GameWindow& operator=(const GameWindow&) = delete;

  // Opens the window and its context and installs the window's renderer and the speakers. False with a
  // one-line reason (no display, no OpenGL 3.3); the App is then untouched.
  bool Open(const WindowOptions& options, std::string& error);
  // Handles every waiting SDL event; false once the window was asked to close.
  bool PumpEvents();
  // One presented frame after `realSeconds` of wall clock: the App runs the fixed steps that time is worth
  // (zero or more; a stall is given up past a quarter of a second rather than caught up) and the screen
  // shows where they left it.
  void Frame(double realSeconds);
  // Frames until the window closes; returns the exit code.
  int Run();

  void HandleEvent(const SDL_Event& e);
  void ToggleFullscreen();
  bool cursorCaptured() const { return captured_; }
  SDL_Window* window() const { return window_; }
  // Makes the window's OpenGL context current on this thread (other devices' photos are drawn with it);
  // false while the window is not open.
  bool MakeContextCurrent();
  int64_t framesDrawn() const;

  // The SDL key name bound to an action (the stored choice or the default).
  std::string KeyFor(const std::string& action) const;
  void Rebind(const std::string& action, const std::string& keyName);

 private:
  // Measures the machine once for a profile that has no graphics preset yet, and stores the pick.
  void PickPresetOnFirstLaunch();
  Vector2 ToScreen(float windowX, float windowY) const;
  void UpdateScreenSize();
  void UpdateMovement();
  void UpdateCapture();
  bool Playing() const;
  void OnKey(int keycode, bool down, bool repeat, uint16_t mod);
  // A key or mouse button by its binding name went down or up.
  void OnBound(const std::string& name, bool down, bool repeat);
  void ShowCursorNote();
  // Binds the key the settings' key screen waits for; true when the key was taken for that.
  bool CaptureBinding(const std::string& name);
  void ApplyFullscreen(bool fullscreen);
  void OnPointerDown(int finger, Vector2 p);
  void OnPointerMove(int finger, Vector2 p);
  void OnPointerUp(int finger);
  void PressSettings();

  App& app_;
  SDL_Window* window_ = nullptr;
  void* context_ = nullptr;
  WindowRenderBackend* backend_ = nullptr;
  bool quit_ = false;
  bool captured_ = false;
  bool cursorFreed_ = false;  // Tab
  ListenerHandle sceneHook_;
  ListenerHandle graphicsHook_;
  Ref<GameObject> cursorNote_;  // the HUD's line, looked up again when the scene's objects change
  uint64_t noteLookup_ = 0;
  std::map<std::string, bool> held_;  // actions held
  Ref<InputField> typing_;
  Ref<Slider> dragging_;
  bool mouseDown_ = false;
  StepClock clock_;
};

}  // namespace sv::client
