// The frame loop's fixed costs: per-frame callbacks, routine resumes and template instancing.
#include <benchmark/benchmark.h>

#include "engine/App.h"
#include "engine/Registry.h"
#include "engine/Resources.h"

namespace {

using namespace sv;

// Times three parts of the frame loop with one tiny component as the load: many objects with an
// Update each, many routines on a single object, and a tree built from JSON. The first two fill
// the App and step it once before the timed loop, so one iteration there is one later frame. The
// third never steps the App and times only the instancing.
class Spinner : public Component {
  SV_COMPONENT(Spinner, Component)
 public:
  float angle = 0;
  float speed = 1;
  // The key must match "speed" in the template's JSON below; angle is left out, so a new instance
  // starts at 0.
  void Reflect(Reflector& r) override { r.Field("speed", speed); }
  void Update() override { angle += speed; }
  // Never finishes: each resume adds one and waits for the next frame, so the load stays constant.
  Routine IEveryFrame() {
    while (true) {
      ++resumes;
      co_await NextFrame{};
    }
  }
  int64_t resumes = 0;
};

void BM_PerFrameCallbacks(benchmark::State& state) {
  App app;
  const int n = static_cast<int>(state.range(0));
  for (int i = 0; i < n; ++i) app.CreateObject("o").AddComponent<Spinner>();
  app.Step();
  for (auto _ : state) app.Step();
  // Seconds per callback: the inverse of the item rate.
  state.SetItemsProcessed(state.iterations() * n);
  // The rate flag multiplies n by the iterations and divides by the time, then the invert flips
  // it: 10000 callbacks in a 50 us step give 5 ns.
  state.counters["per_callback"] =
      benchmark::Counter(n, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PerFrameCallbacks)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_RoutineResumes(benchmark::State& state) {
  App app;
  const int n = static_cast<int>(state.range(0));
  auto& owner = app.CreateObject("owner");
  auto& s = owner.AddComponent<Spinner>();
  s.speed = 0;
  // All n routines share this one component, so its own Update adds a single callback per step
  // beside n resumes.
  for (int i = 0; i < n; ++i) s.StartRoutine(s.IEveryFrame());
  app.Step();
  for (auto _ : state) app.Step();
  state.SetItemsProcessed(state.iterations() * n);
  state.counters["per_resume"] =
      benchmark::Counter(n, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RoutineResumes)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_InstantiateTemplate20(benchmark::State& state) {
  App app;
  // The template names its component by string, so the type has to be registered before
  // Instantiate.
  app.registry().Add<Spinner>();
  // A 20-object template: a root with 19 children, each with a component and a few fields.
  auto tmpl = std::make_shared<Template>();
  Json root = {{"name", "Root"}, {"components", Json::array({{{"type", "Spinner"}, {"speed", 2}}})}};
  Json children = Json::array();
  // Values differ per child: the last, i = 18, gets x 18, a rotation of 180 and speed 18.
  for (int i = 0; i < 19; ++i)
    children.push_back({{"name", "Child" + std::to_string(i)},
                        {"position", {i, 0, 0}},
                        {"rotation", {0, i * 10, 0}},
                        {"components", Json::array({{{"type", "Spinner"}, {"speed", i}}})}});
  root["children"] = children;
  tmpl->root = root;
  for (auto _ : state) {
    GameObject* o = app.Instantiate(*tmpl);
    benchmark::DoNotOptimize(o);
    state.PauseTiming();
    app.Destroy(*o);
    state.ResumeTiming();
  }
  // One item is a whole tree of 20 objects, not one object.
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_InstantiateTemplate20)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
