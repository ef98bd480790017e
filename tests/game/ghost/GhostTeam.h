// A team of members in one process, each on the same house with the ghost set up over the in-process hub
// and a ghost kind chosen by the test, plus the stand-ins the ghost talks to before the real tools and
// players exist: a player that records its panic and death, a note, a radio and an EMF reader.
//
// Every member also carries a CallRecorder on the ghost's object, which logs each of the ghost's remote
// calls as it arrives there, with the member's game time, so a test can read the wire order on each one.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/App.h"
#include "engine/Registry.h"
#include "engine/audio/AudioSystem.h"
#include "engine/navigation/NavMeshAgent.h"
#include "engine/ui/UI.h"
#include "game/Registration.h"
#include "game/audio/AudioManager.h"
#include "game/ghost/EMFBrokenZone.h"
#include "game/ghost/Ghost.h"
#include "game/ghost/GhostAnswerers.h"
#include "game/ghost/GhostPresenter.h"
#include "game/ghost/GhostSync.h"
#include "game/ghost/GhostView.h"
#include "game/ghost/Haven.h"
#include "game/ghost/HuntState.h"
#include "game/ghost/PreHuntState.h"
#include "game/interactables/Door.h"
#include "game/interactables/LightManager.h"
#include "game/interactables/LightSwitcher.h"
#include "game/interactables/Room.h"
#include "game/interactables/RoomManager.h"
#include "game/player/Inventory.h"
#include "game/player/PlayerBehaviour.h"
#include "game/scene/WindowsManager.h"
#include "game/tools/ToolItem.h"
#include "net/NetworkClient.h"
#include "net/NetworkView.h"
#include "support/TeamFixture.h"
#include "support/TempContent.h"

namespace sv::game::test {

// ---- stand-ins ----

// A player as far as the ghost is concerned. Records what the ghost's calls ask of it, and whether the
// front door was still locked at the moment of its death on this member.
class TestPlayer : public PlayerBehaviour {
  SV_COMPONENT(TestPlayer, PlayerBehaviour)
 public:
  std::vector<double> panics, panicStops;  // game time on this member
  int localDeaths = 0, syncDeaths = 0;
  double deathTime = -1;
  bool frontDoorLockedAtDeath = false;

  // The real player builds its HUD and skin here; the stand-in keeps only its view.
  void Awake() override { networkView = GetComponent<net::NetworkView>(); }
  void TryDoPanic() override {
    if (!isDead) panics.push_back(app().time().time);
  }
  void StopPanic() override { panicStops.push_back(app().time().time); }
  void LocalDeath() override {
    ++localDeaths;
    NoteDeath();
  }
  void SyncDeath() override {
    ++syncDeaths;
    NoteDeath();
  }

 private:
  void NoteDeath() {
    deathTime = app().time().time;
    for (Door* d : app().FindObjectsOfType<Door>())
      if (d->isMain) frontDoorLockedAtDeath = d->locked;
  }
};

class TestNote : public Component, public GhostWritable {
  SV_COMPONENT(TestNote, Component)
 public:
  bool sign = false;
  int tries = 0;
  EvidenceType answerEvidence() const override { return EvidenceType::Sign; }
  bool hasSign() const override { return sign; }
  bool TrySetSign() override {
    ++tries;
    return true;
  }
};

class TestRadio : public Component, public GhostReplier {
  SV_COMPONENT(TestRadio, Component)
 public:
  int tries = 0;
  EvidenceType answerEvidence() const override { return EvidenceType::Radio; }
  bool TryReply() override {
    ++tries;
    return true;
  }
};

// Logs every call of the ghost's wire protocol on arrival, accepting any sender (the real handlers
// decide who may send).
class CallRecorder : public Component, public net::RpcReceiver {
  SV_COMPONENT(CallRecorder, Component)
 public:
  struct Call {
    std::string name;
    double time;
    std::string args;
  };
  std::vector<Call> calls;

  void DeclareRpcs(net::RpcTable& t) override {
    using S = net::Sender;
    t.Add("SyncSetUpGhost", &CallRecorder::SetUp, S::Any);
    t.Add("SyncFinalInit", &CallRecorder::FinalInit, S::Any);
    t.Add("SetHuntConditions", &CallRecorder::HuntConditions, S::Any);
    t.Add("SyncSetFearValue", &CallRecorder::Fear, S::Any);
    t.Add("SyncSetGhostVisibility", &CallRecorder::Visibility, S::Any);
    t.Add("SyncKill", &CallRecorder::Kill, S::Any);
    t.Add("SyncTryDoPanic", &CallRecorder::Panic, S::Any);
    t.Add("SyncStopPanic", &CallRecorder::StopPanic, S::Any);
    t.Add("SyncStopSound", &CallRecorder::StopSound, S::Any);
    t.Add("SyncSetHandPrint", &CallRecorder::HandPrint, S::Any);
    t.Add("SyncKillGhost", &CallRecorder::KillGhost, S::Any);
    t.Add("SyncEndGame", &CallRecorder::EndGame, S::Any);
    t.Add("SyncPlayHuntSound", &CallRecorder::HuntSound, S::Any);
    t.Add("SyncPlayPreHuntSound", &CallRecorder::PreHuntSound, S::Any);
  }
  // Names of the recorded calls other than the per-frame visibility, in arrival order.
  std::vector<std::string> Names(bool withVisibility = false) const {
    std::vector<std::string> out;
    for (auto& c : calls)
      if (withVisibility || c.name != "SyncSetGhostVisibility") out.push_back(c.name + c.args);
    return out;
  }
  int Count(const std::string& nameWithArgs) const {
    int n = 0;
    for (auto& c : calls) n += (c.name + c.args) == nameWithArgs;
    return n;
  }
  // Game time of the first call with these name and arguments, or -1.
  double TimeOf(const std::string& nameWithArgs) const {
    for (auto& c : calls)
      if (c.name + c.args == nameWithArgs) return c.time;
    return -1;
  }

  // Local events that a test wants in the same sequence as the calls.
  void Note(std::string name, std::string args = {}) { Add(std::move(name), std::move(args)); }

 private:
  void Add(std::string name, std::string args = {}) {
    calls.push_back({std::move(name), app().time().time, std::move(args)});
  }
  static std::string B(bool b) { return b ? "(true)" : "(false)"; }
  static std::string I(int32_t v) { return "(" + std::to_string(v) + ")"; }
  void SetUp(int32_t, int32_t, Vector3, int32_t, std::string) { Add("SyncSetUpGhost"); }
  void FinalInit() { Add("SyncFinalInit"); }
  void HuntConditions(bool h) { Add("SetHuntConditions", B(h)); }
  void Fear(int32_t v) { Add("SyncSetFearValue", I(v)); }
  void Visibility(bool v) { Add("SyncSetGhostVisibility", B(v)); }
  void Kill(int32_t) { Add("SyncKill"); }
  void Panic() { Add("SyncTryDoPanic"); }
  void StopPanic() { Add("SyncStopPanic"); }
  void StopSound() { Add("SyncStopSound"); }
  void HandPrint(Vector3, Vector3) { Add("SyncSetHandPrint"); }
  void KillGhost(int32_t) { Add("SyncKillGhost"); }
  void EndGame() { Add("SyncEndGame"); }
  void HuntSound(int32_t) { Add("SyncPlayHuntSound"); }
  void PreHuntSound(int32_t) { Add("SyncPlayPreHuntSound"); }
};

// An EMF reader that only keeps what it was told, also in the recorder's sequence (as "EMF(false)").
class TestEMFReader : public Component, public EMFBreakable {
  SV_COMPONENT(TestEMFReader, Component)
 public:
  std::vector<bool> statuses;
  void SetBrokenStatus(bool isBroken) override {
    statuses.push_back(isBroken);
    if (auto* r = app().FindObjectOfType<CallRecorder>()) r->Note("EMF", isBroken ? "(true)" : "(false)");
  }
};

// ---- content ----

// The game's content folder with a few test files laid over it. The real files are hard-linked (copied
// where links cannot be made), since the resource loader refuses anything that leads out of its folder.
class LayeredContent {
 public:
  void Add(const std::string& relative, const std::string& text) { extra_.emplace_back(relative, text); }
  std::filesystem::path Build() {
    namespace fs = std::filesystem;
    const fs::path real = SV_CONTENT_DIR;
    for (auto& f : fs::recursive_directory_iterator(real)) {
      if (!f.is_regular_file()) continue;
      fs::path target = dir_.dir() / fs::relative(f.path(), real);
      fs::create_directories(target.parent_path());
      std::error_code ec;
      fs::create_hard_link(f.path(), target, ec);
      if (ec) fs::copy_file(f.path(), target);
    }
    for (auto& [p, text] : extra_) {
      fs::remove(dir_.dir() / p);  // unlink only: the real file stays as it is
      dir_.Write(p, text);
    }
    return dir_.dir();
  }

 private:
  sv::test::TempContent dir_;
  std::vector<std::pair<std::string, std::string>> extra_;
};

// A small house on one floor: the ghost's study (x < -2, where the ghost spawns), a hall (-2..2) with the
// front door on its south side, and a bedroom (x > 2) with a one-door wardrobe in its north-east corner.
// South of z = -5 lies the yard, outside every room, where the players start. The study's points sit at the
// navigation mesh's height (0.05), where the walking ghost stands, so that the idle ghost can tell the
// point it stands on from the others.
inline const char* kTestHouse = R"({
  "objects": [
    {"name": "Floor", "position": [0, -0.1, -5], "components": [{"type": "BoxCollider", "size": [40, 0.2, 30]}]},
    {"name": "Study", "id": "study", "position": [-6, 0, 0],
     "components": [{"type": "Room", "_id": 1, "allowGhostSpawn": true,
                     "navigationPoints": ["#s1", "#s2", "#s3"],
                     "bounds": {"center": [0, 2, 0], "size": [8, 4, 10]}}],
     "children": [
       {"name": "S1", "id": "s1", "position": [-2, 0.05, -3]},
       {"name": "S2", "id": "s2", "position": [-2, 0.05, 3]},
       {"name": "S3", "id": "s3", "position": [2, 0.05, 0]}]},
    {"name": "Hall", "id": "hall", "position": [0, 0, 0],
     "components": [{"type": "Room", "_id": 2, "navigationPoints": ["#h1", "#h2"],
                     "bounds": {"center": [0, 2, 0], "size": [4, 4, 10]}}],
     "children": [{"name": "H1", "id": "h1", "position": [0, 0, -3]}, {"name": "H2", "id": "h2", "position": [0, 0, 3]}]},
    {"name": "Bedroom", "id": "bedroom", "position": [6, 0, 0],
     "components": [{"type": "Room", "_id": 3, "navigationPoints": ["#b1", "#b2", "#b3"],
                     "bounds": {"center": [0, 2, 0], "size": [8, 4, 10]}}],
     "children": [
       {"name": "B1", "id": "b1", "position": [-2, 0, -3]},
       {"name": "B2", "id": "b2", "position": [0, 0, 0]},
       {"name": "B3", "id": "b3", "position": [-2, 0, 3]}]},
    {"name": "Wardrobe", "id": "wardrobe", "position": [9, 0, 4],
     "components": [{"type": "Haven", "doors": ["#wardrobeDoor"], "bounds": {"center": [0, 1.25, 0], "size": [1.6, 2.5, 1.6]}}],
     "children": [{"name": "WardrobeDoorFrame", "position": [-0.8, 0, 0], "children": [
       {"name": "WardrobeDoor", "id": "wardrobeDoor", "components": [{"type": "Door", "_id": 11, "isWardrobe": true}]}]}]},
    {"name": "FrontDoorFrame", "position": [0, 0, -5], "children": [
      {"name": "FrontDoor", "id": "frontDoor", "components": [{"type": "Door", "_id": 10, "isMain": true}]}]},
    {"name": "HallSwitch", "position": [1.9, 1.2, -4], "components": [{"type": "LightSwitcher", "_id": 20}]},
    {"name": "StudySwitch", "position": [-2.1, 1.2, -4], "components": [{"type": "LightSwitcher", "_id": 21}]},
    {"name": "Lights", "components": [{"type": "LightManager"}]},
    {"name": "Rooms", "components": [{"type": "RoomManager"}]},
    {"name": "Canvas", "components": [{"type": "RectTransform"}, {"type": "Canvas"}]},
    {"name": "Windows", "components": [{"type": "WindowsManager"}]},
    {"name": "EMFZone", "id": "emfZone", "active": false, "position": [-6, 1, 0],
     "components": [{"type": "BoxCollider", "isTrigger": true, "size": [8, 2, 10]}, {"type": "EMFBrokenZone"}]},
    {"name": "Ghost", "id": "ghost",
     "components": [
       {"type": "NetworkView", "viewId": 1000},
       {"type": "Ghost", "presenter": "#ghostBody", "EMFBrokenZone": "#emfZone"},
       {"type": "GhostSync"}],
     "children": [
       {"name": "GhostBody", "id": "ghostBody", "position": [-8, 0, -3],
        "components": [
          {"type": "NetworkView", "viewId": 1001},
          {"type": "NetworkTransform"},
          {"type": "NavMeshAgent", "speed": 2},
          {"type": "AudioSource"},
          {"type": "GhostPresenter"}]}]}
  ]
})";

inline const char* kTestSkin = R"({
  "name": "TestSkin",
  "components": [{"type": "Animator"}],
  "children": [{"name": "Body", "position": [0, 1, 0], "components": [{"type": "SkinnedMeshRenderer", "mesh": "Capsule"}]}]
})";

inline const char* kTestPlayerTemplate = R"({
  "name": "TestPlayer",
  "components": [{"type": "NetworkView"}, {"type": "NetworkTransform"}, {"type": "TestPlayer"}]
})";

inline std::string WindowTemplate(const std::string& name) {
  return R"({"name": ")" + name +
         R"(", "components": [{"type": "RectTransform"}, {"type": "PromptWindow"}]})";
}

// ---- the team ----

struct GhostTeamOptions {
  int members = 2;
  std::string scene = "GhostTestHouse";
  // Where member i's player starts; default: in the yard, apart from each other.
  std::function<Vector3(int)> playerStart = [](int i) { return Vector3{-6.0f + 4.0f * i, 0, -9}; };
  bool tutorial = false;
  net::HubSettings hub;
};

// An evidence slot of a test kind.
inline GhostProfile::EvidenceSlot Slot(EvidenceType type, int32_t chance) {
  auto e = std::make_shared<Evidence>();
  e->_evidenceType = type;
  GhostProfile::EvidenceSlot s;
  s.evidence = Asset<Evidence>(e);
  s.chance = chance;
  return s;
}

// A ghost kind for tests: no reaction to anything unless the test says so.
inline std::shared_ptr<GhostProfile> TestKind() {
  auto p = std::make_shared<GhostProfile>();
  p->name = "TestKind";
  p->speed = 2;
  p->preHuntDelay = 16;
  p->huntDuration = 30;
  p->huntChance = {0};
  p->fearMultipliyer = {1};
  return p;
}

class GhostTeam {
 public:
  explicit GhostTeam(std::shared_ptr<GhostProfile> kind, GhostTeamOptions options = {})
      : options_(std::move(options)), kind_(std::move(kind)) {
    content_.Add("Scenes/GhostTestHouse.scene.json", kTestHouse);
    content_.Add("GhostSkins/TestSkin.prefab.json", kTestSkin);
    content_.Add("Prefabs/TestPlayer.prefab.json", kTestPlayerTemplate);
    content_.Add("Windows/Gallery.prefab.json", WindowTemplate("Gallery"));
    content_.Add("Windows/TutorialRevive.prefab.json", WindowTemplate("TutorialRevive"));
    sv::test::TeamFixtureOptions t;
    t.members = options_.members;
    t.hub = options_.hub;
    t.contentRoot = content_.Build();
    t.prepareApp = [](App& a, int) {
      RegisterGame(a);
      a.registry().Add<TestPlayer>();
      a.registry().Add<TestNote>();
      a.registry().Add<TestRadio>();
      a.registry().Add<TestEMFReader>();
    };
    team_ = std::make_unique<sv::test::TeamFixture>(std::move(t));
    SetUp();
  }

  ~GhostTeam() {
    if (::testing::Test::HasFailure())
      for (int i = 0; i < size(); ++i)
        for (auto& e : app(i).log().Entries())
          if (e.level != LogLevel::Info) std::printf("member%d: %s\n", i, e.text.c_str());
  }

  sv::test::TeamFixture& team() { return *team_; }
  int size() const { return team_->size(); }
  App& app(int i) { return team_->app(i); }
  GhostProfile& kind() { return *kind_; }

  // ---- what each member holds ----
  // The ghost's logic: on the master client (member 0) only once set up.
  Ghost* ghost(int i = 0) { return app(i).FindObjectOfType<Ghost>(); }
  GhostSync& sync(int i) { return *app(i).FindObjectOfType<GhostSync>(); }
  GhostPresenter& presenter(int i = 0) { return *app(i).FindObjectOfType<GhostPresenter>(); }
  CallRecorder& calls(int i) { return *recorders_.at(static_cast<size_t>(i)); }
  Door& frontDoor(int i) { return *Named<Door>(i, "FrontDoor"); }
  Door& wardrobeDoor(int i) { return *Named<Door>(i, "WardrobeDoor"); }
  LightManager& lights(int i) { return *app(i).FindObjectOfType<LightManager>(); }
  // Member `owner`'s player as member `viewer` holds it.
  TestPlayer& player(int viewer, int owner) {
    int32_t actor = team_->client(owner).LocalActorNumber();
    for (TestPlayer* p : app(viewer).FindObjectsOfType<TestPlayer>())
      if (p->networkView && p->networkView->OwnerActorNumber() == actor) return *p;
    throw std::runtime_error("no player of member " + std::to_string(owner));
  }
  template <class T>
  T* Named(int i, const std::string& name) {
    GameObject* o = app(i).FindObject(name, true);
    return o ? o->GetComponent<T>() : nullptr;
  }
  Room& room(int i, int32_t id) { return *RoomManager::FindRoomById(app(i), id); }
  Vector3 Point(int i, const std::string& name) {
    return app(i).FindObject(name, true)->transform().position();
  }

  // ---- acting ----
  void Step(int frames = 1) { team_->StepAll(frames); }
  void RunFor(double seconds) { team_->RunFor(seconds); }
  bool StepUntil(const std::function<bool()>& done, int maxFrames = 6000) {
    return team_->StepUntil(done, maxFrames);
  }
  // Puts member i's player at `p` and waits until the master client's copy stands there too.
  void MovePlayer(int i, Vector3 p) {
    player(i, i).transform().SetPosition(p);
    ASSERT_TRUE(StepUntil([&] { return (player(0, i).transform().position() - p).Magnitude() < 0.01f; }, 120))
        << "member " << i << "'s move did not reach the master client";
  }
  // Member `i`'s player takes a photo camera (view id 20, made on every member), through its own
  // pick-up call, so that every member sees it in that hand.
  void GiveCamera(int i) {
    for (int k = 0; k < size(); ++k) {
      GameObject& camera = app(k).CreateObject("PhotoCamera");
      camera.AddComponent<net::NetworkView>().viewId = 20;
      camera.AddComponent<ToolItem>();
      for (int owner = 0; owner < size(); ++owner) {
        PlayerBehaviour& p = player(k, owner);
        if (!p.inventory) p.inventory = &p.gameObject().AddComponent<Inventory>();
      }
    }
    ToolItem* mine = nullptr;
    for (ToolItem* t : app(i).FindObjectsOfType<ToolItem>())
      if (t->viewId() == 20) mine = t;
    ASSERT_TRUE(player(i, i).inventory->TryPickUp(mine));
    ASSERT_TRUE(StepUntil([&] { return player(0, i).inventory->currentTool() != nullptr; }, 60));
  }
  // The master client's copy raises the phrase, as the player's own remote calls end up doing.
  void Say(int i, Phrase phrase) {
    TestPlayer& p = player(0, i);
    p.onPlayerSaidPhrase.Invoke(phrase, p.transform().position());
  }
  // Activity at 100 with a kind whose hunt chance is 100 everywhere: the decision starts a pre-hunt.
  void StartPreHunt() {
    Ghost& g = *ghost(0);
    ASSERT_EQ(g.GetValueByFear(g.profile->huntChance), 100) << "the test's kind must always hunt";
    g.activity = 100;
    g.MakeDecisionByActivity();
    ASSERT_TRUE(g.IsInState<PreHuntState>());
  }
  HuntState* hunt() {
    Ghost* g = ghost(0);
    return g ? dynamic_cast<HuntState*>(g->state.get()) : nullptr;
  }
  NavMeshAgent& agent() { return presenter(0).agent(); }
  std::vector<PlayRecord> Plays(int i, const std::string& clipPath) {
    return app(i).Service<AudioSystem>().headless()->PlaysOf(clipPath);
  }
  // The open windows of member i, by name.
  std::vector<std::string> Windows(int i) {
    std::vector<std::string> out;
    for (Window* w : app(i).FindObjectOfType<WindowsManager>()->windows())
      out.push_back(w->gameObject().name());
    return out;
  }

 private:
  void SetUp() {
    ASSERT_TRUE(team_->LoadSceneAll(options_.scene));
    Step();
    for (int i = 0; i < size(); ++i) {
      App& a = app(i);
      if (!AudioManager::instance(a)) a.Instantiate("Prefabs/AudioManager");
      if (auto* wm = a.FindObjectOfType<WindowsManager>()) wm->canvas = a.FindObjectOfType<Canvas>();
      recorders_.push_back(&a.FindObject("Ghost")->AddComponent<CallRecorder>());
    }
    for (int i = 0; i < size(); ++i)
      ASSERT_TRUE(team_->client(i).Instantiate("Prefabs/TestPlayer", options_.playerStart(i),
                                               Quaternion::Identity()));
    ASSERT_TRUE(StepUntil(
        [&] {
          for (int i = 0; i < size(); ++i)
            if (static_cast<int>(app(i).FindObjectsOfType<TestPlayer>().size()) != size()) return false;
          return true;
        },
        600));
    // Non-master members first, as their set-up must be waiting when the master's calls arrive.
    for (int i = size() - 1; i >= 0; --i) {
      Ghost* g = ghost(i);
      ASSERT_NE(g, nullptr);
      g->isRandomProfile = false;
      g->profile = Asset<GhostProfile>(kind_);
      g->isTutorial = options_.tutorial;
      g->roomManager = app(i).FindObjectOfType<RoomManager>();
      g->onInitComplete.AddListener([this] { ++initialised_; });
      g->Init();
    }
    ASSERT_TRUE(StepUntil([&] { return initialised_ == size(); }, 600))
        << "the ghost's set-up did not reach everyone";
    Step();  // the other members' ghosts leave at the end of the set-up frame
  }

  GhostTeamOptions options_;
  std::shared_ptr<GhostProfile> kind_;
  LayeredContent content_;
  std::unique_ptr<sv::test::TeamFixture> team_;
  std::vector<CallRecorder*> recorders_;
  int initialised_ = 0;
};

}  // namespace sv::game::test
