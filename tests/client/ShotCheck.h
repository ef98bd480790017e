// What a screenshot must show of the UI model: a control's picture inside its rectangle and ink where a
// label has text. Rectangles are in the App's screen pixels (origin bottom left); shots are top row first.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/App.h"
#include "engine/image/Texture.h"
#include "engine/ui/UI.h"

namespace sv::client::test {

struct Region {
  int x0, y0, x1, y1;  // image pixels, x1/y1 exclusive
};

inline Region ToImage(const App& app, const Texture& shot, Rect r) {
  float sx = static_cast<float>(shot.width()) / static_cast<float>(app.screenWidth());
  float sy = static_cast<float>(shot.height()) / static_cast<float>(app.screenHeight());
  auto clampX = [&](float v) { return std::clamp(static_cast<int>(v), 0, shot.width()); };
  auto clampY = [&](float v) { return std::clamp(static_cast<int>(v), 0, shot.height()); };
  return {clampX(r.x * sx), clampY(static_cast<float>(shot.height()) - (r.y + r.height) * sy),
          clampX((r.x + r.width) * sx), clampY(static_cast<float>(shot.height()) - r.y * sy)};
}

inline double Luma(Color32 c) {
  return 0.299 * c.r + 0.587 * c.g + 0.114 * c.b;
}

inline std::vector<double> Lumas(const Texture& shot, Region g) {
  std::vector<double> out;
  for (int y = g.y0; y < g.y1; ++y)
    for (int x = g.x0; x < g.x1; ++x) out.push_back(Luma(shot.GetPixel(x, y)));
  return out;
}

inline double MeanLuma(const Texture& shot, Region g) {
  auto l = Lumas(shot, g);
  double s = 0;
  for (double v : l) s += v;
  return l.empty() ? 0 : s / static_cast<double>(l.size());
}

// Pixels that stand out from the region's typical (median) brightness: the strokes of drawn letters.
inline int InkPixels(const Texture& shot, Region g) {
  auto l = Lumas(shot, g);
  if (l.empty()) return 0;
  auto sorted = l;
  std::nth_element(sorted.begin(), sorted.begin() + static_cast<long>(sorted.size() / 2), sorted.end());
  double median = sorted[sorted.size() / 2];
  return static_cast<int>(
      std::count_if(l.begin(), l.end(), [&](double v) { return std::abs(v - median) > 50; }));
}

// The mean colour of the region against the ring of pixels just outside it.
inline double ContrastWithSurroundings(const Texture& shot, Region g) {
  double inside = MeanLuma(shot, {g.x0 + 2, g.y0 + 2, g.x1 - 2, g.y1 - 2});
  double ring = 0;
  int n = 0;
  for (int y = g.y0 - 4; y < g.y1 + 4; ++y)
    for (int x = g.x0 - 4; x < g.x1 + 4; ++x) {
      if (x < 0 || y < 0 || x >= shot.width() || y >= shot.height()) continue;
      if (x >= g.x0 - 1 && x < g.x1 + 1 && y >= g.y0 - 1 && y < g.y1 + 1) continue;
      ring += Luma(shot.GetPixel(x, y));
      ++n;
    }
  return n ? std::abs(inside - ring / n) : 0;
}

// Buttons a player can see and tap: active, with a picture, and not covered by anything at their middle.
inline std::vector<Button*> TappableButtons(App& app) {
  std::vector<Button*> out;
  for (Button* b : app.FindObjectsOfType<Button>()) {
    auto* rt = b->gameObject().GetComponent<RectTransform>();
    if (!rt || !b->gameObject().GetComponent<Image>()) continue;
    if (HitTest(app, rt->ScreenRect().center()) != b) continue;
    out.push_back(b);
  }
  return out;
}

// Every tappable button's picture stands out from what is around it, and its label (if any) has ink.
inline void ExpectButtonsDrawn(App& app, const Texture& shot, int atLeast) {
  auto buttons = TappableButtons(app);
  EXPECT_GE(static_cast<int>(buttons.size()), atLeast);
  for (Button* b : buttons) {
    SCOPED_TRACE(b->gameObject().name());
    Region r = ToImage(app, shot, b->gameObject().GetComponent<RectTransform>()->ScreenRect());
    Text* label = b->gameObject().GetComponentInChildren<Text>();
    double contrast = ContrastWithSurroundings(shot, r);
    int ink =
        label ? InkPixels(shot,
                          ToImage(app, shot, label->gameObject().GetComponent<RectTransform>()->ScreenRect()))
              : 0;
    // A button is seen by its picture standing out or, for a picture the colour of its panel, its label.
    EXPECT_TRUE(contrast > 6 || ink > 20) << "contrast " << contrast << ", ink " << ink;
    if (label && !label->text.empty()) {
      EXPECT_GT(ink, 20) << "the label \"" << label->text << "\" shows no text";
    }
  }
}

}  // namespace sv::client::test
