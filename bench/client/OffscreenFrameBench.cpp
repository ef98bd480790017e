// Pictures drawn without a window, as headless members, the runner's screenshots and the playtests draw
// them: the player in the hall of ShadowVORN, one fixed step and one picture per iteration.
//
//   BM_OffscreenScreen  the whole screen at 1280 x 720 (what a playtest reads each frame)
//   BM_OffscreenPhoto   the camera's view at a photo's size
// Each reports the mean and the slowest picture (worst_ms) and how many took over 50 ms (slow): a
// pipeline that is never flushed shows up as a long stall and then a slow picture every few frames.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>

#include "client/OffscreenRendering.h"
#include "client/Session.h"
#include "engine/App.h"
#include "engine/camera/Camera.h"
#include "engine/image/Texture.h"
#include "engine/render/Renderer.h"
#include "game/Registration.h"
#include "game/player/PlayerBehaviour.h"
#include "net/Registration.h"

namespace {

using namespace sv;

std::unique_ptr<App> HallDevice(benchmark::State& state) {
  auto app = std::make_unique<App>();
  net::RegisterNetComponents(app->registry());
  game::RegisterGame(*app);
  client::InstallOffscreenRendering(*app);
  std::string error;
  if (!client::GoToScene(*app, "ShadowVORN", error)) {
    state.SkipWithError(error.c_str());
    return nullptr;
  }
  for (auto* p : app->FindObjectsOfType<game::PlayerBehaviour>())
    if (p->isLocal()) {
      p->transform().SetPosition({10, 0, 2});
      p->transform().SetEulerAngles({0, 0, 0});
    }
  app->RunFor(1);
  return app;
}

template <class Draw>
void Pictures(benchmark::State& state, Draw draw) {
  double worst = 0, total = 0;
  int64_t slow = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    if (!draw()) {
      state.SkipWithError("the picture could not be drawn");
      return;
    }
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    worst = std::max(worst, ms);
    total += ms;
    slow += ms > 50 ? 1 : 0;
  }
  state.counters["mean_ms"] = total / static_cast<double>(state.iterations());
  state.counters["worst_ms"] = worst;
  state.counters["slow"] = static_cast<double>(slow);
}

void BM_OffscreenScreen(benchmark::State& state) {
  auto app = HallDevice(state);
  if (!app) return;
  Texture shot(1280, 720);
  Pictures(state, [&] {
    app->Step();
    return client::TakeScreenshot(*app, shot);
  });
}
BENCHMARK(BM_OffscreenScreen)->Unit(benchmark::kMillisecond)->Iterations(240)->UseRealTime();

void BM_OffscreenPhoto(benchmark::State& state) {
  auto app = HallDevice(state);
  if (!app) return;
  Camera* camera = Camera::main(*app);
  Texture photo(512, 384);
  Pictures(state, [&] {
    app->Step();
    return camera && Renderer::Of(*app).RenderCameraToImage(*camera, photo);
  });
}
BENCHMARK(BM_OffscreenPhoto)->Unit(benchmark::kMillisecond)->Iterations(240)->UseRealTime();

}  // namespace
