// The tutorial from its welcome window, played as a person plays it: reading the task
// line and the prompts, turning toward the tutorial's pointer until the crosshair's label names what to
// take or use, walking with the keys, clicking the HUD's controls where the pointer rests.
#include <gtest/gtest.h>

#include "game/persistence/SaveManager.h"
#include "playtest/Person.h"

namespace sv::client::playtest {
namespace {

// The crosshair's label names `thing` (alone, or in a prompt saying what a key does with it).
bool Names(const Person& p, const std::string& thing) {
  return p.AtCrosshair().find(thing) != std::string::npos;
}

// Turns the view toward the tutorial's pointer, a little each frame as a hand follows the eye, and walks
// toward it (W held) while it is near the middle of the view, until `seen` (the crosshair's label naming
// the thing); true when it came within `seconds`.
bool GoToThePointer(Person& p, const std::function<bool()>& seen, double seconds) {
  const double until = p.clock() + seconds;
  const int cx = p.width() / 2, cy = p.height() / 2;
  bool walking = false;
  auto walk = [&](bool on) {
    if (on == walking) return;
    walking = on;
    if (on)
      p.KeyDown(SDLK_w);
    else
      p.KeyUp(SDLK_w);
  };
  while (p.clock() < until) {
    if (seen()) {
      // Hands still: done once the view has settled with the label still there.
      walk(false);
      int steady = 0;
      while (seen() && steady < static_cast<int>(p.fps() / 4)) {
        p.Frame();
        ++steady;
      }
      if (seen()) return true;
      continue;
    }
    std::optional<Seen> pointer = p.Picture("Pointer");
    if (!pointer) {
      walk(false);
      p.Frame();
      continue;
    }
    // A part of the way each frame: the pointer moves on the screen as the view turns.
    const int offX = pointer->centreX() - cx, offY = pointer->centreY() - cy;
    walk(std::hypot(offX, offY) < p.height() / 8.0);
    if (offX / 6 == 0 && offY / 6 == 0)
      p.Frame();
    else
      p.Nudge(offX / 6, offY / 6);
  }
  walk(false);
  p.Frame();
  return seen();
}

// Waits for the pointer to glide from where it shows up to a control of the HUD and rest there, frees the
// cursor (Tab), clicks where it rests and captures the cursor again; false when it came to rest nowhere
// within `seconds`.
bool ClickThePointer(Person& p, double seconds) {
  std::optional<Seen> first, last;
  int still = 0;
  const bool rested = p.WaitFor(
      [&] {
        std::optional<Seen> now = p.Picture("Pointer");
        if (!now) {
          first = last = std::nullopt;
          return false;
        }
        if (!first) first = now;
        still = last && now->rect.x == last->rect.x && now->rect.y == last->rect.y ? still + 1 : 0;
        last = now;
        const bool moved = now->rect.x != first->rect.x || now->rect.y != first->rect.y;
        return moved && still >= static_cast<int>(p.fps() / 4);
      },
      seconds);
  if (!rested) return false;
  p.Press(SDLK_TAB);
  p.ClickAt(last->centreX(), last->centreY());
  p.Press(SDLK_TAB);
  return true;
}

TEST(TutorialPlaytest, FromTheWelcomeWindowToTheOpenTruck) {
  Person p(60);
  ASSERT_TRUE(p.opened()) << p.error();
  game::SaveManager(p.app()).SetPlayerData({"Mira", 0, game::Difficulty::Easy, "Female", false}, true);
  p.StartGame();
  p.Wait(1);
  ASSERT_TRUE(p.WaitFor([&] { return p.Sees("Tutorial") && !p.Sees("Loading"); }, 20)) << p.Screen();
  ASSERT_TRUE(p.ClickOn("Tutorial"));
  ASSERT_TRUE(p.WaitFor([&] { return p.Sees("Welcome"); }, 30)) << p.Screen();
  p.Snap("tutorial-welcome");
  ASSERT_TRUE(p.ClickOn("OK"));

  // 0: the reader on the truck's table, under the pointer.
  ASSERT_TRUE(p.WaitFor([&] { return p.Sees("Take the EMF detector."); }, 5)) << p.Screen();
  ASSERT_TRUE(p.WaitFor([&] { return p.Picture("Pointer").has_value(); }, 5)) << p.Screen();
  p.Snap("tutorial-pointer");
  ASSERT_TRUE(GoToThePointer(
      p, [&] { return Names(p, "EMF detector"); }, 20))
      << p.Screen();
  p.Snap("tutorial-reader");
  p.Press(SDLK_f);

  // 1: switch it on where the pointer shows.
  ASSERT_TRUE(p.WaitFor([&] { return p.Sees("Enable the EMF detector."); }, 5)) << p.Screen();
  ASSERT_TRUE(ClickThePointer(p, 10)) << p.Screen();

  // 2: the truck's panel opens its doors.
  ASSERT_TRUE(p.WaitFor([&] { return p.Sees("Open truck doors."); }, 5)) << p.Screen();
  ASSERT_TRUE(GoToThePointer(
      p, [&] { return Names(p, "panel") || Names(p, "Truck"); }, 20))
      << p.Screen();
  p.Snap("tutorial-panel");
  p.Press(SDLK_f);
  ASSERT_TRUE(p.WaitFor([&] { return p.Sees("Find the ghost room."); }, 5)) << p.Screen();
  p.Snap("tutorial-open");
}

}  // namespace
}  // namespace sv::client::playtest
