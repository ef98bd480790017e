// A person at the desk, for playtests over the real front end. The hands send only what a person sends
// to the window (SDL mouse motion, button clicks, key presses and holds), at a person's speed; the eyes
// read only what the screen shows: the words of the labels drawn on it, where they stand, the pictures of
// the drawn controls, and the drawn frame's pixels. Nothing here reads the game's state, so a playtest
// fails where a person would be stuck.
//
// Frames are presented at a chosen rate on a clock the playtest owns: each frame hands the window
// exactly 1/fps seconds of real time, so a playtest is deterministic in game time and never sleeps.
#pragma once

#include <SDL.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "client/GameWindow.h"
#include "engine/App.h"
#include "engine/image/Texture.h"

namespace sv::client::playtest {

// Something the eyes read on the screen, with its rectangle in window pixels (origin top left).
struct Seen {
  std::string what;  // a label's words, or a drawn control's picture (its sprite's path)
  SDL_Rect rect{};
  int centreX() const { return rect.x + rect.w / 2; }
  int centreY() const { return rect.y + rect.h / 2; }
};

class Person {
 public:
  // Opens the game's window (SDL's off-screen video driver unless a display is asked for with
  // SV_PLAYTEST_DISPLAY=1, to watch it) with a fresh player's device, presenting `fps` frames a second.
  Person(double fps, int width = 640, int height = 360);
  ~Person();
  Person(const Person&) = delete;
  Person& operator=(const Person&) = delete;

  bool opened() const { return opened_; }
  const std::string& error() const { return error_; }
  App& app() { return *app_; }
  GameWindow& window() { return *window_; }
  int width() const { return width_; }
  int height() const { return height_; }
  double fps() const { return fps_; }

  // The game as the executable starts it: a first run's character menu, else the start screen.
  void StartGame();

  // ---- the clock ----
  // One presented frame: the events waiting, then 1/fps seconds of real time for the window.
  void Frame();
  void Frames(int n);
  void Wait(double seconds);
  // Frames until `seen` is true, for at most `seconds` of real time; true when it came.
  bool WaitFor(const std::function<bool()>& seen, double seconds);
  // Real seconds presented so far.
  double clock() const { return static_cast<double>(frames_) / fps_; }

  // ---- hands ----
  // Relative mouse motion (the captured cursor's look), spread over frames at a person's speed.
  void Move(int dx, int dy);
  // One frame's motion, as sent (for sweeps that watch the screen between small moves).
  void Nudge(int dx, int dy);
  void KeyDown(SDL_Keycode key);
  void KeyUp(SDL_Keycode key);
  // Down, held a tenth of a second, up.
  void Press(SDL_Keycode key);
  void Hold(SDL_Keycode key, double seconds);
  // Holds `key` until `seen`, for at most `seconds`; true when it came.
  bool HoldUntil(SDL_Keycode key, const std::function<bool()>& seen, double seconds);
  // The left button pressed and released where the pointer is (with the cursor captured: the view's
  // middle) or, with a point, at that window pixel.
  void Click();
  void ClickAt(int x, int y);
  void Type(const std::string& text);
  // Turns the view steadily to the right while tilting it slowly down and up (a person looking round a
  // room for something), until `seen`, for at most `seconds`; true when it came.
  bool SweepUntil(const std::function<bool()>& seen, double seconds);
  // Clicks the middle of what the eyes see with these words (or picture); false when nothing shows it.
  bool ClickOn(const std::string& what);

  // ---- eyes ----
  // Every label with words and every drawn picture of the screen's UI, in drawing order.
  std::vector<Seen> Look() const;
  // The first label showing `words` (a part of its text), if any.
  std::optional<Seen> Read(const std::string& words) const;
  bool Sees(const std::string& words) const { return Read(words).has_value(); }
  // The words shown beside the crosshair (the label nearest the middle of the screen, within a fifth of
  // its height), where the HUD names what the crosshair rests on; empty when none is there.
  std::string AtCrosshair() const;
  // A drawn picture whose sprite's path contains `name` ("Close", "TutorialCursor"), if any.
  std::optional<Seen> Picture(const std::string& name) const;
  // The words drawn on things in the world (a tool's screen), where they show on the screen: only those
  // in front of the eyes, inside the frame, and drawn large enough to read (a few pixels high).
  std::vector<Seen> LookInWorld() const;
  // Every label's words, one a line (for failure messages).
  std::string Screen() const;
  // The frame as drawn now, top row first.
  Texture Shot();
  // Writes the frame to a PNG under build/screenshots when SV_PLAYTEST_SHOTS is set (for watching a
  // playtest after the fact).
  void Snap(const std::string& name);

 private:
  void Push(SDL_Event e);

  double fps_;
  int width_, height_;
  std::unique_ptr<App> app_;
  std::unique_ptr<GameWindow> window_;
  bool opened_ = false;
  std::string error_;
  long frames_ = 0;
  int pointerX_ = 0, pointerY_ = 0;
};

// The horizontal shift, in pixels, that best lays the upright edges of `after` over those of `before`
// (positive: the picture moved left, as when the view turns right), over a band of the view the HUD
// leaves clear, for shifts up to a fifth of the width.
double HorizontalShift(const Texture& before, const Texture& after);
// The mean difference of brightness between two frames of one size (0 to 255).
double MeanDifference(const Texture& a, const Texture& b);

// A returning player ("Mira", on Easy) at the start screen, past its loading panel, pressing `button`
// ("Play alone", "Tutorial") as a person does; a failure says what the screen showed.
::testing::AssertionResult FromTheStartScreen(Person& p, const std::string& button);

}  // namespace sv::client::playtest
