// A displayed frame of the house: the player in the hall of ShadowVORN with the HUD over the view, drawn
// into a 1280 x 720 window by this machine's OpenGL (Mesa's llvmpipe in software here, through SDL's
// off-screen video driver when there is no display), and the game logic of one frame on its own.
//
//   BM_HouseFrame   one whole frame as the window runs it: events, the fixed step, drawing, presenting.
//                   Reports fps (target 60).
//   BM_HeldToolFrame the same in the window path with the EMF reader in the hand, switched on, drawn in
//                   view, at the graphics preset of its argument (0 Low, 1 Medium, the default, 2 High).
//                   Reports fps (targets: Low 60 on 2 cores, Medium 60 on all);
//                   scripts/bench-window.sh runs it under a virtual display on 2 cores and on all.
//   BM_GameLogic    the fixed step alone (no drawing), as in a headless run. Reports logic_ms (target 1).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include "client/GameWindow.h"
#include "client/Session.h"
#include "engine/App.h"
#include "engine/render/GraphicsSettings.h"
#include "game/Registration.h"
#include "game/player/Inventory.h"
#include "game/player/PlayerBehaviour.h"
#include "game/tools/EMFReader.h"
#include "net/Registration.h"

namespace {

using namespace sv;

std::unique_ptr<App> HouseDevice() {
  auto app = std::make_unique<App>();
  net::RegisterNetComponents(app->registry());
  game::RegisterGame(*app);
  return app;
}

bool IntoTheHall(App& app, benchmark::State& state) {
  std::string error;
  if (!client::GoToScene(app, "ShadowVORN", error)) {
    state.SkipWithError(error.c_str());
    return false;
  }
  for (auto* p : app.FindObjectsOfType<game::PlayerBehaviour>())
    if (p->isLocal()) {
      p->transform().SetPosition({10, 0, 2});
      p->transform().SetEulerAngles({0, 0, 0});
    }
  app.RunFor(1);
  return true;
}

// Frames as the window runs them; besides the rate, the slowest frame (worst_ms) and how many took over
// 50 ms (slow), where a pipeline that is never flushed shows as stalls.
void Frames(benchmark::State& state, client::GameWindow& window, App& app) {
  double worst = 0;
  int64_t slow = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    window.PumpEvents();
    window.Frame(app.time().fixedStep);
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    worst = std::max(worst, ms);
    slow += ms > 50 ? 1 : 0;
  }
  state.counters["fps"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["worst_ms"] = worst;
  state.counters["slow"] = static_cast<double>(slow);
}

void BM_HouseFrame(benchmark::State& state) {
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
  auto app = HouseDevice();
  client::GameWindow window(*app);
  std::string error;
  if (!window.Open({.width = 1280, .height = 720, .windowed = true}, error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  if (!IntoTheHall(*app, state)) return;
  Frames(state, window, *app);
}
BENCHMARK(BM_HouseFrame)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

void BM_HeldToolFrame(benchmark::State& state) {
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
  auto app = HouseDevice();
  client::GameWindow window(*app);
  std::string error;
  if (!window.Open({.width = 1280, .height = 720, .windowed = true}, error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  GraphicsSettings::Of(*app).SetPreset(static_cast<GraphicsPreset>(state.range(0)));
  state.SetLabel(GraphicsPresetName(GraphicsSettings::Of(*app).preset()));
  if (!IntoTheHall(*app, state)) return;
  game::Inventory* hand = nullptr;
  for (auto* p : app->FindObjectsOfType<game::PlayerBehaviour>())
    if (p->isLocal()) hand = p->inventory.Get();
  auto* reader = app->FindObjectOfType<game::EMFReader>();
  if (!hand || !reader || !hand->TryPickUp(reader)) {
    state.SkipWithError("the EMF reader could not be taken");
    return;
  }
  app->RunFor(0.5);
  hand->UseTool();
  app->RunFor(0.5);
  Frames(state, window, *app);
}
BENCHMARK(BM_HeldToolFrame)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0)
    ->UseRealTime();

void BM_GameLogic(benchmark::State& state) {
  auto app = HouseDevice();
  if (!IntoTheHall(*app, state)) return;
  double total = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    app->Step();
    total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  }
  state.counters["logic_ms"] = total / static_cast<double>(state.iterations());
}
BENCHMARK(BM_GameLogic)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
