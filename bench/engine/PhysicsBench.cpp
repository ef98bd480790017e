// Physics costs in the two-room test scene: ray casts, and one fixed step with 40 bodies in play.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "engine/App.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"

namespace {

using namespace sv;

// Rays from head height in room A, fanned over a full turn and from a little up to well down, so each
// ray takes a different route through the broadphase; every one ends on a wall, the door, the table or
// the floor (the rooms have no ceiling, and rays into the sky would flatter the figure).
void BM_RaycastTestScene(benchmark::State& state) {
  App app;
  if (!app.LoadScene("PhysicsTest")) {
    state.SkipWithError("PhysicsTest scene did not load");
    return;
  }
  std::vector<Vector3> dirs;
  for (int i = 0; i < 256; ++i) {
    float yaw = static_cast<float>(i) * 0.7853f * 1.618f,
          pitch = std::sin(static_cast<float>(i) * 0.37f) * 0.25f - 0.15f;
    dirs.push_back(Vector3{std::cos(yaw), pitch, std::sin(yaw)}.Normalized());
  }
  Vector3 from{-6, 1.6f, 1};
  RaycastHit hit;
  Physics::Raycast(app, from, dirs[0], hit, 50);  // the first query of a frame syncs transforms
  size_t i = 0;
  int64_t hits = 0;
  for (auto _ : state) {
    hits += Physics::Raycast(app, from, dirs[i++ & 255], hit, 50);
    benchmark::DoNotOptimize(hit);
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["hit%"] =
      benchmark::Counter(100.0 * static_cast<double>(hits) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_RaycastTestScene);

// One 1/60 s step (transform sync, Bullet, write-back, trigger and contact detection, callbacks) with
// 40 boxes dropped over both rooms. Every 90 steps the boxes are put back in the air, so the
// figure covers falling, impacts and settling, never a world asleep.
void BM_PhysicsStep40Bodies(benchmark::State& state) {
  App app;
  if (!app.LoadScene("PhysicsTest")) {
    state.SkipWithError("PhysicsTest scene did not load");
    return;
  }
  std::vector<GameObject*> boxes;
  std::vector<Vector3> starts;
  for (int i = 0; i < 40; ++i) {
    float x = -8.5f + static_cast<float>(i % 10) * 1.9f, z = -3 + static_cast<float>(i / 10) * 2;
    Vector3 p{x + 0.1f * static_cast<float>(i % 3), 0.6f + 0.3f * static_cast<float>(i % 4), z};
    GameObject& o = app.CreateObject("Box" + std::to_string(i));
    o.transform().SetPosition(p);
    o.AddComponent<BoxCollider>().size = {0.3f, 0.3f, 0.3f};
    o.AddComponent<Rigidbody>();
    boxes.push_back(&o);
    starts.push_back(p);
  }
  PhysicsWorld& world = app.scene().Service<PhysicsWorld>();
  int step = 0;
  for (auto _ : state) {
    if (++step % 90 == 0) {
      state.PauseTiming();
      for (size_t i = 0; i < boxes.size(); ++i) {
        boxes[i]->transform().SetPositionAndRotation(starts[i], Quaternion::Identity());
        boxes[i]->GetComponent<Rigidbody>()->SetVelocity({});
      }
      state.ResumeTiming();
    }
    world.Advance(1.0f / 60);
  }
  state.counters["bodies"] = static_cast<double>(world.bodyCount());
}
BENCHMARK(BM_PhysicsStep40Bodies)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
