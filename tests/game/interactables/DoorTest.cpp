#include "game/interactables/Door.h"

#include <gtest/gtest.h>

#include "game/interactables/HouseFixture.h"

namespace sv::game::test {
namespace {

class DoorTest : public HouseTest {};

TEST_F(DoorTest, PlayerSwingTakesOneSecondWithTheOpenSoundAtTheStart) {
  Door& door = MakeDoor("Door", 1);
  door.Action(false);
  EXPECT_TRUE(door.isOpened);  // the state flips at once; the swing follows
  auto opens = Plays("OpenDoor");
  ASSERT_EQ(opens.size(), 1u);  // played inside the acting call
  EXPECT_EQ(opens[0].source, "Door");

  // Each frame blends at the progress reached by the one before, so frame 31 stands at t = 0.5, where
  // the default ease-in-out curve is exactly half way.
  app.RunFrames(31);
  EXPECT_NEAR(YawOf(door), 45.0f, 0.01f);
  app.RunFrames(28);
  EXPECT_LT(YawOf(door), 90.0f - 0.01f);  // 59 frames: not there yet
  app.RunFrames(1);
  EXPECT_NEAR(YawOf(door), 90.0f, 1e-3f);  // frame 60: one second
  EXPECT_TRUE(Plays("CloseDoor").empty());
  EXPECT_TRUE(Plays("GhostCloseDoor").empty());
}

TEST_F(DoorTest, GhostSwingTakesATenthOfASecondWithItsSoundAtTheEnd) {
  Door& door = MakeDoor("Door", 1);
  door.isOpened = true;
  door.transform().SetLocalRotation(Quaternion::AngleAxis(90, Vector3::Up()));
  door.Action(true);
  EXPECT_FALSE(door.isOpened);
  app.RunFrames(5);
  EXPECT_GT(YawOf(door), 1.0f);
  EXPECT_TRUE(Plays("GhostCloseDoor").empty());
  int64_t endFrame = app.time().frameCount;
  app.RunFrames(1);
  EXPECT_NEAR(YawOf(door), 0.0f, 1e-3f);
  auto ghost = Plays("GhostCloseDoor");
  ASSERT_EQ(ghost.size(), 1u);
  EXPECT_EQ(ghost[0].frame, endFrame);
  // The ghost's swing makes no player sound at all.
  EXPECT_TRUE(Plays("CloseDoor").empty());
  EXPECT_TRUE(Plays("OpenDoor").empty());
}

TEST_F(DoorTest, SoundsByKindAndDirection) {
  struct Case {
    bool wardrobe;
    bool startOpen;
    const char* sound;
  } cases[] = {
      {false, false, "OpenDoor"},
      {false, true, "CloseDoor"},
      {true, false, "WardrobeDoor"},
      {true, true, "WardrobeDoor"},
  };
  int i = 0;
  for (const Case& c : cases) {
    ++i;
    Door& door = MakeDoor("Door" + std::to_string(i), i);
    door.isWardrobe = c.wardrobe;
    door.isOpened = c.startOpen;
    size_t before = Plays(c.sound).size();
    door.Action(false);
    auto plays = Plays(c.sound);
    ASSERT_EQ(plays.size(), before + 1) << c.sound;
    EXPECT_EQ(plays.back().source, door.gameObject().name());
  }
  EXPECT_EQ(Plays("OpenDoor").size() + Plays("CloseDoor").size() + Plays("WardrobeDoor").size(), 4u);
}

TEST_F(DoorTest, MirroredDoorTurnsTheOtherWayInsideItsTurnedFrame) {
  Door& plain = MakeDoor("Plain", 1, {}, 90);
  Door& mirrored = MakeDoor("Mirrored", 2, {}, 90);
  mirrored.mirror = true;
  plain.Action(false);
  mirrored.Action(false);
  app.RunFrames(60);
  EXPECT_NEAR(YawOf(plain), 90.0f, 1e-3f);
  EXPECT_NEAR(YawOf(mirrored), -90.0f, 1e-3f);
  // The frame's own turn stays the frame's: the hinge's world yaw is the sum.
  Vector3 f = mirrored.transform().forward();
  EXPECT_NEAR(std::atan2(f.x, f.z) * Mathf::kRad2Deg, 0.0f, 1e-3f);
}

TEST_F(DoorTest, LockedDoorDoesNotMoveForPlayerOrGhostButTheBaseLockDoesNotStopIt) {
  Door& door = MakeDoor("Door", 1);
  door.locked = true;
  EXPECT_TRUE(door.isLocked());
  EXPECT_EQ(door.objectName(), "Door locked");
  door.Action(false);
  door.Action(true);
  app.RunFrames(70);
  EXPECT_FALSE(door.isOpened);
  EXPECT_NEAR(YawOf(door), 0.0f, 1e-6f);
  EXPECT_TRUE(Plays("OpenDoor").empty());
  EXPECT_TRUE(Plays("GhostCloseDoor").empty());

  door.locked = false;
  door.SetLock(true);  // the base flag is not a door's lock
  EXPECT_FALSE(door.isLocked());
  EXPECT_EQ(door.objectName(), "Open door");
  door.Action(false);
  app.RunFrames(60);
  EXPECT_TRUE(door.isOpened);
  EXPECT_EQ(door.objectName(), "Close door");
  EXPECT_NEAR(YawOf(door), 90.0f, 1e-3f);
}

TEST_F(DoorTest, ASecondActionMidSwingTurnsBackFromWhereTheDoorStands) {
  Door& door = MakeDoor("Door", 1);
  door.Action(false);
  app.RunFrames(30);
  float mid = YawOf(door);
  ASSERT_GT(mid, 10.0f);
  door.Action(false);
  EXPECT_FALSE(door.isOpened);
  app.RunFrames(1);
  EXPECT_NEAR(YawOf(door), mid, 0.5f);  // starts where it stood, not from fully open
  app.RunFrames(59);
  EXPECT_NEAR(YawOf(door), 0.0f, 1e-3f);
  EXPECT_EQ(Plays("CloseDoor").size(), 1u);
}

TEST_F(DoorTest, GhostSetLockShutsAnOpenDoorTheGhostsWayThenLocks) {
  Door& open = MakeDoor("Open", 1);
  open.Action(false);
  app.RunFrames(60);
  open.GhostSetLock(true);
  EXPECT_TRUE(open.locked);
  EXPECT_FALSE(open.isOpened);
  app.RunFrames(6);
  EXPECT_NEAR(YawOf(open), 0.0f, 1e-3f);
  EXPECT_EQ(Plays("GhostCloseDoor").size(), 1u);

  Door& shut = MakeDoor("Shut", 2);
  shut.GhostSetLock(true);
  app.RunFrames(6);
  EXPECT_TRUE(shut.locked);
  EXPECT_EQ(Plays("GhostCloseDoor").size(), 1u);  // a shut door is only locked
}

TEST_F(DoorTest, SwingEndsWithItsDoorAndFollowsTheTimeScale) {
  Door& door = MakeDoor("Door", 1);
  app.time().timeScale = 0.5f;
  door.Action(false);
  app.RunFrames(60);
  EXPECT_NEAR(YawOf(door), 45.0f, 2.0f);  // half way after one real second at half speed
  app.RunFrames(60);
  EXPECT_NEAR(YawOf(door), 90.0f, 1e-3f);
  app.time().timeScale = 1;
  door.Action(false);
  app.Destroy(door.gameObject());
  app.RunFrames(5);  // the swing's routine ended with its door; nothing is touched afterwards
  EXPECT_EQ(app.routines().Count(), 0u);
}

}  // namespace
}  // namespace sv::game::test
