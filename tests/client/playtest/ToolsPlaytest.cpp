// The eight tools on the truck's table, each found by sweeping the view until the crosshair's prompt
// offers to take it, within the 20 s of game time a person would give it, taken with F and put back
// down with Q, as a person does in a single-play mission; and the two readings a person takes off a
// tool in the hand: the EMF reader's lit lights once it is switched on, and the thermometer's number.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "playtest/Person.h"

namespace sv::client::playtest {
namespace {

// Looks over what lies ahead (a table top) as a person does: across and back, a row higher each time,
// then down again, from where the eyes rest between searches, until `seen`, for at most `seconds`; true
// when it came. The eyes come back to rest there first.
bool ScanUntil(Person& p, const std::function<bool()>& seen, double seconds) {
  static int awayX = 0, awayY = 0;  // how far the last scan left the eyes from their rest
  p.Move(-awayX, -awayY);
  awayX = awayY = 0;
  const double until = p.clock() + seconds;
  // From just over the near edge to the back, and some sixty degrees either way: the whole table top,
  // in rows about three degrees apart (a standing bottle at arm's length is more), so one pass over it
  // takes some fifteen seconds.
  constexpr int kHalfWidth = 360, kStep = 9, kRow = 16, kRows = 10;
  int x = 0, row = 0, rowStep = 1, direction = 1;
  auto nudge = [&](int dx, int dy) {
    awayX += dx;
    awayY += dy;
    p.Nudge(dx, dy);
  };
  while (p.clock() < until) {
    if (seen()) return true;
    if (std::abs(x + direction * kStep) > kHalfWidth) {
      direction = -direction;
      if (row + rowStep < 0 || row + rowStep > kRows) rowStep = -rowStep;
      row += rowStep;
      nudge(0, -rowStep * kRow);
      continue;
    }
    x += direction * kStep;
    nudge(direction * kStep, 0);
  }
  return seen();
}

// The lit green lights of a held tool: pixels of the frame's lower right (where the hand holds it)
// bright and strongly green, as the EMF reader's first lights glow and nothing else there does (its
// needle is red).
int LitPixels(const Texture& t) {
  int n = 0;
  for (int y = t.height() / 2; y < t.height(); ++y)
    for (int x = t.width() / 2; x < t.width(); ++x) {
      Color32 c = t.GetPixel(x, y);
      const int hi = std::max({c.r, c.g, c.b}), lo = std::min({c.r, c.g, c.b});
      if (hi == c.g && hi > 180 && hi - lo > 100) ++n;
    }
  return n;
}

// A number drawn on a thing in the world ("17.4"), if any shows.
std::optional<double> NumberInWorld(const Person& p) {
  for (const Seen& s : p.LookInWorld()) {
    char* end = nullptr;
    double v = std::strtod(s.what.c_str(), &end);
    if (end != s.what.c_str() && *end == '\0') return v;
  }
  return std::nullopt;
}

TEST(ToolsPlaytest, EachToolIsTakenFromTheTruckTableBySweepingTheView) {
  Person p(60);
  ASSERT_TRUE(p.opened()) << p.error();
  ASSERT_TRUE(FromTheStartScreen(p, "Play alone"));
  ASSERT_TRUE(p.WaitFor([&] { return p.Sees("Journal"); }, 30)) << p.Screen();
  p.Wait(1);
  // The table stands at the truck's far end, behind the player: a half turn (1,000 of the 2,000 counts
  // of a full one), then forward until the table stops the walk (the view stops changing).
  p.Move(1000, 0);
  p.KeyDown(SDLK_w);
  Texture before = p.Shot();
  for (int i = 0; i < 20; ++i) {
    p.Wait(0.3);
    Texture now = p.Shot();
    if (MeanDifference(before, now) < 0.5) break;
    before = std::move(now);
  }
  p.KeyUp(SDLK_w);
  p.Move(0, 290);  // eyes down to the table top at the hands
  p.Wait(0.5);
  p.Snap("at-the-table");
  for (const char* tool : {"EMF detector", "Termometr", "UV flashlight", "Radio", "Note", "Photocamera",
                           "Incense", "Sedative"}) {
    SCOPED_TRACE(tool);
    const std::string take = std::string("Take ") + tool;
    const double start = p.clock();
    // A blind row-by-row scan, slower than a person who aims at what they see, so given twice as long.
    ASSERT_TRUE(ScanUntil(
        p, [&] { return p.AtCrosshair().find(take) != std::string::npos; }, 40))
        << (p.Snap("tool-missing"), "not found in 40 s of looking round\n") << p.Screen();
    std::printf("%s found in %.1f s\n", tool, p.clock() - start);
    p.Press(SDLK_f);
    // In the hand: the prompt offers it no more, and the buttons for a held tool show.
    EXPECT_TRUE(
        p.WaitFor([&] { return p.AtCrosshair().find(take) == std::string::npos && p.Sees("Drop"); }, 2))
        << p.Screen();
    // The camera asks to be tuned when taken; a person closes its window to go on.
    if (p.WaitFor([&] { return p.Sees("Camera tuning"); }, 0.5)) {
      ASSERT_TRUE(p.ClickOn("X")) << p.Screen();
      ASSERT_TRUE(p.WaitFor([&] { return !p.Sees("Camera tuning"); }, 2)) << p.Screen();
    }
    p.Wait(0.5);
    p.Snap(std::string("tool-") + tool);
    if (std::string(tool) == "EMF detector") {
      // Switched off, no light glows; a click switches it on, and in the truck, far from any ghost, the
      // first light alone is lit.
      const int off = LitPixels(p.Shot());
      p.Click();
      p.Wait(0.5);
      p.Snap("emf-on");
      const int on = LitPixels(p.Shot());
      EXPECT_LE(off, 2) << "lights glow while it is off";
      EXPECT_GE(on, 6) << "no light came on when it was switched on";
      p.Click();  // off again before it goes back
      p.Wait(0.2);
    }
    if (std::string(tool) == "Termometr") {
      // The screen is blank while off; switched on, it shows the truck's usual air, about 15 to 22 degrees.
      EXPECT_FALSE(NumberInWorld(p).has_value());
      p.Click();
      std::optional<double> reading;
      EXPECT_TRUE(p.WaitFor([&] { return (reading = NumberInWorld(p)).has_value(); }, 3)) << p.Screen();
      p.Snap("termometr-on");
      if (reading) {
        EXPECT_GE(*reading, 15);
        EXPECT_LE(*reading, 22);
        std::printf("the thermometer reads %.1f\n", *reading);
      }
      p.Click();
      p.Wait(0.2);
    }
    p.Press(SDLK_q);
    EXPECT_TRUE(p.WaitFor([&] { return !p.Sees("Drop"); }, 2)) << p.Screen();
    p.Wait(1);
  }
}

}  // namespace
}  // namespace sv::client::playtest
