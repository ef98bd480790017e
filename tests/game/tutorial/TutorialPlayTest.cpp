// The shipped tutorial played through as a player does, stage by stage, with what each stage shows.
#include <gtest/gtest.h>

#include "TutorialMission.h"
#include "game/ghost/GhostView.h"
#include "game/ghost/HuntState.h"
#include "game/ghost/IdleState.h"
#include "game/interactables/LightManager.h"
#include "game/interactables/LightSwitcher.h"

namespace sv::game::test {
namespace {

// Reads the mission's state at two ends: right after set-up, with the welcome window still open,
// and after all stages have been played. Each test builds its own TutorialMission, so nothing
// carries over between them. The second test calls Record before PlayTo, so that the texts of the
// early stages are in seen() when the lists are compared at the end.
TEST(TutorialPlay, SetUpLeavesOnlyTheReaderFreeAndWaitsForTheWelcome) {
  TutorialMission m;
  auto& c = m.controller();
  EXPECT_TRUE(m.WindowOpen("Welcome"));
  // Stage -1 means that the script has not begun; the first completed step brings it to 0.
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
  // The light manager waits for the tutorial's own start, which wires the switch through the injector.
  EXPECT_TRUE(c.lightManager->initialized());
  for (LightSwitcher* s : m.app().FindObjectsOfType<LightSwitcher>())
    EXPECT_EQ(s->lightManager, c.lightManager.Get());
  EXPECT_NE(c.playerUIController.Get(), nullptr);
  EXPECT_NE(m.ui().tutorialCursor.Get(), nullptr);
}

}  // namespace
}  // namespace sv::game::test

namespace sv::game::test {
namespace {

TEST(TutorialPlay, TheWholeTutorialFromTheWelcomeToTheDriveHome) {
  TutorialMission m;
  m.Record();
  m.PlayTo(17);
  // Stops the test if the play-through stalled, since the finish below starts from stage 17.
  ASSERT_EQ(m.stage(), 17);
  m.FinishTheTutorial();
  EXPECT_TRUE(m.controller().tutorialQueue->ended());
  EXPECT_FALSE(m.Highlighted(m.controller().leaveGamePanel->gameObject(), false));

  // The vectors must match exactly, so order and repeats count: "Call the ghost." stands twice,
  // once for the notebook and once for the camera. Stages 0 to 17 make eighteen but there are
  // sixteen lines, so a stage need not add a task.
  EXPECT_EQ(m.seen().tasks,
            (std::vector<std::string>{
                "Take the EMF detector.", "Enable the EMF detector.", "Open truck doors.",
                "Find the ghost room.", "Go back to the truck and take the notebook.",
                "Drop the notebook in the ghost room.", "Call the ghost.", "Check the book.",
                "Mark the evidence.", "Be quiet.", "Attack is over. Come out of the closet.",
                "Go back to the truck and take the camera.", "Go to the ghost room.", "Call the ghost.",
                "Take the picture now!", "Go to the truck to end the game."}));
  EXPECT_EQ(m.seen().prompts,
            (std::vector<std::string>{"The ghost is here!",
                                      "The ghost wrote in the notebook. You got the evidence!",
                                      "Hide in the closet", "RUN!"}));
}

}  // namespace
}  // namespace sv::game::test
