// The shipped tutorial played through as a player does, stage by stage, with what each stage shows.
#include <gtest/gtest.h>

#include "TutorialMission.h"
#include "game/ghost/GhostView.h"
#include "game/ghost/HuntState.h"
#include "game/ghost/IdleState.h"

namespace sv::game::test {
namespace {

TEST(TutorialPlay, SetUpLeavesOnlyTheReaderFreeAndWaitsForTheWelcome) {
  TutorialMission m;
  auto& c = m.controller();
  EXPECT_TRUE(m.WindowOpen("Welcome"));
  EXPECT_EQ(m.stage(), -1);
  EXPECT_FALSE(m.Tool<EMFReader>().isLocked());
  EXPECT_TRUE(m.Tool<Note>().isLocked());
  EXPECT_TRUE(m.Tool<PhotoCamera>().isLocked());
  EXPECT_TRUE(m.Highlighted(m.Tool<EMFReader>().gameObject(), true));
  EXPECT_TRUE(c.leaveGamePanel->isLocked());
  EXPECT_TRUE(c.wardrobe->GetComponentInChildren<Door>(true)->locked);
  EXPECT_FALSE(c.toolsTableBounds->gameObject().activeSelf());
  EXPECT_FALSE(c.dropNoteBounds->gameObject().activeSelf());
  EXPECT_FALSE(m.ui().dashBoardButton->gameObject().activeSelf());
  EXPECT_FALSE(m.ui().phraseContainer->activeSelf());
  EXPECT_EQ(m.ghost().profile->name, "First Haunt");
  EXPECT_NE(c.playerUIController.Get(), nullptr);
  EXPECT_NE(m.ui().tutorialCursor.Get(), nullptr);
}

}  // namespace
}  // namespace sv::game::test

namespace sv::game::test {
namespace {

// Takes pictures of the ghost as it comes, until it is dead or `seconds` have passed.
bool PhotographTheGhost(TutorialMission& m, double seconds) {
  GhostSync* sync = m.app().FindObjectOfType<GhostSync>();
  GhostPresenter* body = m.app().FindObjectOfType<GhostPresenter>();
  return m.StepUntil(
      [&] {
        if (sync->isDead()) return true;
        Vector3 aim = body->transform().position() + Vector3{0, 1, 0};
        m.Face(aim);
        // A picture only counts with the ghost in sight and near: wait for it, as the four shots are all.
        bool seen = body->ghostView && body->ghostView->visibility();
        float distance = (aim - m.player().camera->transform().position()).Magnitude();
        if (seen && distance < 5 && m.ui().useButton->gameObject().activeInHierarchy()) {
          m.inventory().UseTool();
        }
        return false;
      },
      seconds);
}

TEST(TutorialPlay, TheWholeTutorialFromTheWelcomeToTheDriveHome) {
  TutorialMission m;
  m.Record();
  m.PlayTo(17);
  ASSERT_EQ(m.stage(), 17);
  ASSERT_TRUE(m.StepUntil([&] { return m.WindowOpen("TakeThePicture"); }, 10));
  ASSERT_TRUE(m.CloseWindow("TakeThePicture"));
  bool died = PhotographTheGhost(m, 20);
  ASSERT_TRUE(died) << "the ghost did not die";
  m.UntilStage(18, 5);
  EXPECT_FALSE(m.controller().leaveGamePanel->isLocked());
  m.Place({10, 0, -8.5});
  m.controller().leaveGamePanel->InformToAct();
  m.UntilStage(19, 5);
  EXPECT_TRUE(m.controller().tutorialQueue->ended());
  EXPECT_TRUE(m.StepUntil([&] { return m.WindowOpen("Gallery"); }, 20)) << "the mission did not end";

  EXPECT_EQ(m.seen().tasks,
            (std::vector<std::string>{"Take the EMF detector.", "Enable the EMF detector.", "Open truck doors.",
                                      "Find the ghost room.", "Go back to the truck and take the notebook.",
                                      "Drop the notebook in the ghost room.", "Call the ghost.", "Check the book.",
                                      "Mark the evidence.", "Be quiet.", "Attack is over. Come out of the closet.",
                                      "Go back to the truck and take the camera.", "Go to the ghost room.",
                                      "Call the ghost.", "Take the picture now!",
                                      "Go to the truck to end the game."}));
  EXPECT_EQ(m.seen().prompts,
            (std::vector<std::string>{"The ghost is here!", "The ghost wrote in the notebook. You got the evidence!",
                                      "Hide in the closet", "RUN!"}));
}

}  // namespace
}  // namespace sv::game::test
