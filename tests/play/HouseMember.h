// One member alone in the shipped house, played through the play library as the runner and the bot crew
// play it: its device over the in-process hub, in a team of one, the mission set up, and everything its
// play reports kept in order.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/App.h"
#include "game/composition/LocationIniter.h"
#include "game/core/MissionSeed.h"
#include "net/NetworkClient.h"
#include "net/core/Hub.h"
#include "play/BotHunter.h"
#include "play/Member.h"

namespace sv::test {

class HouseMember {
 public:
  struct Reported {
    int line;
    play::Outcome outcome;
  };

  explicit HouseMember(const std::string& team = "PLAY1") {
    member_ = play::MakeMember({});
    net::ConnectSettings s;
    s.carrier = net::Carrier::Hub;
    s.hub = &hub_;
    member_->client->Connect(s);
    EXPECT_TRUE(StepUntil([&] { return member_->client->IsConnected(); }, 5));
    member_->client->CreateTeam(team);
    EXPECT_TRUE(StepUntil([&] { return member_->client->InTeam(); }, 5));
    game::SeedMission(app(), team, 0);
    EXPECT_TRUE(app().LoadScene("ShadowVORN"));
    EXPECT_TRUE(StepUntil(
        [&] {
          auto* setup = app().FindObjectOfType<game::LocationIniter>();
          return setup && setup->setupFinished();
        },
        60))
        << "the house's set-up did not finish";
    playStart_ = app().time().realtimeSinceStartup;
    player.run.playTime = [this](const play::Member&) { return PlayTime(); };
    player.run.teamName = team;
    player.run.talk = std::make_shared<play::BotTeamTalk>();
    player.run.reports.outcome = [this](const play::Member&, int line, const play::Outcome& o) {
      outcomes.push_back({line, o});
    };
    player.run.reports.door = [this](const play::Member&, int, const play::DoorStep& d) {
      doors.push_back(d);
    };
    player.run.reports.botTask = [this](const play::Member&, const std::string& t) { tasks.push_back(t); };
  }

  App& app() { return *member_->app; }
  play::Member& member() { return *member_; }
  double PlayTime() { return app().time().realtimeSinceStartup - playStart_; }

  // One frame as the runner plays it: the member's lines, its device's step, what a bot sees.
  void Frame() {
    player.Act(*member_);
    app().Step();
    player.Watch(*member_);
  }
  // Starts one action now and plays frames until it is over (or `seconds` of play pass).
  void Play(play::Action a, double seconds = 30) {
    player.Start(*member_, {++line_, std::move(a)});
    double until = PlayTime() + seconds;
    while (member_->running && PlayTime() < until) Frame();
  }
  // The outcome of the last action started.
  const play::Outcome* Last() const {
    for (auto it = outcomes.rbegin(); it != outcomes.rend(); ++it)
      if (it->line == line_) return &it->outcome;
    return nullptr;
  }
  bool StepUntil(const std::function<bool()>& done, double seconds) {
    double until = app().time().realtimeSinceStartup + seconds;
    while (!done()) {
      if (app().time().realtimeSinceStartup > until) return false;
      app().Step();
    }
    return true;
  }

  play::MemberPlayer player;
  std::vector<Reported> outcomes;
  std::vector<play::DoorStep> doors;
  std::vector<std::string> tasks;

 private:
  net::Hub hub_;  // before the member: it goes first
  std::unique_ptr<play::Member> member_;
  double playStart_ = 0;
  int line_ = 0;
};

}  // namespace sv::test
