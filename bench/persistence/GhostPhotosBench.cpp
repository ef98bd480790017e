// What the ghost photos cost at the end of a mission and when the photo list is built: every photo is a
// PNG in Base64 inside one stored text, so saving one rewrites them all and reading one decodes a full
// picture. Photos are 800 x 600, as the camera takes them; the noise makes them compress like a real scene
// would at worst.
#include <benchmark/benchmark.h>

#include "engine/App.h"
#include "engine/KeyValueStore.h"
#include "engine/Random.h"
#include "game/Registration.h"
#include "game/core/GhostProfileList.h"
#include "game/persistence/SaveManager.h"

namespace {

// noise 40: sensor-like grain over a gradient, the worst a dark rendered room gets; noise 0: a clean render.
sv::Texture Photo(uint64_t seed, int noise = 40) {
  sv::Texture t(800, 600);
  sv::Random r(seed);
  for (int y = 0; y < t.height(); ++y)
    for (int x = 0; x < t.width(); ++x) {
      auto n = static_cast<uint8_t>(r.RangeInt(0, noise));
      t.SetPixel(x, y,
                 {static_cast<uint8_t>(x / 4 + n), static_cast<uint8_t>(y / 3 + n),
                  static_cast<uint8_t>(n * 3), 255});
    }
  return t;
}

struct Profile {
  Profile() {
    sv::AppConfig cfg;
    cfg.contentRoot = SV_CONTENT_DIR;
    app = std::make_unique<sv::App>(cfg);
    sv::game::RegisterGame(*app);
    save = std::make_unique<sv::game::SaveManager>(*app);
    names.clear();
    for (auto& p : sv::game::LoadGhostProfiles(*app)) names.push_back(p->name);
  }
  std::unique_ptr<sv::App> app;
  std::unique_ptr<sv::game::SaveManager> save;
  std::vector<std::string> names;
};

// Saving the photo of one kind while `state.range(0)` others are stored already.
// Arguments: photos already stored, grain of the photo.
void BM_SetGhostPhoto(benchmark::State& state) {
  Profile p;
  sv::Texture photo = Photo(1, static_cast<int>(state.range(1)));
  for (int64_t i = 0; i < state.range(0); ++i) p.save->SetGhostPhoto("Stored " + std::to_string(i), &photo);
  for (auto _ : state) p.save->SetGhostPhoto("Ash Monk", &photo);
  state.counters["storedBytes"] = static_cast<double>(p.app->store().GetString("GhostSaves").size());
}
BENCHMARK(BM_SetGhostPhoto)
    ->Args({0, 40})
    ->Args({9, 40})
    ->Args({0, 0})
    ->Args({9, 0})
    ->Unit(benchmark::kMillisecond);

void BM_TryGetGhostPhoto(benchmark::State& state) {
  Profile p;
  sv::Texture photo = Photo(2);
  p.save->SetGhostPhoto("Ash Monk", &photo);
  for (auto _ : state) {
    std::shared_ptr<sv::Texture> out;
    benchmark::DoNotOptimize(p.save->TryGetGhostPhoto("Ash Monk", out));
  }
}
BENCHMARK(BM_TryGetGhostPhoto)->Unit(benchmark::kMillisecond);

// The start screen reads the map once, checking every photo so a damaged one is set aside at once.
void BM_LoadGhostsWithEveryKindPhotographed(benchmark::State& state) {
  Profile p;
  sv::Texture photo = Photo(3);
  for (auto& n : p.names) p.save->SetGhostPhoto(n, &photo);
  for (auto _ : state) p.save->LoadGhosts();
  state.counters["photos"] = static_cast<double>(p.names.size());
}
BENCHMARK(BM_LoadGhostsWithEveryKindPhotographed)->Unit(benchmark::kMillisecond);

void BM_GetUnlockedDifficulty(benchmark::State& state) {
  Profile p;
  sv::Texture photo = Photo(4);
  for (auto& n : p.names) p.save->SetGhostPhoto(n, &photo);
  for (auto _ : state) benchmark::DoNotOptimize(p.save->GetUnlockedDifficulty());
}
BENCHMARK(BM_GetUnlockedDifficulty)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
