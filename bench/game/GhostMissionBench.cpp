// One simulated minute of a four-member mission in ShadowVORN with the ghost running: four Apps over the
// in-process hub, stepped at the fixed 1/60 s, no rendering. The players wander between the navigation
// points of the ghost's room and ask for a sign every few seconds, so the minute holds idle walks with their
// flickering visibility calls, the room check, pre-hunts, hunts with their chase and, now and then, a kill.
//
// Reports x_realtime: simulated seconds per second of wall time, for the whole team on one thread.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/App.h"
#include "game/Registration.h"
#include "game/audio/AudioManager.h"
#include "game/composition/LocationIniter.h"
#include "game/ghost/Ghost.h"
#include "game/interactables/Room.h"
#include "game/player/PlayerBehaviour.h"
#include "net/NetworkClient.h"
#include "net/core/Hub.h"

namespace {

using namespace sv;
using namespace sv::game;

constexpr int kMembers = 4;
constexpr int kFramesPerMinute = 60 * 60;

std::shared_ptr<GhostProfile> BenchKind() {
  auto kind = std::make_shared<GhostProfile>();
  kind->name = "BenchKind";
  kind->speed = 1.8f;
  kind->preHuntDelay = 6;
  kind->huntDuration = 14;
  kind->IdleEffect = {2, 1};
  kind->GiveMeASign_InRoom = {12, 4};
  kind->GiveMeASign = {6, 2};
  kind->huntChance = {10, 40, 60, 90};
  kind->fearMultipliyer = {1, 1.5f, 2};
  return kind;
}

class Mission {
 public:
  Mission() {
    for (int i = 0; i < kMembers; ++i) {
      AppConfig cfg;
      cfg.name = "member" + std::to_string(i);
      cfg.seed = 1000 + static_cast<uint64_t>(i);
      apps_.push_back(std::make_unique<App>(cfg));
      App& a = *apps_.back();
      a.log().SetCapacity(4096);
      RegisterGame(a);
      net::NetworkClient& c = a.Service<net::NetworkClient>();
      c.settings().carrier = net::Carrier::Hub;
      c.settings().hub = &hub_;
      c.SetNickName("Bench" + std::to_string(i));
      c.Connect();
      Until([&] { return c.IsConnected(); });
      if (i == 0)
        c.CreateTeam("BENCH");
      else
        c.JoinTeam("BENCH");
      Until([&] {
        for (auto& other : apps_)
          if (other->Service<net::NetworkClient>().Members().size() != apps_.size()) return false;
        return true;
      });
    }
    for (auto& a : apps_) {
      if (!a->LoadScene("ShadowVORN")) std::abort();
      if (!AudioManager::instance(*a)) a->Instantiate("Prefabs/AudioManager");
      Ghost* g = a->FindObjectOfType<Ghost>();
      if (!g) std::abort();
      g->isRandomProfile = false;
      g->profile = Asset<GhostProfile>(BenchKind());
    }
    Until([&] { return apps_[0]->FindObjectOfType<LocationIniter>()->setupFinished(); });
    ghost_ = apps_[0]->FindObjectOfType<Ghost>();
    for (auto& p : ghost_->startRoom->navigationPoints) route_.push_back(p->transform().position());
  }

  void StopGhost() {
    apps_[0]->Destroy(*ghost_);
    StepAll();
  }

  void StepAll() {
    for (auto& a : apps_) a->Step();
  }

  // One simulated minute of play. Kept out of line so that a profile can collect exactly this
  // (valgrind --tool=callgrind --collect-atstart=no --toggle-collect='*Mission::PlayMinute*').
  [[gnu::noinline]] void PlayMinute() {
    for (int f = 0; f < kFramesPerMinute; ++f) {
      if (f % 120 == 0) Wander(f / 120);
      if (f % 300 == 150) Ask(f / 300);
      StepAll();
    }
  }

 private:
  template <class F>
  void Until(F done) {
    for (int k = 0; k < 60 * 60 && !done(); ++k) StepAll();
    if (!done()) std::abort();
  }
  PlayerBehaviour* LocalPlayer(int i) {
    for (PlayerBehaviour* p : apps_[static_cast<size_t>(i)]->FindObjectsOfType<PlayerBehaviour>())
      if (p->isLocal()) return p;
    return nullptr;
  }
  // Every two seconds each living player steps to another point of the ghost's room.
  void Wander(int turn) {
    for (int i = 0; i < kMembers; ++i)
      if (PlayerBehaviour* p = LocalPlayer(i); p && !p->isDead) {
        Vector3 at = route_[static_cast<size_t>(turn + i) % route_.size()];
        p->transform().SetPosition(
            at + Vector3{0.4f * static_cast<float>(i % 2), 0, 0.4f * static_cast<float>(i / 2)});
      }
  }
  void Ask(int turn) {
    int i = turn % kMembers;
    if (PlayerBehaviour* p = LocalPlayer(i); p && !p->isDead) p->OnLocalPlayerSaidPhrase(Phrase::GiveMeASign);
  }

  net::Hub hub_;  // before the Apps: they go first
  std::vector<std::unique_ptr<App>> apps_;
  Ghost* ghost_ = nullptr;
  std::vector<Vector3> route_;
};

// Argument 1: the ghost runs. Argument 0: the same minute with the ghost's logic removed after its set-up,
// which shows what the rest of the mission (players, physics, network, house) costs on its own.
void BM_GhostMissionMinute(benchmark::State& state) {
  double simulated = 0, wall = 0;
  for (auto _ : state) {
    Mission mission;  // built outside the measured time
    if (state.range(0) == 0) mission.StopGhost();
    auto start = std::chrono::steady_clock::now();
    mission.PlayMinute();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(seconds);
    simulated += 60;
    wall += seconds;
  }
  state.counters["x_realtime"] = simulated / wall;
  state.counters["frames"] = kFramesPerMinute * kMembers;
}
BENCHMARK(BM_GhostMissionMinute)
    ->ArgName("ghost")
    ->Arg(1)
    ->Arg(0)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
