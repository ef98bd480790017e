// A team of N simulated devices in one process: one App per member, joined over the in-process hub
// (member 0 creates the team, the others join it), stepped together frame by frame.
//
//   test::TeamFixture team({.members = 3, .prepareApp = [](App& a) { game::RegisterGame(a); }});
//   team.LoadSceneAll("ShadowVORN");
//   team.RunFor(2.0);
//   EXPECT_TRUE(team.client(0).IsMasterClient());
//   EXPECT_EQ(team.app(2).FindObjectsOfType<Door>().size(), 4u);
//
// Members step in index order within a frame, so with no hub delay a message sent by member 0 during a
// frame reaches members 1..N-1 in that same frame and member 0's own later frames. Set `hub` for
// delay, jitter and loss, and CutOff(i) to take a member off the network.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/App.h"
#include "engine/Registry.h"
#include "net/NetworkClient.h"
#include "net/Registration.h"
#include "net/core/Hub.h"

namespace sv::test {

struct TeamFixtureOptions {
  int members = 2;
  std::string teamName = "ABC12";
  net::TeamOptions teamOptions;
  net::HubSettings hub;
  // Content folder of every App; empty: the game's content folder.
  std::filesystem::path contentRoot;
  // Runs on each new App before it connects: register game components, set properties or a nickname.
  std::function<void(App&, int index)> prepareApp;
  // Fault injection on a member's own side of its link: each new hub link of member `index` passes
  // through this, and the member uses what it returns. Unset: the hub's links as they are.
  std::function<std::unique_ptr<net::ClientTransport>(std::unique_ptr<net::ClientTransport>, int index)>
      wrapLink;
  // Whether the members join the team while the fixture is built (otherwise they are only connected).
  bool joinTeam = true;
  bool logToStderr = false;
  // The longest any set-up step may take, in frames.
  int setupFrames = 600;
};

class TeamFixture {
 public:
  explicit TeamFixture(TeamFixtureOptions options = {}) : options_(std::move(options)), hub_(options_.hub) {
    for (int i = 0; i < options_.members; ++i) AddMember(options_.joinTeam);
  }

  // ---- members ----
  int size() const { return static_cast<int>(apps_.size()); }
  App& app(int i) { return *apps_.at(static_cast<size_t>(i)); }
  net::NetworkClient& client(int i) { return app(i).Service<net::NetworkClient>(); }
  Log& log(int i) { return app(i).log(); }
  net::Hub& hub() { return hub_; }
  const std::string& teamName() const { return options_.teamName; }

  // Adds a device: connected to the hub, and in the team when `join` (creating it when it is the first
  // or when the team is gone). Returns its index. Later joiners are how buffered state gets tested.
  int AddMember(bool join = true) {
    int index = size();
    AppConfig cfg;
    cfg.name = "member" + std::to_string(index);
    cfg.contentRoot = options_.contentRoot;
    cfg.seed = 1000 + static_cast<uint64_t>(index);
    cfg.logToStderr = options_.logToStderr;
    apps_.push_back(std::make_unique<App>(cfg));
    App& a = *apps_.back();
    net::RegisterNetComponents(a.registry());
    if (options_.prepareApp) options_.prepareApp(a, index);
    net::NetworkClient& c = a.Service<net::NetworkClient>();
    c.settings().carrier = net::Carrier::Hub;
    c.settings().hub = &hub_;
    if (options_.wrapLink) {
      c.settings().carrier = net::Carrier::Custom;
      c.settings().makeTransport = [this, index] { return options_.wrapLink(hub_.Connect(), index); };
    }
    if (c.NickName().empty()) c.SetNickName("Player" + std::to_string(index));
    c.Connect();
    EXPECT_TRUE(StepUntil([&] { return c.IsConnected(); })) << cfg.name << " did not connect to the hub";
    if (join) Join(index);
    return index;
  }

  // Member `i` joins the fixture's team, or creates it when nobody holds it.
  void Join(int i) {
    net::NetworkClient& c = client(i);
    net::Relay::TeamInfo info;
    if (hub_.relay().FindTeam(options_.teamName, info))
      c.JoinTeam(options_.teamName);
    else
      c.CreateTeam(options_.teamName, options_.teamOptions);
    EXPECT_TRUE(StepUntil([&] { return c.InTeam(); })) << "member " << i << " did not enter the team";
    // Everyone else has seen the new member once this holds.
    EXPECT_TRUE(StepUntil([&] {
      for (int k = 0; k < size(); ++k)
        if (client(k).InTeam() && !client(k).FindMember(c.LocalActorNumber())) return false;
      return true;
    }));
  }

  // ---- stepping ----
  void StepAll(int frames = 1) {
    for (int f = 0; f < frames; ++f)
      for (auto& a : apps_) a->Step();
  }
  // Steps fixed frames until at least `seconds` of real time have passed on every member.
  void RunFor(double seconds) { StepAll(static_cast<int>(seconds * 60.0 + 0.5)); }
  // Steps until `done` holds (checked before each frame); false when it still fails after maxFrames.
  bool StepUntil(const std::function<bool()>& done, int maxFrames = -1) {
    if (maxFrames < 0) maxFrames = options_.setupFrames;
    for (int f = 0; f < maxFrames; ++f) {
      if (done()) return true;
      StepAll();
    }
    return done();
  }

  // ---- scenes and faults ----
  // Loads content "Scenes/<name>" on every member; false when any member could not.
  bool LoadSceneAll(const std::string& name) {
    bool ok = true;
    for (auto& a : apps_) ok = a->LoadScene(name) && ok;
    return ok;
  }
  // Takes member `i` off the network; after the hub's cutTimeout everyone sees it away, and it rejoins
  // by itself unless its client's rejoinSeconds is 0 (then it is gone once the relay's window ends).
  bool CutOff(int i) { return hub_.CutOff(options_.teamName, client(i).LocalActorNumber()); }

  template <class T>
  T* Find(int i) {
    return app(i).FindObjectOfType<T>();
  }

 private:
  TeamFixtureOptions options_;
  net::Hub hub_;  // declared before the Apps: they go first
  std::vector<std::unique_ptr<App>> apps_;
};

}  // namespace sv::test
