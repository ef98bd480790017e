#include "playtest/Person.h"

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

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "client/OffscreenRendering.h"
#include "client/Session.h"
#include "engine/camera/Camera.h"
#include "engine/ui/UI.h"
#include "game/Registration.h"
#include "game/persistence/SaveManager.h"
#include "net/Registration.h"

namespace sv::client::playtest {

namespace {

// A quick, steady hand: a turn of a few hundred pixels takes a fraction of a second.
constexpr double kMousePixelsPerSecond = 1500;
constexpr double kKeyTapSeconds = 0.1;
// Fainter than this a person does not read it.
constexpr float kReadableAlpha = 0.25f;

double Luma(Color32 c) {
  return 0.299 * c.r + 0.587 * c.g + 0.114 * c.b;
}

}  // namespace

Person::Person(double fps, int width, int height) : fps_(fps), width_(width), height_(height) {
#ifdef SV_HAS_LEAK_CHECK
  // The window's drivers (loaded, and some unloaded again, by SDL and Mesa) keep allocations of their own
  // that a leak check cannot name once they are unmapped; the game's own code is leak-checked elsewhere.
  __lsan_disable();
#endif
  if (!std::getenv("SV_PLAYTEST_DISPLAY")) setenv("SDL_VIDEODRIVER", "offscreen", 1);
  AppConfig cfg;
  cfg.name = "person";
  app_ = std::make_unique<App>(cfg);
  net::RegisterNetComponents(app_->registry());
  game::RegisterGame(*app_);
  PreparePlayersDevice(*app_);
  window_ = std::make_unique<GameWindow>(*app_);
  opened_ = window_->Open({.width = width, .height = height, .windowed = true}, error_);
}

Person::~Person() {
  window_.reset();
  app_.reset();
#ifdef SV_HAS_LEAK_CHECK
  __lsan_enable();
#endif
}

void Person::StartGame() {
  client::StartGame(*app_);
}

// ---- the clock ----

void Person::Frame() {
  if (!window_->PumpEvents()) {
    ADD_FAILURE() << "the window was asked to close";
    return;
  }
  window_->Frame(1.0 / fps_);
  ++frames_;
}

void Person::Frames(int n) {
  for (int i = 0; i < n; ++i) Frame();
}

void Person::Wait(double seconds) {
  Frames(static_cast<int>(std::lround(seconds * fps_)));
}

bool Person::WaitFor(const std::function<bool()>& seen, double seconds) {
  const long until = frames_ + std::lround(seconds * fps_);
  while (frames_ < until) {
    if (seen()) return true;
    Frame();
  }
  return seen();
}

// ---- hands ----

void Person::Push(SDL_Event e) {
  SDL_PushEvent(&e);
}

void Person::Nudge(int dx, int dy) {
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  pointerX_ = std::clamp(pointerX_ + dx, 0, width_ - 1);
  pointerY_ = std::clamp(pointerY_ + dy, 0, height_ - 1);
  e.motion.x = pointerX_;
  e.motion.y = pointerY_;
  e.motion.xrel = dx;
  e.motion.yrel = dy;
  Push(e);
  Frame();
}

void Person::Move(int dx, int dy) {
  const double perFrame = std::max(1.0, kMousePixelsPerSecond / fps_);
  const int steps = std::max(1, static_cast<int>(std::ceil(std::max(std::abs(dx), std::abs(dy)) / perFrame)));
  int sentX = 0, sentY = 0;
  for (int i = 1; i <= steps; ++i) {
    int x = static_cast<int>(std::lround(static_cast<double>(dx) * i / steps));
    int y = static_cast<int>(std::lround(static_cast<double>(dy) * i / steps));
    Nudge(x - sentX, y - sentY);
    sentX = x;
    sentY = y;
  }
}

void Person::KeyDown(SDL_Keycode key) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.keysym.sym = key;
  e.key.keysym.scancode = SDL_GetScancodeFromKey(key);
  Push(e);
}

void Person::KeyUp(SDL_Keycode key) {
  SDL_Event e{};
  e.type = SDL_KEYUP;
  e.key.keysym.sym = key;
  e.key.keysym.scancode = SDL_GetScancodeFromKey(key);
  Push(e);
}

void Person::Press(SDL_Keycode key) {
  Hold(key, kKeyTapSeconds);
}

void Person::Hold(SDL_Keycode key, double seconds) {
  KeyDown(key);
  Frames(std::max(1, static_cast<int>(std::lround(seconds * fps_))));
  KeyUp(key);
  Frame();
}

bool Person::HoldUntil(SDL_Keycode key, const std::function<bool()>& seen, double seconds) {
  KeyDown(key);
  bool ok = WaitFor(seen, seconds);
  KeyUp(key);
  Frame();
  return ok;
}

void Person::Click() {
  SDL_Event e{};
  e.type = SDL_MOUSEBUTTONDOWN;
  e.button.button = SDL_BUTTON_LEFT;
  e.button.state = SDL_PRESSED;
  e.button.clicks = 1;
  e.button.x = pointerX_;
  e.button.y = pointerY_;
  Push(e);
  Frames(std::max(1, static_cast<int>(std::lround(kKeyTapSeconds * fps_))));
  e.type = SDL_MOUSEBUTTONUP;
  e.button.state = SDL_RELEASED;
  Push(e);
  Frame();
}

void Person::ClickAt(int x, int y) {
  // The pointer goes there first, as a hand moves it; the click lands where it rests.
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.xrel = x - pointerX_;
  e.motion.yrel = y - pointerY_;
  pointerX_ = x;
  pointerY_ = y;
  e.motion.x = x;
  e.motion.y = y;
  Push(e);
  Frame();
  Click();
}

void Person::Type(const std::string& text) {
  for (char c : text) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    e.text.text[0] = c;
    Push(e);
    Frames(2);
  }
}

bool Person::SweepUntil(const std::function<bool()>& seen, double seconds) {
  // About a sixth of a turn a second across, and a slow tilt over a few rows' worth.
  const int across = std::max(1, static_cast<int>(std::lround(360 / fps_)));
  const long until = frames_ + std::lround(seconds * fps_);
  int tilted = 0, tiltDirection = 1;
  constexpr int kTilt = 160;  // pixels either way from level
  for (long i = 0; frames_ < until; ++i) {
    if (seen()) return true;
    int down = i % 6 == 0 ? tiltDirection : 0;
    if (std::abs(tilted + down) > kTilt) tiltDirection = -tiltDirection;
    tilted += down;
    Nudge(across, down);
  }
  return seen();
}

bool Person::ClickOn(const std::string& what) {
  std::optional<Seen> s = Read(what);
  if (!s) s = Picture(what);
  if (!s) return false;
  ClickAt(s->centreX(), s->centreY());
  return true;
}

// ---- eyes ----

std::vector<Seen> Person::Look() const {
  App& app = *app_;
  const float sw = static_cast<float>(std::max(app.screenWidth(), 1)),
              sh = static_cast<float>(std::max(app.screenHeight(), 1));
  std::vector<Seen> out;
  auto canvases = app.FindObjectsOfType<Canvas>();
  std::stable_sort(canvases.begin(), canvases.end(),
                   [](Canvas* a, Canvas* b) { return a->sortingOrder < b->sortingOrder; });
  for (Canvas* canvas : canvases) {
    const GameObject& root = canvas->gameObject();
    if (canvas->renderMode == RenderMode::WorldSpace || !root.activeInHierarchy()) continue;
    if (root.parent() && root.parent()->GetComponentInParent<Canvas>()) continue;
    std::vector<const GameObject*> stack(1, &root);
    while (!stack.empty()) {
      const GameObject* o = stack.back();
      stack.pop_back();
      if (!o->activeInHierarchy() || o->IsDestroyed()) continue;
      const auto& children = o->children();
      for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(it->get());
      auto* g = o->GetComponent<Graphic>();
      auto* rt = o->GetComponent<RectTransform>();
      if (!g || !rt || !g->enabled() || g->EffectiveAlpha() < kReadableAlpha) continue;
      std::string what;
      if (auto* t = dynamic_cast<Text*>(g))
        what = t->text;
      else if (auto* im = dynamic_cast<Image*>(g))
        what = im->sprite;
      if (what.empty()) continue;
      Rect r = rt->ScreenRect();
      if (r.x + r.width < 0 || r.y + r.height < 0 || r.x > sw || r.y > sh || r.width <= 0 || r.height <= 0)
        continue;
      const float kx = static_cast<float>(width_) / sw, ky = static_cast<float>(height_) / sh;
      Seen s;
      s.what = what;
      s.rect = {static_cast<int>(r.x * kx), static_cast<int>((sh - r.y - r.height) * ky),
                std::max(1, static_cast<int>(r.width * kx)), std::max(1, static_cast<int>(r.height * ky))};
      out.push_back(std::move(s));
    }
  }
  return out;
}

std::vector<Seen> Person::LookInWorld() const {
  App& app = *app_;
  std::vector<Seen> out;
  Camera* eye = Camera::main(app);
  if (!eye) return out;
  const float sw = static_cast<float>(std::max(app.screenWidth(), 1)),
              sh = static_cast<float>(std::max(app.screenHeight(), 1));
  const float kx = static_cast<float>(width_) / sw, ky = static_cast<float>(height_) / sh;
  for (Text* t : app.FindObjectsOfType<Text>()) {
    const GameObject& o = t->gameObject();
    auto* canvas = o.GetComponentInParent<Canvas>();
    auto* rt = o.GetComponent<RectTransform>();
    if (!canvas || canvas->renderMode != RenderMode::WorldSpace || !rt || !o.activeInHierarchy() ||
        !t->enabled() || t->text.empty() || t->EffectiveAlpha() < kReadableAlpha)
      continue;
    // The label's corners, from its canvas's layout (one pixel a unit of the canvas's scale) to the world
    // and on to the screen.
    Rect r = rt->ScreenRect();
    const Transform& frame = canvas->transform();
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    bool ahead = true;
    for (float cx : {r.x, r.x + r.width})
      for (float cy : {r.y, r.y + r.height}) {
        Vector3 p = eye->WorldToScreenPoint(frame.TransformPoint({cx, cy, 0}));
        ahead = ahead && p.z > 0;
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
      }
    constexpr float kReadablePixels = 4;
    if (!ahead || x0 < 0 || y0 < 0 || x1 > sw || y1 > sh || (y1 - y0) * ky < kReadablePixels) continue;
    Seen s;
    s.what = t->text;
    s.rect = {static_cast<int>(x0 * kx), static_cast<int>((sh - y1) * ky),
              std::max(1, static_cast<int>((x1 - x0) * kx)), std::max(1, static_cast<int>((y1 - y0) * ky))};
    out.push_back(std::move(s));
  }
  return out;
}

std::optional<Seen> Person::Read(const std::string& words) const {
  for (Seen& s : Look())
    if (s.what.find(words) != std::string::npos && s.what.find('/') == std::string::npos) return s;
  return std::nullopt;
}

std::string Person::AtCrosshair() const {
  const int cx = width_ / 2, cy = height_ / 2;
  std::string nearest;
  double best = height_ / 5.0;
  for (const Seen& s : Look()) {
    if (s.what.find('/') != std::string::npos) continue;
    // The distance from the middle to the label's rectangle.
    double dx = std::max({s.rect.x - cx, 0, cx - (s.rect.x + s.rect.w)});
    double dy = std::max({s.rect.y - cy, 0, cy - (s.rect.y + s.rect.h)});
    double d = std::hypot(dx, dy);
    if (d <= best) {
      best = d;
      nearest = s.what;
    }
  }
  return nearest;
}

std::optional<Seen> Person::Picture(const std::string& name) const {
  for (Seen& s : Look())
    if (s.what.find(name) != std::string::npos && s.what.find('/') != std::string::npos) return s;
  return std::nullopt;
}

std::string Person::Screen() const {
  std::string out;
  for (const Seen& s : Look()) out += "  " + s.what + "\n";
  return out;
}

Texture Person::Shot() {
  Texture t(width_, height_);
  TakeScreenshot(*app_, t);
  return t;
}

void Person::Snap(const std::string& name) {
  if (!std::getenv("SV_PLAYTEST_SHOTS")) return;
  auto dir = std::filesystem::path(SV_BINARY_DIR) / "screenshots" / "playtest";
  std::filesystem::create_directories(dir);
  auto png = Shot().EncodeToPNG();
  std::ofstream(dir / (name + ".png"), std::ios::binary)
      .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
}

// ---- pictures ----

double HorizontalShift(const Texture& before, const Texture& after) {
  const int w = before.width(), h = before.height();
  if (w != after.width() || h != after.height() || w < 16 || h < 16) return 0;
  // The room's upright edges (a wall's corner, a door's side) across a band of the view that the HUD
  // leaves clear (above the joystick, left of the phrase panel, off the crosshair's rows): how sharply
  // the band's mean brightness bends from each column to the next. What stays put on the screen while
  // the view turns must not outweigh a faint edge of the room: averaging down the column first evens out
  // the post pass's grain, and the second difference leaves out the smooth rise and fall of the
  // vignette and of the light's round pool.
  const int y0 = h / 3, y1 = h * 3 / 5, x1 = w * 7 / 10, crosshair = h / 20;
  auto edges = [&](const Texture& t) {
    std::vector<double> mean(static_cast<size_t>(x1), 0);
    for (int x = 0; x < x1; ++x) {
      int rows = 0;
      for (int y = y0; y < y1; ++y)
        if (std::abs(y - h / 2) > crosshair) {
          mean[static_cast<size_t>(x)] += Luma(t.GetPixel(x, y));
          ++rows;
        }
      mean[static_cast<size_t>(x)] /= std::max(rows, 1);
    }
    std::vector<double> e(static_cast<size_t>(x1), 0);
    for (int x = 1; x + 1 < x1; ++x) {
      const auto i = static_cast<size_t>(x);
      e[i] = std::abs(mean[i + 1] - 2 * mean[i] + mean[i - 1]);
    }
    return e;
  };
  const std::vector<double> a = edges(before), b = edges(after);
  // The shift that lines the strong edges up: the product of the two rows of edges, which a faint noise
  // floor cannot win the way it wins a sum of differences when the room shows only a few edges.
  const int maxShift = x1 / 3;
  double bestMatch = -1;
  int best = 0;
  for (int s = -maxShift; s <= maxShift; ++s) {
    double match = 0;
    for (int x = std::max(0, -s); x < std::min(x1, x1 - s); ++x)
      match += a[static_cast<size_t>(x + s)] * b[static_cast<size_t>(x)];
    if (match > bestMatch) {
      bestMatch = match;
      best = s;
    }
  }
  return best;
}

double MeanDifference(const Texture& a, const Texture& b) {
  if (a.width() != b.width() || a.height() != b.height() || a.width() == 0) return 255;
  double sum = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) sum += std::abs(Luma(a.GetPixel(x, y)) - Luma(b.GetPixel(x, y)));
  return sum / (static_cast<double>(a.width()) * a.height());
}

::testing::AssertionResult FromTheStartScreen(Person& p, const std::string& button) {
  game::SaveManager(p.app()).SetPlayerData({"Mira", 0, game::Difficulty::Easy, "Female", false}, true);
  p.StartGame();
  // The start screen's loading panel comes up over it in its first frames; a person waits for it to go.
  p.Wait(1);
  if (!p.WaitFor([&] { return p.Sees(button) && !p.Sees("Loading"); }, 20))
    return ::testing::AssertionFailure() << "no \"" << button << "\" on the start screen: " << p.Screen();
  if (!p.ClickOn(button)) return ::testing::AssertionFailure() << "\"" << button << "\" could not be clicked";
  return ::testing::AssertionSuccess();
}

}  // namespace sv::client::playtest
