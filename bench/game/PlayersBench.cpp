// The players' share of a location: the set-up handshake for a whole team, and the frames that follow
// with every member walking, looking around and casting the HUD's centre ray each frame, over the
// in-process hub in ShadowVORN (its ghost running on the master client). No rendering.
//
// BM_LocationSetUp/N: one load of the location and its counted set-up for N members, to the last call.
// BM_TeamFrame/N: one frame of all N members (x_realtime: simulated seconds per wall second).
#include <benchmark/benchmark.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/App.h"
#include "game/Registration.h"
#include "game/audio/AudioManager.h"
#include "game/composition/GameIniter.h"
#include "game/composition/LocationIniter.h"
#include "game/persistence/SaveManager.h"
#include "game/player/PlayerBehaviour.h"
#include "game/player/PlayerController.h"
#include "net/NetworkClient.h"
#include "net/Registration.h"
#include "net/core/Hub.h"

namespace {

using namespace sv;
using namespace sv::game;

class Team {
 public:
  explicit Team(int members) {
    for (int i = 0; i < members; ++i) {
      AppConfig cfg;
      cfg.name = "member" + std::to_string(i);
      apps_.push_back(std::make_unique<App>(cfg));
      App& a = *apps_.back();
      a.log().SetCapacity(4096);
      net::RegisterNetComponents(a.registry());
      RegisterGame(a);
      {
        App::Scope scope(a);
        a.Instantiate(GameIniter::audioManagerTemplate);
      }
      PlayerData record;
      record.nickName = "Bench" + std::to_string(i);
      record.skinID = i % 4;
      record.sex = i % 2 ? "Female" : "Male";
      SaveManager(a).SetPlayerData(record, true);
      net::NetworkClient& c = a.Service<net::NetworkClient>();
      c.settings().carrier = net::Carrier::Hub;
      c.settings().hub = &hub_;
      c.Connect();
      Until([&] { return c.IsConnected(); });
      if (i == 0)
        c.CreateTeam("BNCH1");
      else
        c.JoinTeam("BNCH1");
      Until([&] { return c.InTeam(); });
    }
    Until([&] {
      for (auto& a : apps_)
        if (a->Service<net::NetworkClient>().Members().size() != apps_.size()) return false;
      return true;
    });
  }
  // Loads the location everywhere and runs the set-up to its last call; the frames it took.
  int SetUp() {
    for (auto& a : apps_) {
      a->random().Seed(StableHash("BNCH1"));
      a->LoadScene("ShadowVORN");
    }
    return Until([&] {
      auto* initer = apps_[0]->FindObjectOfType<LocationIniter>();
      return initer && initer->setupFinished();
    });
  }
  void Step() {
    for (auto& a : apps_) a->Step();
  }
  int Until(const std::function<bool()>& done) {
    int frames = 0;
    while (!done() && frames < 20000) {
      Step();
      ++frames;
    }
    return frames;
  }
  std::vector<std::unique_ptr<App>>& apps() { return apps_; }

 private:
  net::Hub hub_;
  std::vector<std::unique_ptr<App>> apps_;
};

void BM_LocationSetUp(benchmark::State& state) {
  int frames = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto team = std::make_unique<Team>(static_cast<int>(state.range(0)));
    state.ResumeTiming();
    frames = team->SetUp();
    state.PauseTiming();
    team.reset();
    state.ResumeTiming();
  }
  state.counters["frames"] = frames;
}
BENCHMARK(BM_LocationSetUp)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);

void BM_TeamFrame(benchmark::State& state) {
  Team team(static_cast<int>(state.range(0)));
  team.SetUp();
  int frame = 0;
  for (auto _ : state) {
    // Everyone walks in slow circles and drags the view now and then, so the mover, the look and the
    // HUD's ray all run as in play.
    for (size_t i = 0; i < team.apps().size(); ++i) {
      Input& in = team.apps()[i]->input();
      float phase = static_cast<float>(frame + static_cast<int>(i) * 40) * 0.02f;
      in.SetJoystick({std::sin(phase), std::cos(phase)});
      if (frame % 30 == 0) in.TouchDown(1, {1200, 500});
      if (frame % 30 == 10) in.TouchMove(1, {1300, 520});
      if (frame % 30 == 20) in.TouchUp(1);
    }
    team.Step();
    ++frame;
  }
  state.counters["x_realtime"] =
      benchmark::Counter(static_cast<double>(state.iterations()) / 60.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TeamFrame)->Arg(1)->Arg(4)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
