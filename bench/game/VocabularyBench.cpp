// What a member pays once, when it first connects, for the vocabulary it brings to a team: one detached
// instance of every registered component to read its remote calls, and a hash of every content file.
#include <benchmark/benchmark.h>

#include <algorithm>

#include "engine/App.h"
#include "game/Registration.h"
#include "net/Vocabulary.h"

namespace {

void BM_VocabularyOfTheShippedGame(benchmark::State& state) {
  sv::AppConfig cfg;
  cfg.contentRoot = SV_CONTENT_DIR;
  sv::App app(cfg);
  sv::game::RegisterGame(app);
  size_t calls = 0;
  for (auto _ : state) {
    sv::net::Vocabulary v = sv::net::DescribeVocabulary(app.registry(), cfg.contentRoot);
    benchmark::DoNotOptimize(v.hash);
    calls = static_cast<size_t>(std::count(v.text.begin(), v.text.end(), '\n'));
  }
  state.counters["lines"] = static_cast<double>(calls);
}
BENCHMARK(BM_VocabularyOfTheShippedGame)->Unit(benchmark::kMillisecond);

void BM_ContentRevision(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(sv::net::ContentRevision(SV_CONTENT_DIR));
}
BENCHMARK(BM_ContentRevision)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
