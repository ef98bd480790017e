#include "game/player/SystemInteractive.h"

#include <gtest/gtest.h>

#include "engine/render/Renderer.h"
#include "game/interactables/HouseFixture.h"
#include "game/interactables/LightManager.h"
#include "game/interactables/LightSwitcher.h"
#include "game/player/PlayerBehaviour.h"
#include "support/TeamFixture.h"

namespace sv::game::test {
namespace {

// A hall with two doors, two light switches, the light manager and the dispatcher on its network view,
// as the location holds them. DoorC starts inactive.
constexpr const char* kScene = R"({"objects": [
  {"name": "LightManager", "components": [{"type": "LightManager"}]},
  {"name": "SystemInteractive", "components": [{"type": "NetworkView", "viewId": 5}, {"type": "SystemInteractive"}]},
  {"name": "DoorAFrame", "children": [{"name": "DoorA", "components": [{"type": "AudioSource"}, {"type": "Door", "_id": 1,
    "onInteract": [{"target": "#lights", "component": "LightManager", "method": "SwitchAll"}]}]}]},
  {"name": "DoorBFrame", "children": [{"name": "DoorB", "components": [{"type": "AudioSource"}, {"type": "Door", "_id": 2}]}]},
  {"name": "DoorCFrame", "active": false, "children": [{"name": "DoorC", "components": [{"type": "Door", "_id": 3}]}]},
  {"name": "Switch1", "components": [{"type": "AudioSource"}, {"type": "LightSwitcher", "_id": 10}]},
  {"name": "Switch2", "components": [{"type": "AudioSource"}, {"type": "LightSwitcher", "_id": 11}]},
  {"name": "Lights", "id": "lights", "components": [{"type": "LightManager", "initializeOnStart": false}]}
]})";

class DispatcherTest : public HouseTest {
 protected:
  void SetUp() override {
    content.Write("Scenes/Hall.scene.json", kScene);
    ASSERT_TRUE(app.LoadScene("Hall"));
    app.RunFrames(1);
    dispatcher = app.FindObjectOfType<SystemInteractive>();
    ASSERT_NE(dispatcher, nullptr);
  }
  Door* DoorNamed(const char* name) { return app.FindObject(name, true)->GetComponent<Door>(); }
  SystemInteractive* dispatcher = nullptr;
};

TEST_F(DispatcherTest, InitLogsHooksTheActiveObjectsAndAnInteractionActsThroughTheCall) {
  dispatcher->Init();
  EXPECT_EQ(
      app.log().Count("[SystemInteractive] SystemInteractive Init called, found 0 interactable objects"), 1);
  EXPECT_EQ(dispatcher->allInteractableObjects.size(), 4u);  // two doors, two switches: DoorC is inactive

  Door* a = DoorNamed("DoorA");
  a->InformToAct();
  EXPECT_EQ(app.log().Count("[InteractableObject] InformToAct called on: DoorA, listeners count: 1"), 1);
  EXPECT_EQ(app.log().Count("DoSyncAction called for object: DoorA, id: 1"), 1);
  // Outside a team the call cannot go out, and an interaction never takes a local shortcut.
  EXPECT_EQ(app.log().Count("call \"SyncAction\" not sent: not in a team", LogLevel::Warning), 1);
  EXPECT_FALSE(a->isOpened);

  // A second Init lists the old list in its log and hooks nothing twice.
  dispatcher->Init();
  EXPECT_EQ(app.log().Count("found 4 interactable objects"), 1);
  EXPECT_EQ(app.log().Count("[SystemInteractive] Found interactable: DoorA"), 1);
  EXPECT_EQ(a->onInteract.RuntimeListenerCount(), 1u);
}

TEST_F(DispatcherTest, TheHandlerActsOnTheFirstObjectWithTheIdAndIgnoresUnknownIds) {
  dispatcher->Init();
  Door* a = DoorNamed("DoorA");
  Door* b = DoorNamed("DoorB");
  Door* c = DoorNamed("DoorC");
  dispatcher->SyncAction(2);
  EXPECT_FALSE(a->isOpened);
  EXPECT_TRUE(b->isOpened);
  dispatcher->SyncAction(3);  // inactive at Init: out of the list for good
  c->gameObject().parent()->SetActive(true);
  dispatcher->SyncAction(3);
  EXPECT_FALSE(c->isOpened);
  dispatcher->SyncAction(99);
  EXPECT_FALSE(a->isOpened);
  // Two objects with one id: only the first of the list acts.
  SetId(*b, 1);
  dispatcher->SyncAction(1);
  EXPECT_TRUE(a->isOpened);
  EXPECT_TRUE(b->isOpened);
}

// ---- a team of two over the in-process hub ----

// Each member's player as the others see it: only its view and where it stands, which is what the
// master client's check of an interaction reads.
class StandInPlayer : public PlayerBehaviour {
  SV_COMPONENT(StandInPlayer, PlayerBehaviour)
 public:
  void Awake() override { networkView = GetComponent<net::NetworkView>(); }
};

class TeamHouseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteHouseContent(content);
    content.Write("Scenes/Hall.scene.json", kScene);
    sv::test::TeamFixtureOptions o;
    o.members = 2;
    o.contentRoot = content.dir();
    o.prepareApp = [](App& a, int) {
      RegisterGame(a);
      a.CreateObject("AudioManager").AddComponent<AudioManager>();
    };
    team = std::make_unique<sv::test::TeamFixture>(o);
    ASSERT_TRUE(team->LoadSceneAll("Hall"));
    team->StepAll(2);
    for (int i = 0; i < 2; ++i) team->Find<SystemInteractive>(i)->Init();
    // Every member's player stands in the hall, by the doors and switches, on every member.
    for (int owner = 0; owner < 2; ++owner)
      for (int i = 0; i < 2; ++i) PlaceStandIn(i, owner, Vector3{});
  }
  GameObject& PlaceStandIn(int member, int owner, Vector3 at) {
    int32_t actor = team->client(owner).LocalActorNumber();
    GameObject& o = team->app(member).CreateObject("Player" + std::to_string(owner));
    auto& view = o.AddComponent<net::NetworkView>();
    view.viewId = actor * net::kViewIdsPerActor + 1;
    view.ownerActor = actor;
    o.AddComponent<StandInPlayer>();
    o.transform().SetPosition(at);
    return o;
  }
  Door* DoorOf(int member, const char* name) {
    return team->app(member).FindObject(name)->GetComponent<Door>();
  }
  LightSwitcher* SwitchOf(int member, const char* name) {
    return team->app(member).FindObject(name)->GetComponent<LightSwitcher>();
  }
  // The scene's first light manager, which initialised itself.
  LightManager* LightsOf(int member) { return team->Find<LightManager>(member); }

  sv::test::TempContent content;
  std::unique_ptr<sv::test::TeamFixture> team;
};

TEST_F(TeamHouseTest, ADoorUsedByOneMemberSwingsOnEveryMember) {
  {
    App::Scope s(team->app(1));
    DoorOf(1, "DoorB")->InformToAct();
  }
  team->RunFor(1.2);
  for (int i = 0; i < 2; ++i) {
    EXPECT_TRUE(DoorOf(i, "DoorB")->isOpened) << "member " << i;
    EXPECT_NEAR(Quaternion::Angle(DoorOf(i, "DoorB")->transform().localRotation(), Quaternion::Identity()),
                90.0f, 1e-2f)
        << "member " << i;
  }
}

TEST_F(TeamHouseTest, TwoMembersActingOnOneDoorInQuickSuccessionLeaveItAsItWasOnBoth) {
  {
    App::Scope s(team->app(0));
    DoorOf(0, "DoorA")->InformToAct();
  }
  {
    App::Scope s(team->app(1));
    DoorOf(1, "DoorA")->InformToAct();
  }
  team->RunFor(2.5);
  for (int i = 0; i < 2; ++i) {
    Door* d = DoorOf(i, "DoorA");
    EXPECT_FALSE(d->isOpened) << "member " << i;
    EXPECT_NEAR(Quaternion::Angle(d->transform().localRotation(), Quaternion::Identity()), 0.0f, 1e-2f)
        << "member " << i;
    // Both interactions reached both members: two swings each.
    auto* headless = team->app(i).Service<AudioSystem>().headless();
    EXPECT_EQ(
        headless->PlaysOf("GameSounds/OpenDoor").size() + headless->PlaysOf("GameSounds/CloseDoor").size(),
        2u)
        << "member " << i;
  }
}

TEST_F(TeamHouseTest, ASwitchTurnsTheLightsOffOnEveryMemberAndBlockedSwitchesStayBlockedEverywhere) {
  {
    App::Scope s(team->app(1));
    SwitchOf(1, "Switch2")->InformToAct();
  }
  team->StepAll(2);
  for (int i = 0; i < 2; ++i) {
    EXPECT_FALSE(LightsOf(i)->currentLightStatus()) << "member " << i;
    EXPECT_EQ(team->app(i).Service<AudioSystem>().headless()->PlaysOf("GameSounds/LightSwitch").size(), 1u);
  }
  // A hunt blocks every switch on every member (its conditions reach all); then nobody switches.
  for (int i = 0; i < 2; ++i) LightsOf(i)->SetBlockForAll(true);
  {
    App::Scope s(team->app(0));
    SwitchOf(0, "Switch1")->InformToAct();
  }
  team->StepAll(2);
  for (int i = 0; i < 2; ++i) {
    EXPECT_FALSE(LightsOf(i)->currentLightStatus()) << "member " << i;
    EXPECT_EQ(team->app(i).Service<AudioSystem>().headless()->PlaysOf("GameSounds/LightSwitch").size(), 1u);
  }
  for (int i = 0; i < 2; ++i) LightsOf(i)->SetBlockForAll(false);
  {
    App::Scope s(team->app(0));
    SwitchOf(0, "Switch1")->InformToAct();
  }
  team->StepAll(2);
  for (int i = 0; i < 2; ++i) EXPECT_TRUE(LightsOf(i)->currentLightStatus()) << "member " << i;
}

}  // namespace
}  // namespace sv::game::test
