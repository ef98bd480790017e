// Navigation costs in the two-room test scene: a path across both rooms through the doorway, and
// building the mesh from scratch (what the cache saves on a reload).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "engine/App.h"
#include "engine/navigation/NavMesh.h"

namespace {

using namespace sv;

void BM_PathQueryAcrossScene(benchmark::State& state) {
  App app;
  if (!app.LoadScene("PhysicsTest")) {
    state.SkipWithError("PhysicsTest scene did not load");
    return;
  }
  NavMesh& mesh = app.scene().Service<NavMesh>();
  NavMeshPath path;
  path.corners.reserve(64);
  // From the south-west corner of room A to the south-east corner of room B: up to the doorway and
  // back down, varied a little per query.
  int i = 0;
  for (auto _ : state) {
    float jitter = static_cast<float>(i++ & 7) * 0.1f;
    bool ok = mesh.CalculatePath({-9 + jitter, 0, -4}, {9 - jitter, 0, -4 + jitter}, path);
    benchmark::DoNotOptimize(ok);
  }
  state.counters["corners"] = static_cast<double>(path.corners.size());
  state.counters["length"] = path.Length();
}
BENCHMARK(BM_PathQueryAcrossScene)->Unit(benchmark::kMicrosecond);

void BM_NavMeshBuildUncached(benchmark::State& state) {
  App app;
  if (!app.LoadScene("PhysicsTest")) {
    state.SkipWithError("PhysicsTest scene did not load");
    return;
  }
  NavMesh& mesh = app.scene().Service<NavMesh>();
  for (auto _ : state) {
    app.Service<NavMeshCache>().Clear();
    benchmark::DoNotOptimize(mesh.Rebuild());
  }
  state.counters["polygons"] = mesh.polygonCount();
}
BENCHMARK(BM_NavMeshBuildUncached)->Unit(benchmark::kMillisecond);

void BM_NavMeshBuildCached(benchmark::State& state) {
  App app;
  if (!app.LoadScene("PhysicsTest")) {
    state.SkipWithError("PhysicsTest scene did not load");
    return;
  }
  NavMesh& mesh = app.scene().Service<NavMesh>();
  for (auto _ : state) benchmark::DoNotOptimize(mesh.Rebuild());
}
BENCHMARK(BM_NavMeshBuildCached)->Unit(benchmark::kMicrosecond);

// What a second run pays with a cache folder: the mesh read back from its file instead of built.
void BM_NavMeshLoadFromDisk(benchmark::State& state) {
  AppConfig cfg;
  cfg.cacheFolder = std::filesystem::temp_directory_path() / ("sv-navbench-" + std::to_string(::getpid()));
  App app(cfg);
  app.Service<NavMeshCache>().Clear();
  if (!app.LoadScene("PhysicsTest")) {
    state.SkipWithError("PhysicsTest scene did not load");
    return;
  }
  NavMesh& mesh = app.scene().Service<NavMesh>();
  for (auto _ : state) {
    app.Service<NavMeshCache>().Clear();
    benchmark::DoNotOptimize(mesh.Rebuild());
  }
  state.counters["from_disk"] = app.Service<NavMeshCache>().diskHits();
  std::filesystem::remove_all(cfg.cacheFolder);
}
BENCHMARK(BM_NavMeshLoadFromDisk)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
