// The closet and picture cinematics, the pointing cursor and the revive, in the shipped tutorial.
#include <gtest/gtest.h>

#include "TutorialMission.h"
#include "engine/navigation/NavMeshAgent.h"
#include "game/ghost/HuntState.h"
#include "game/ghost/IdleState.h"
#include "game/tutorial/TutorialRevive.h"

namespace sv::game::test {
namespace {

// Plays the shipped tutorial up to a chosen stage with PlayTo, then sets off a cinematic by
// placing the player in its zone and follows what it does to the controls, the door, the ghost and
// the windows. Waits that go on while the game is paused are measured with Now on the real-time
// clock, while the hunt's length is taken from game time. The checks depend on where PlayTo leaves
// the mission, for instance with the "Hide" window still open at stage 11. The cursor test needs
// no stage and starts from the freshly set-up tutorial.
double Now(TutorialMission& m) {
  return m.app().time().realtimeSinceStartup;
}
float Yaw(const Transform& t) {
  return SignedAngle(t.eulerAngles().y);
}

TEST(TutorialCinematics, TheClosetZoneDoesNothingBeforeItIsArmed) {
  TutorialMission m;
  m.PlayTo(9);
  auto& hiding = *m.controller().hidingCinematic;
  // Stage 9 comes before the "Hide" window is closed, so the player can stand in the zone without
  // setting anything off.
  m.Place(m.Centre(hiding.gameObject()));
  m.RunFor(1);
  EXPECT_FALSE(hiding.running());
  EXPECT_TRUE(m.player().currentPlayer->enabled());
}

TEST(TutorialCinematics, TheClosetShutsItsDoorAndTheGhostHuntsPastForFiveSeconds) {
  TutorialMission m;
  m.PlayTo(11);
  Door& closet = *m.controller().wardrobe->GetComponentInChildren<Door>(true);
  EXPECT_TRUE(closet.locked);
  ASSERT_TRUE(m.CloseWindow("Hide"));
  // The tap lands in one frame and its effects are looked at after a further one.
  m.Step();
  EXPECT_FALSE(closet.locked);
  EXPECT_TRUE(m.Highlighted(*m.controller().wardrobe, false));
  // The player walks up to the closet and opens it as a player would; the cinematic shuts it again.
  Vector3 door = closet.transform().position();
  Vector3 room = m.Centre(*m.controller().wardrobe);
  // Mirrors the closet's middle through the door, which puts the player outside and facing side
  // on: with the door at x = 5 and the middle at x = 4, the player stands at x = 6.
  m.Place({door.x + (door.x - room.x), 0, door.z + (door.z - room.z)});
  closet.InformToAct();
  ASSERT_TRUE(m.StepUntil([&] { return closet.isOpened; }, 3));
  auto& hiding = *m.controller().hidingCinematic;
  m.Place(m.Centre(hiding.gameObject()));
  // Place already runs two frames, so the cinematic has had time to start by this check.
  EXPECT_FALSE(m.player().currentPlayer->enabled()) << "the controls are taken";
  EXPECT_FALSE(m.Highlighted(*m.controller().wardrobe, false));
  m.UntilStage(12, 10);
  EXPECT_FALSE(closet.isOpened);
  EXPECT_TRUE(closet.locked);
  EXPECT_TRUE(m.player().currentPlayer->enabled()) << "the controls come back before the hunt";
  Vector3 inside = hiding.point->transform().position();
  EXPECT_LT((m.player().transform().position() - inside).Magnitude(), 0.1f);
  ASSERT_TRUE(m.StepUntil([&] { return m.ghost().IsInState<HuntState>(); }, 3));
  double huntStart = m.app().time().time;
  // UntilStage would also wait for the task line to show the new task, and those extra frames
  // would be counted into the hunt's length. The 0.1 tolerance below leaves about six frames at
  // sixty a second.
  ASSERT_TRUE(m.StepUntil([&] { return m.stage() == 13; }, 10));
  EXPECT_NEAR(m.app().time().time - huntStart, 5, 0.1);
  EXPECT_TRUE(m.ghost().IsInState<IdleState>());
  EXPECT_FALSE(m.player().isDead) << "the shut closet shelters the player";
  EXPECT_FALSE(closet.locked);
  EXPECT_TRUE(m.controller().comeOutOfCloset->gameObject().activeSelf());
}

TEST(TutorialCinematics, ThePictureTurnsThePlayerToTheGhostAndWaitsForTheKill) {
  TutorialMission m;
  m.PlayTo(16);
  EXPECT_TRUE(m.controller().toiletRoomBlock->gameObject().activeSelf());
  // PlayTo tapped this switch once already, at stage 6, so this is its second use in the same run.
  ASSERT_TRUE(m.Press(m.controller().phraseContainer->switchButton.Get()))
      << "the switch takes the tap again";
  ASSERT_TRUE(m.Press(m.PhraseButton(Phrase::AreYouAngry)));
  ASSERT_TRUE(m.StepUntil([&] { return m.promptText() == "RUN!"; }, 5));
  EXPECT_FALSE(m.controller().toiletRoomBlock->gameObject().activeSelf());
  auto& picture = *m.controller().takePictureCinematic;
  EXPECT_TRUE(picture.armed());
  m.Place(m.Centre(picture.gameObject()));
  EXPECT_EQ(m.stage(), 17);
  EXPECT_FALSE(m.player().currentPlayer->enabled());
  ASSERT_TRUE(m.StepUntil([&] { return m.WindowOpen("TakeThePicture"); }, 10));
  EXPECT_NEAR(Yaw(m.player().transform()), Yaw(picture.point2->transform()), 0.5f)
      << "turned to face the ghost";
  EXPECT_FALSE(m.ui().useButton->gameObject().activeSelf());
  ASSERT_TRUE(m.CloseWindow("TakeThePicture"));
  EXPECT_TRUE(m.ui().useButton->gameObject().activeSelf());
  EXPECT_TRUE(m.ghost().IsInState<HuntState>());
  // Twelve frames let the hunt run on before the speed is read, so the check covers the speed the
  // ghost keeps and not just the one it starts with.
  m.RunFor(0.2);
  EXPECT_FLOAT_EQ(m.ghost().presenter->agent().speed, TakePictureCinematic::kGhostSpeed);
  EXPECT_FALSE(m.player().currentPlayer->enabled()) << "no controls until the ghost is dead";
  ASSERT_TRUE(m.PhotographTheGhost(20));
  m.UntilStage(18, 5);
  EXPECT_TRUE(m.player().currentPlayer->enabled());
  EXPECT_FALSE(picture.armed());
}

TEST(TutorialRevive, DeathOpensTheReviveAfterThreeRealSecondsAndItReplaysTheAttackWithAnEmptyCamera) {
  TutorialMission m;
  m.PlayTo(17);
  ASSERT_TRUE(m.StepUntil([&] { return m.WindowOpen("TakeThePicture"); }, 10));
  ASSERT_TRUE(m.CloseWindow("TakeThePicture"));
  // Two pictures of nothing, then the ghost comes.
  m.Face(m.player().transform().position() + Vector3{0, 1.6f, -5});
  m.inventory().UseTool();
  m.Step(30);
  m.inventory().UseTool();
  m.Step(2);
  // Two photos must be on record before the death; otherwise the empty list and the "0/4" after
  // the revive would also pass for a camera that was never reset.
  ASSERT_EQ(PhotoCamera::photos(m.app()).size(), 2u);
  ASSERT_TRUE(m.StepUntil([&] { return m.player().isDead; }, 30)) << "the ghost never reached the player";
  double died = Now(m);
  ASSERT_TRUE(m.StepUntil([&] { return m.WindowOpen("TutorialRevive"); }, 10));
  // Real seconds are needed here because the time scale is 0 once the window is open.
  EXPECT_GE(Now(m) - died, 3.0);
  EXPECT_LT(Now(m) - died, 4.5);
  EXPECT_FALSE(m.WindowOpen("Gallery"));
  EXPECT_EQ(m.app().time().timeScale, 0);
  // Gives the gallery, which ends a finished mission, another 120 frames to appear wrongly over
  // the revive.
  m.RunFor(2);
  EXPECT_FALSE(m.WindowOpen("Gallery"));

  ASSERT_TRUE(m.CloseWindow("TutorialRevive"));
  m.Step(5);
  EXPECT_FALSE(m.player().isDead);
  EXPECT_EQ(m.app().time().timeScale, 1);
  EXPECT_EQ(m.player().playerDeadSkin(), nullptr);
  EXPECT_TRUE(PhotoCamera::photos(m.app()).empty());
  EXPECT_EQ(m.Tool<PhotoCamera>().counter->text, "0/4");
  ASSERT_TRUE(m.StepUntil([&] { return m.inventory().currentTool() == &m.Tool<PhotoCamera>(); }, 3));
  EXPECT_EQ(m.stage(), 17) << "the script does not move back";
  EXPECT_TRUE(m.controller().takePictureCinematic->running());
  // The replay: the picture window again, then the kill this time.
  ASSERT_TRUE(m.StepUntil([&] { return m.WindowOpen("TakeThePicture"); }, 10));
  ASSERT_TRUE(m.CloseWindow("TakeThePicture"));
  ASSERT_TRUE(m.PhotographTheGhost(20));
  m.UntilStage(18, 5);
}

TEST(TutorialCursorLoop, ItWaitsFadesInGlidesRestsFadesOutAndLoopsOnRealTime) {
  TutorialMission m;
  TutorialCursor& cursor = m.cursor();
  GameObject& target = m.ui().dashBoardButton->gameObject();
  m.app().time().timeScale = 0;  // it runs while paused
  cursor.SetCursorTo(target, 3);
  double start = Now(m);
  // Takes seconds counted from the start and not from the previous call, so the calls must go in
  // rising order; a moment already past returns without a step.
  auto at = [&](double seconds) { m.StepUntil([&] { return Now(m) - start >= seconds; }, seconds + 1); };
  at(2.9);
  EXPECT_EQ(cursor.alpha(), 0);
  // The delay is 3 seconds, so 3.5 falls half a second into the fade, where the alpha is neither
  // near 0 nor near 1.
  at(3.5);
  EXPECT_GT(cursor.alpha(), 0.3f);
  EXPECT_LT(cursor.alpha(), 0.7f);
  EXPECT_EQ(cursor.position(), Vector2{}) << "it fades in at the middle";
  at(4.5);
  EXPECT_EQ(cursor.alpha(), 1);
  Vector2 middle = cursor.position();
  EXPECT_GT(middle.Magnitude(), 0);
  at(5.5);
  Vector2 end = cursor.position();
  EXPECT_GT(end.Magnitude(), middle.Magnitude()) << "gliding towards the target";
  at(6.0);
  // An exact match with the place read at 5.5 shows that the glide had ended by then.
  EXPECT_EQ(cursor.position(), end) << "resting at the target";
  EXPECT_EQ(cursor.alpha(), 1);
  at(6.6);
  EXPECT_LT(cursor.alpha(), 0.7f);
  at(7.5);
  EXPECT_EQ(cursor.alpha(), 0);
  at(8.6);
  EXPECT_GT(cursor.alpha(), 0) << "the next loop after one second";
  EXPECT_EQ(cursor.target(), &target);
  cursor.Stop();
  // No frame runs between Stop and these checks, so it has to reset the cursor by itself at once.
  EXPECT_EQ(cursor.alpha(), 0);
  EXPECT_EQ(cursor.position(), Vector2{});
  EXPECT_FALSE(cursor.looping());

  // A window opened on the HUD's canvas since: the next loop points from in front of it.
  Window* window = m.app().FindObjectOfType<WindowsManager>()->Open(WindowType::Hide);
  ASSERT_NE(window, nullptr);
  GameObject* canvas = cursor.gameObject().parent();
  ASSERT_EQ(window->gameObject().parent(), canvas);
  // Later children of a canvas are drawn over earlier ones, so the new window now covers the
  // cursor. SetCursorTo has to make the cursor the last child again, and does so within the call,
  // as no frame is stepped before the final check.
  EXPECT_NE(canvas->children().back().get(), &cursor.gameObject());
  cursor.SetCursorTo(target, 0);
  EXPECT_EQ(canvas->children().back().get(), &cursor.gameObject());
}

}  // namespace
}  // namespace sv::game::test
