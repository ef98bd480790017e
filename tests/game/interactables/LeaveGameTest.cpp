#include "game/interactables/LeaveGame.h"

#include <gtest/gtest.h>

#include "game/ghost/HouseMission.h"
#include "game/interactables/HouseFixture.h"
#include "game/scene/WindowsManager.h"

namespace sv::game::test {
namespace {

class LeaveGameTest : public HouseTest {
 protected:
  void SetUp() override {
    auto& canvasObj = app.CreateObject("Canvas");
    windows = &app.CreateObject("Windows").AddComponent<WindowsManager>();
    windows->canvas = &canvasObj.AddComponent<Canvas>();

    GameObject& truck = app.CreateObject("Truck");
    engine = &truck.AddComponent<AudioSource>();
    engine->clip = Asset<AudioClip>(app.resources().Load<AudioClip>("GameSounds/Truck_Engine"));
    door = &app.CreateObject("TruckDoor", &truck);
    door->transform().SetPosition({10, 0, 4});
    blocker = &app.CreateObject("EnterBlock", &truck);
    blocker->SetActive(false);

    GameObject& panelObj = app.CreateObject("Panel", &truck);
    panelObj.AddComponent<AudioSource>();
    panel = &panelObj.AddComponent<LeaveGame>();
    panel->truckAudioSource = engine;
    panel->truckDoor = door;
    panel->enterBlockCollider = blocker;
    panel->onTogled.AddListener([this] { ++togled; });
  }

  WindowsManager* windows = nullptr;
  AudioSource* engine = nullptr;
  GameObject* door = nullptr;
  GameObject* blocker = nullptr;
  LeaveGame* panel = nullptr;
  int togled = 0;
};

TEST_F(LeaveGameTest, StartThenEndWithCooldownsTextsAndTheGallery) {
  EXPECT_EQ(panel->objectName(), "Truck: start the hunt");
  panel->Action(false);
  EXPECT_EQ(panel->useCount, 1);
  EXPECT_TRUE(panel->cooldown);
  EXPECT_EQ(panel->objectName(), "Truck: drive away (after 5 s)");
  EXPECT_EQ(Plays("Truck_door_panel").size(), 1u);
  EXPECT_EQ(Plays("Truck_Doors").size(), 1u);
  EXPECT_FALSE(engine->isPlaying());
  EXPECT_FALSE(blocker->activeSelf());

  // The door slides 1.5 to the left in two seconds, linearly.
  app.RunFrames(61);
  EXPECT_NEAR(door->transform().position().x, 10 - 0.75f, 1e-4f);
  panel->Action(false);  // inside the cool-down: nothing
  EXPECT_EQ(panel->useCount, 1);
  EXPECT_EQ(Plays("Truck_door_panel").size(), 1u);
  app.RunFrames(59);
  EXPECT_NEAR(door->transform().position().x, 10 - 1.5f, 1e-5f);
  // Three seconds of real time after the slide the panel is free again.
  app.RunFrames(179);
  EXPECT_TRUE(panel->cooldown);
  app.RunFrames(1);
  EXPECT_FALSE(panel->cooldown);
  EXPECT_EQ(panel->objectName(), "Truck: drive away");
  EXPECT_TRUE(windows->windows().empty());  // the start opens no gallery

  panel->Action(false);
  EXPECT_EQ(panel->useCount, 2);
  EXPECT_TRUE(engine->isPlaying());
  EXPECT_TRUE(blocker->activeSelf());
  app.RunFrames(120);
  EXPECT_NEAR(door->transform().position().x, 10.0f, 1e-5f);
  app.RunFrames(179);
  EXPECT_TRUE(windows->windows().empty());
  app.RunFrames(1);  // five seconds after the second use
  ASSERT_EQ(windows->windows().size(), 1u);
  EXPECT_EQ(windows->windows()[0]->gameObject().name(), "Gallery");
  EXPECT_FALSE(panel->cooldown);

  // Over for good.
  EXPECT_TRUE(panel->isLocked());
  EXPECT_EQ(panel->objectName(), "Truck: driving away");
  panel->Action(false);
  app.RunFrames(400);
  EXPECT_EQ(panel->useCount, 2);
  EXPECT_EQ(windows->windows().size(), 1u);
  EXPECT_EQ(togled, 2);
  EXPECT_EQ(Plays("Truck_door_panel").size(), 2u);
}

TEST_F(LeaveGameTest, TheWaitAfterTheSlideIsRealTime) {
  panel->Action(false);
  app.RunFrames(120);
  app.time().timeScale = 0;  // a paused game still frees the panel
  app.RunFrames(180);
  EXPECT_FALSE(panel->cooldown);
}

TEST_F(LeaveGameTest, TheBaseLockHoldsThePanel) {
  panel->SetLock(true);
  EXPECT_TRUE(panel->isLocked());
  EXPECT_EQ(panel->objectName(), "Truck: start the hunt (locked)");
  panel->Action(false);
  EXPECT_EQ(panel->useCount, 0);
  EXPECT_TRUE(Plays("Truck_door_panel").empty());
  EXPECT_EQ(togled, 0);
}

// The truck's panel looks for the windows manager when it wakes; in the shipped location that object
// comes later in the file than the truck, so it only works when the whole file stands before any Awake.
TEST(LeaveGameInTheLocation, TheSecondUseOpensTheGalleryOnEveryMember) {
  HouseMission m(nullptr, {.members = 2});
  LeaveGame* panel = m.app(0).FindObjectOfType<LeaveGame>();
  ASSERT_NE(panel, nullptr) << "the shipped location has no truck panel";
  panel->InformToAct();  // the tap of the member at the panel, sent to every member
  auto allFree = [&] {
    for (int i = 0; i < m.size(); ++i)
      if (m.app(i).FindObjectOfType<LeaveGame>()->cooldown) return false;
    return true;
  };
  ASSERT_TRUE(m.StepUntil(allFree, 60 * 10));
  panel->InformToAct();
  for (int i = 0; i < m.size(); ++i) {
    LeaveGame* copy = m.app(i).FindObjectOfType<LeaveGame>();
    ASSERT_TRUE(m.StepUntil([&] { return copy->useCount == 2 && !copy->cooldown; }, 60 * 10))
        << "member " << i;
    EXPECT_EQ(m.app(i).log().Count("no WindowsManager in the scene"), 0) << "member " << i;
    auto open = m.Windows(i);
    EXPECT_NE(std::find(open.begin(), open.end(), "Gallery"), open.end()) << "member " << i;
  }
}

}  // namespace
}  // namespace sv::game::test
