// The tutorial from its welcome window to the results, played as a person plays it: reading the task
// line and the prompts, turning toward the tutorial's pointer until the crosshair's label names what to
// take or use, walking with the keys, clicking the HUD's controls where the pointer rests.
#include <gtest/gtest.h>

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
  Texture lastLook;
  double nextLook = 0;
  int sidesteps = 0;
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
    // A shut door in the way: F opens it, and the person waits for it to swing.
    if (Names(p, "Open door")) {
      walk(false);
      p.Press(SDLK_f);
      p.Wait(1);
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
    // Walking once it is ahead, high or low.
    walk(std::abs(offX) < p.height() / 8);
    // Walking into something (an open door's leaf, a corner): the view stops changing; a step aside,
    // one way and then the other.
    if (walking && p.clock() >= nextLook) {
      Texture now = p.Shot();
      if (lastLook.width() == now.width() && MeanDifference(lastLook, now) < 0.5) {
        // A step back, then aside: round an open door's leaf or a corner.
        walk(false);
        p.Hold(SDLK_s, 0.4);
        p.Hold((sidesteps++ % 2) ? SDLK_a : SDLK_d, 0.8);
      }
      lastLook = std::move(now);
      nextLook = p.clock() + 0.5;
    }
    if (offX / 6 == 0 && offY / 6 == 0)
      p.Frame();
    else
      p.Nudge(offX / 6, offY / 6);
  }
  walk(false);
  p.Frame();
  if (!seen()) p.Snap("stuck");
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

// The pointer rests on the HUD's control labelled `words`.
bool PointsAt(const Person& p, const std::string& words) {
  std::optional<Seen> pointer = p.Picture("Pointer");
  if (!pointer) return false;
  for (const Seen& s : p.Look())
    if (s.what == words && pointer->centreX() >= s.rect.x && pointer->centreX() <= s.rect.x + s.rect.w &&
        pointer->centreY() >= s.rect.y && pointer->centreY() <= s.rect.y + s.rect.h)
      return true;
  return false;
}

TEST(TutorialPlaytest, FromTheWelcomeWindowToTheResults) {
  Person p(60);
  ASSERT_TRUE(p.opened()) << p.error();
  ASSERT_TRUE(FromTheStartScreen(p, "Tutorial"));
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

  // 3: the pointer leads through the house to the ghost's room.
  ASSERT_TRUE(GoToThePointer(
      p, [&] { return p.Sees("The ghost is here!"); }, 90))
      << p.Screen();
  p.Snap("tutorial-ghost-room");

  // 4: back to the truck's table, the reader put down, the notebook taken.
  ASSERT_TRUE(p.WaitFor([&] { return p.Sees("take the notebook"); }, 5)) << p.Screen();
  ASSERT_TRUE(GoToThePointer(
      p, [&] { return PointsAt(p, "Drop"); }, 90))
      << p.Screen();
  p.Press(SDLK_q);
  ASSERT_TRUE(GoToThePointer(
      p, [&] { return Names(p, "Take"); }, 30))
      << p.Screen();
  p.Press(SDLK_f);

  // 5: the notebook dropped in the ghost's room.
  ASSERT_TRUE(p.WaitFor([&] { return p.Sees("Drop the notebook"); }, 5)) << p.Screen();
  ASSERT_TRUE(GoToThePointer(
      p, [&] { return PointsAt(p, "Drop"); }, 90))
      << p.Screen();
  p.Press(SDLK_q);
  p.Snap("tutorial-note-dropped");

  // 6: the phrase list opened where the pointer shows, and "Give me a sign!" said.
  ASSERT_TRUE(p.WaitFor([&] { return p.Sees("Call the ghost."); }, 5)) << p.Screen();
  ASSERT_TRUE(ClickThePointer(p, 10)) << p.Screen();
  ASSERT_TRUE(ClickThePointer(p, 10)) << p.Screen();

  // 7: the ghost writes; the person looks at the notebook on the floor.
  ASSERT_TRUE(p.WaitFor([&] { return p.Sees("Check the book."); }, 10)) << p.Screen();
  ASSERT_TRUE(GoToThePointer(
      p, [&] { return p.Sees("You got the evidence!"); }, 30))
      << p.Screen();

  // 8: the journal, opened and marked where the pointer shows, with the game paused.
  ASSERT_TRUE(p.WaitFor([&] { return p.Sees("Mark the evidence."); }, 15)) << p.Screen();
  for (int click = 0; click < 5 && !p.Sees("Hide"); ++click) {
    ASSERT_TRUE(ClickThePointer(p, 10)) << "click " << click << "\n" << p.Screen();
  }

  // 9 to 12: the house shuts, the lights go, the hunt comes; into the closet where the pointer shows.
  ASSERT_TRUE(p.WaitFor([&] { return p.Sees("Get into the wardrobe"); }, 20)) << p.Screen();
  ASSERT_TRUE(p.ClickOn("OK"));
  ASSERT_TRUE(p.WaitFor([&] { return p.Sees("Hide in the closet"); }, 5)) << p.Screen();
  ASSERT_TRUE(GoToThePointer(
      p, [&] { return p.Sees("Be quiet."); }, 60))
      << p.Screen();
  p.Snap("tutorial-closet");

  // 13: out of the closet once the hunt has passed.
  ASSERT_TRUE(p.WaitFor([&] { return p.Sees("Come out of the closet."); }, 30)) << p.Screen();
  ASSERT_TRUE(GoToThePointer(
      p, [&] { return p.Sees("take the camera"); }, 30))
      << p.Screen();

  // 14: the camera from the truck's table.
  ASSERT_TRUE(GoToThePointer(
      p, [&] { return Names(p, "Take"); }, 90))
      << p.Screen();
  p.Press(SDLK_f);

  // 15, 16: back to the ghost's room, and "Are you angry?" said where the pointer shows.
  ASSERT_TRUE(p.WaitFor([&] { return p.Sees("Go to the ghost room."); }, 5)) << p.Screen();
  ASSERT_TRUE(GoToThePointer(
      p, [&] { return p.Sees("Call the ghost."); }, 90))
      << p.Screen();
  ASSERT_TRUE(ClickThePointer(p, 10)) << p.Screen();
  ASSERT_TRUE(ClickThePointer(p, 10)) << p.Screen();

  // 17: the ghost attacks; the person runs where the pointer shows, then photographs it (left click)
  // until it is gone.
  ASSERT_TRUE(p.WaitFor([&] { return p.Sees("RUN!"); }, 10)) << p.Screen();
  ASSERT_TRUE(GoToThePointer(
      p, [&] { return p.Sees("take its picture"); }, 30))
      << p.Screen();
  p.Snap("tutorial-take-the-picture");
  ASSERT_TRUE(p.ClickOn("OK"));
  for (int shot = 0; shot < 20 && !p.Sees("end the game"); ++shot) {
    p.Click();
    p.Wait(1);
  }
  ASSERT_TRUE(p.Sees("end the game")) << p.Screen();

  // 18, 19: home in the truck: its panel, the gallery, the results.
  ASSERT_TRUE(GoToThePointer(
      p, [&] { return Names(p, "Truck"); }, 90))
      << p.Screen();
  p.Press(SDLK_f);
  ASSERT_TRUE(p.WaitFor([&] { return p.Sees("Photos") && p.Sees("Next"); }, 15)) << p.Screen();
  ASSERT_TRUE(p.ClickOn("Next"));
  ASSERT_TRUE(p.WaitFor([&] { return p.Sees("Mission results") && p.Sees("Continue"); }, 5)) << p.Screen();
  p.Snap("tutorial-results");
  ASSERT_TRUE(p.ClickOn("Continue"));
  EXPECT_TRUE(p.WaitFor([&] { return p.Sees("Play alone"); }, 20)) << p.Screen();
}

}  // namespace
}  // namespace sv::client::playtest
