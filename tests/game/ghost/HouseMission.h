// A mission in the real location "ShadowVORN" for a team of one to four members in one process: the
// location's own set-up spawns the real players, sets up the ghost with a kind chosen by the test, and lays
// out the tools and the loot. The one window the game does not ship yet, the tutorial's revive offer, is a
// plain stand-in laid over the game's content.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "game/composition/LocationIniter.h"
#include "game/ghost/GhostTeam.h"

namespace sv::game::test {

struct HouseMissionOptions {
  int members = 2;
  bool tutorial = false;
  net::HubSettings hub;  // delay, jitter and loss between the members
};

class HouseMission {
 public:
  HouseMission(std::shared_ptr<GhostProfile> kind, HouseMissionOptions options)
      : options_(options), kind_(std::move(kind)) {
    content_.Add("Windows/TutorialRevive.prefab.json", WindowTemplate("TutorialRevive"));
    sv::test::TeamFixtureOptions t;
    t.members = options_.members;
    t.hub = options_.hub;
    t.contentRoot = content_.Build();
    t.prepareApp = [](App& a, int) { RegisterGame(a); };
    team_ = std::make_unique<sv::test::TeamFixture>(std::move(t));
    Start();
  }
  ~HouseMission() {
    if (::testing::Test::HasFailure())
      for (int i = 0; i < size(); ++i)
        for (auto& e : app(i).log().Entries())
          if (e.level != LogLevel::Info) std::printf("member%d: %s\n", i, e.text.c_str());
  }

  int size() const { return team_->size(); }
  App& app(int i) { return team_->app(i); }
  sv::test::TeamFixture& team() { return *team_; }
  Ghost* ghost(int i = 0) { return app(i).FindObjectOfType<Ghost>(); }
  CallRecorder& calls(int i) { return *recorders_.at(static_cast<size_t>(i)); }
  GhostPresenter& presenter(int i) { return *app(i).FindObjectOfType<GhostPresenter>(); }
  GhostSync& sync(int i) { return *app(i).FindObjectOfType<GhostSync>(); }
  Door& frontDoor(int i) {
    for (Door* d : app(i).FindObjectsOfType<Door>())
      if (d->isMain) return *d;
    throw std::runtime_error("no front door");
  }
  // Member `owner`'s player as member `viewer` holds it.
  PlayerBehaviour& player(int viewer, int owner) {
    int32_t actor = team_->client(owner).LocalActorNumber();
    for (PlayerBehaviour* p : app(viewer).FindObjectsOfType<PlayerBehaviour>())
      if (p->ownerActor() == actor) return *p;
    throw std::runtime_error("no player of member " + std::to_string(owner));
  }
  std::vector<std::string> Windows(int i) {
    std::vector<std::string> out;
    for (Window* w : app(i).FindObjectOfType<WindowsManager>()->windows())
      out.push_back(w->gameObject().name());
    return out;
  }

  void Step(int frames = 1) { team_->StepAll(frames); }
  void RunFor(double seconds) { team_->RunFor(seconds); }
  bool StepUntil(const std::function<bool()>& done, int maxFrames) {
    return team_->StepUntil(done, maxFrames);
  }
  // Puts member i's player at `p` and waits until the master client's copy stands there too.
  void MovePlayer(int i, Vector3 p) {
    player(i, i).transform().SetPosition(p);
    ASSERT_TRUE(StepUntil([&] { return (player(0, i).transform().position() - p).Magnitude() < 0.05f; }, 120))
        << "member " << i << "'s move did not reach the master client";
  }

 private:
  void Start() {
    ASSERT_TRUE(team_->LoadSceneAll("ShadowVORN"));
    // The game's start-up makes the audio manager before any location loads.
    for (int i = 0; i < size(); ++i)
      if (!AudioManager::instance(app(i))) app(i).Instantiate("Prefabs/AudioManager");
    for (int i = 0; i < size(); ++i) {
      Ghost* g = ghost(i);
      ASSERT_NE(g, nullptr) << "ShadowVORN holds no ghost";
      recorders_.push_back(&g->gameObject().AddComponent<CallRecorder>());
      if (kind_) {  // null: the kind is drawn, as in a real mission
        g->isRandomProfile = false;
        g->profile = Asset<GhostProfile>(kind_);
      }
      g->isTutorial = options_.tutorial;
    }
    ASSERT_TRUE(
        StepUntil([&] { return app(0).FindObjectOfType<LocationIniter>()->setupFinished(); }, 60 * 30))
        << "the location's set-up did not finish";
    RunFor(0.5);
  }

  HouseMissionOptions options_;
  std::shared_ptr<GhostProfile> kind_;
  LayeredContent content_;
  std::unique_ptr<sv::test::TeamFixture> team_;
  std::vector<CallRecorder*> recorders_;
};

}  // namespace sv::game::test
