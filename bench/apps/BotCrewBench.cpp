// What the leader's bots cost the leader's device: one frame of a leader in ShadowVORN with N bots of its
// "Add bots" stepped after it (each bot its own device over the in-process hub, playing with its bot
// hunter), and the longest single frame while the location loads on the leader and on every bot in that
// frame's steps (the hitch a person at the window sees when the mission starts). No rendering.
//
// BM_LeaderFrameWithBots/N: one leader frame with N bots (x_realtime: simulated seconds per wall second);
// counters loadFrameMs (the longest frame from the start to every set-up's end) and setUpFrames.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "engine/App.h"
#include "engine/ui/UI.h"
#include "game/Registration.h"
#include "game/composition/GameIniter.h"
#include "game/composition/LocationIniter.h"
#include "game/composition/StartScreenIniter.h"
#include "game/persistence/SaveManager.h"
#include "net/NetworkClient.h"
#include "net/Registration.h"
#include "net/core/Hub.h"
#include "play/BotCrew.h"
#include "play/LobbyControls.h"

namespace {

using namespace sv;

class LeaderWithBots {
 public:
  explicit LeaderWithBots(int bots) {
    AppConfig cfg;
    cfg.name = "leader";
    leader_ = std::make_unique<App>(cfg);
    App& a = *leader_;
    a.log().SetCapacity(4096);
    net::RegisterNetComponents(a.registry());
    game::RegisterGame(a);
    game::SaveManager(a).SetPlayerData({"Leader", 0, game::Difficulty::Easy, "Female", false}, true);
    net::ConnectSettings& s = a.Service<net::NetworkClient>().settings();
    s.carrier = net::Carrier::Hub;
    s.hub = &hub_;
    crew_ = std::make_unique<play::BotCrew>(a);
    crew_->FollowFrames();
    game::GameIniter::InitGame(a);
    ok_ = Until([&] {
      auto* start = a.FindObjectOfType<game::StartScreenIniter>();
      return start && start->initialized();
    });
    ok_ = ok_ && play::TapButton(a, "MultiplayerButton", "Multiplayer button").empty() &&
          Until([&] { return play::InTeamsWindow(a); });
    play::LobbyPlan create;
    create.way = play::LobbyPlan::Way::Create;
    ok_ = ok_ && play::EnterTeam(a, create).empty() && Until([&] { return play::InTeamHub(a); });
    if (ok_ && bots > 0) {
      crew_->Add(a.Service<net::NetworkClient>().CurrentTeam()->name, bots);
      ok_ = Until([&] { return crew_->arriving() == 0 && play::HubAvatars(a) == bots + 1; });
    }
    ok_ = ok_ && static_cast<int>(crew_->size()) == bots;
    // The hub lets the start be pressed only once every member that came stands ready in it.
    ok_ = ok_ && Until([&] {
            GameObject* start = a.FindObject("StartButton");
            Button* button = start ? start->GetComponent<Button>() : nullptr;
            return button && button->IsInteractable();
          });
  }
  ~LeaderWithBots() {
    crew_.reset();
    leader_.reset();
  }

  // Taps start and steps until every set-up is over; the longest frame, in milliseconds.
  double Start() {
    App& a = *leader_;
    double worst = 0;
    ok_ = ok_ && play::TapButton(a, "StartButton", "start button").empty();
    ok_ = ok_ && Until(
                     [&] {
                       auto* initer = a.FindObjectOfType<game::LocationIniter>();
                       if (!initer || !initer->setupFinished()) return false;
                       for (play::Member* bot : crew_->members())
                         if (!bot->setupDone) return false;
                       return true;
                     },
                     &worst);
    return worst;
  }
  void Step() { leader_->Step(); }
  bool ok() const { return ok_; }
  int setUpFrames = 0;

 private:
  bool Until(const std::function<bool()>& done, double* worstMs = nullptr) {
    for (int frames = 0; frames < 60 * 120; ++frames) {
      if (done()) {
        if (worstMs) setUpFrames = frames;
        return true;
      }
      auto t0 = std::chrono::steady_clock::now();
      leader_->Step();
      double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
      if (worstMs) *worstMs = std::max(*worstMs, ms);
    }
    return false;
  }

  net::Hub hub_;  // before the devices: they go first
  std::unique_ptr<App> leader_;
  std::unique_ptr<play::BotCrew> crew_;
  bool ok_ = true;
};

void BM_LeaderFrameWithBots(benchmark::State& state) {
  LeaderWithBots team(static_cast<int>(state.range(0)));
  double loadFrame = team.Start();
  if (!team.ok()) {
    state.SkipWithError("the leader and its bots did not reach the location");
    return;
  }
  for (auto _ : state) team.Step();
  state.counters["loadFrameMs"] = loadFrame;
  state.counters["setUpFrames"] = team.setUpFrames;
  state.counters["x_realtime"] =
      benchmark::Counter(static_cast<double>(state.iterations()) / 60.0, benchmark::Counter::kIsRate);
}
// The first minute of play after the set-up, while the bots carry tools in and search the house.
BENCHMARK(BM_LeaderFrameWithBots)->Arg(0)->Arg(1)->Arg(3)->Unit(benchmark::kMicrosecond)->Iterations(60 * 60);

}  // namespace

BENCHMARK_MAIN();
