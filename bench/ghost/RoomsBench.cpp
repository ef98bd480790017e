// Room and haven queries on the real location: the EMF reader asks IsInHouse and IsInOneRoom in every
// frame while it shows a reading, the ghost once a second and the hunt every half second. Compares the
// cached room index with walking the scene on every query.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "engine/App.h"
#include "game/Registration.h"
#include "game/ghost/Haven.h"
#include "game/interactables/Room.h"
#include "game/interactables/RoomManager.h"

namespace {

using namespace sv;
using namespace sv::game;

struct House {
  House() {
    game::RegisterGame(app);
    App::Scope s(app);
    if (!app.LoadScene("ShadowVORN")) std::abort();
    manager = app.FindObjectOfType<RoomManager>();
    // A spread of points over the house and the yard: about a third outside.
    for (int i = 0; i < 256; ++i) {
      float x = -5.0f + static_cast<float>((i * 37) % 300) / 10.0f;
      float z = -10.0f + static_cast<float>((i * 53) % 300) / 10.0f;
      points.push_back({x, 1.0f, z});
    }
  }
  App app;
  RoomManager* manager = nullptr;
  std::vector<Vector3> points;
};

House& TheHouse() {
  static House house;
  return house;
}

void BM_GetRoom(benchmark::State& state) {
  House& h = TheHouse();
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(RoomManager::GetRoom(h.app, h.points[i++ & 255]));
  }
}
BENCHMARK(BM_GetRoom);

void BM_IsInOneRoom(benchmark::State& state) {
  House& h = TheHouse();
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(h.manager->IsInOneRoom(h.points[i & 255], h.points[(i + 7) & 255]));
    ++i;
  }
}
BENCHMARK(BM_IsInOneRoom);

void BM_IsSheltered(benchmark::State& state) {
  House& h = TheHouse();
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(Haven::IsSheltered(h.app, h.points[i++ & 255]));
  }
}
BENCHMARK(BM_IsSheltered);

// The same lookup walking every object of the scene per query, as a lookup without the index would.
void BM_GetRoomWalkingTheScene(benchmark::State& state) {
  House& h = TheHouse();
  size_t i = 0;
  for (auto _ : state) {
    Room* found = nullptr;
    Vector3 p = h.points[i++ & 255];
    for (Room* r : h.app.FindObjectsOfType<Room>())
      if (r->Contains(p)) {
        found = r;
        break;
      }
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(BM_GetRoomWalkingTheScene);

}  // namespace

BENCHMARK_MAIN();
