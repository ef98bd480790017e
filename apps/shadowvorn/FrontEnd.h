// The desktop game's ways in: the window a person plays in, screenshots drawn off-screen, and the
// example mission told as a short story when there is no display to play on.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>

namespace sv::runner {
struct RunOptions;
}

namespace sv::frontend {

struct Options {
  std::string screenshot;  // a PNG file to write instead of playing
  std::string size;        // "WxH"; empty: 1280 x 720 (or the window's kept size)
  bool windowed = false;
  bool fullscreen = false;
  std::string scene;   // where to start; empty: the start screen
  double seconds = 1;  // screenshots: seconds of play in the scene before the picture
  std::string content;
  std::string profile;
  std::string relayHost;  // empty: the default relay address
  uint16_t relayPort = 0;
  // The device's shared generator: every launch of the window draws it from the device's entropy, so
  // the first single game (its team, ghost and loot) is a new case each time; screenshots keep a fixed
  // one so that they draw the same picture. Given, it replays that launch's draws.
  std::optional<uint64_t> seed;
};

// "1280x720" into width and height (each 16..8192); false for anything else.
bool ParseSize(const std::string& text, int& width, int& height);

// Opens the window and plays, with the bots the player adds in the team hub stepped after each frame.
// Without a display (or OpenGL 3.3) it says so in one line and plays the bundled example mission
// headless, telling it on `out`.
int PlayInWindow(const Options& options, std::ostream& out, std::ostream& err);

// Writes what a window of the given size would show in the scene after `seconds`, drawn off-screen.
// "MultiplayerHub": a new team's hub on the relay after "Add bots", once the bots stand in it.
int TakeScreenshot(const Options& options, std::ostream& err);

// Lets a headless run draw pictures: real off-screen photos on every member, and the script's
// "screenshot FILE" action (a 1280 x 720 picture of what the member's window would show).
void EnablePictures(runner::RunOptions& run);

// Plays the bundled two-hunter mission headless and tells what happened in plain lines.
int TellExampleMission(const std::string& content, std::ostream& out, std::ostream& err);

}  // namespace sv::frontend
