/*
 * Runs a PlayerUIController on the local player of a one-member team and checks how its prompt and
 * task lines fade, grow and slide. The tests read the text, alpha, scale and position that the
 * controller leaves on its views, one frame at a time. Successive waits share one clock: each
 * starts where the one before it ended, so each figure is the length of one phase and the waits
 * can't be reordered.
 */
#include "game/journal/PlayerUIController.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "../player/LocationFixture.h"

namespace sv::game::test {
namespace {

class PlayerUIControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The team starts first because the controller is added to its local player's own PlayerUI
    // object. Init then runs by hand, before a test sets a prompt or task.
    team.Start();
    PlayerUI* ui = team.LocalPlayer(0)->playerUI();
    prompts = &ui->gameObject().AddComponent<PlayerUIController>();
    prompts->Init();
  }
  App& app() { return team.app(0); }
  float PromptAlpha() { return prompts->promptFader()->alpha; }
  float TaskAlpha() { return prompts->taskFader()->alpha; }
  float TaskScale() { return prompts->taskView()->transform().localScale().x; }
  Vector2 TaskPosition() { return prompts->taskView()->GetComponent<RectTransform>()->anchoredPosition; }
  // Steps until `done`, returning the real seconds it took (or -1 past `limit`).
  double SecondsUntil(const std::function<bool()>& done, double limit = 10) {
    double start = app().time().realtimeSinceStartup;
    // The condition is tested before stepping, so one that already holds returns 0 and no frame
    // passes.
    while (!done()) {
      // The -1 lies outside the tolerance of the durations expected here, so a timeout fails those
      // checks. Calls that drop the result carry on after one.
      if (app().time().realtimeSinceStartup - start > limit) return -1;
      team.Step();
    }
    return app().time().realtimeSinceStartup - start;
  }
  LocationFixture team{{.members = 1}};
  PlayerUIController* prompts = nullptr;
};

TEST_F(PlayerUIControllerTest, InitHidesTheButtonsTheTutorialHasNoUseFor) {
  PlayerUI* ui = prompts->playerUI();
  ASSERT_NE(ui, nullptr);
  EXPECT_FALSE(ui->flashLightButton->gameObject().activeSelf());
  EXPECT_FALSE(ui->settingsButton->gameObject().activeSelf());
  EXPECT_TRUE(prompts->taskView()->gameObject().activeSelf());
  EXPECT_EQ(prompts->taskViewPosition(),
            ui->taskViewPosition->GetComponent<RectTransform>()->anchoredPosition);
}

TEST_F(PlayerUIControllerTest, APromptFadesInHoldsThreeSecondsAndFadesOutEvenWhilePaused) {
  // Scaled time stands still from here, so a fade driven by it would never end. The waits read the
  // real clock.
  app().time().timeScale = 0;
  prompts->SetPrompt("Pick up the EMF reader", Color(1, 0, 0, 1));
  team.Step(2);
  EXPECT_EQ(prompts->extraPrompts()->text, "Pick up the EMF reader");
  EXPECT_EQ(prompts->extraPrompts()->color, Color(1, 0, 0, 1));
  // The comparison is exact: a fade that stopped at 0.999 would time out.
  double in = SecondsUntil([&] { return PromptAlpha() == 1.0f; });
  EXPECT_NEAR(in, 1.0, 0.1);
  double held = SecondsUntil([&] { return PromptAlpha() < 1.0f; });
  EXPECT_NEAR(held, 3.0, 0.1);
  double out = SecondsUntil([&] { return PromptAlpha() == 0.0f; });
  EXPECT_NEAR(out, 1.0, 0.1);
}

TEST_F(PlayerUIControllerTest, ASecondPromptFadesTheFirstOutFromWhereItStands) {
  prompts->SetPrompt("First", Color(1, 0, 0, 1));
  SecondsUntil([&] { return PromptAlpha() == 1.0f; });
  // Spends one of the three seconds of hold. If the second prompt inherited the rest, the last
  // check would measure about 2 instead of 3.
  team.RunFor(1.0);
  prompts->SetPrompt("Second", Color(1, 0, 0, 1));
  team.Step();
  EXPECT_EQ(prompts->extraPrompts()->text, "First") << "the old text fades out first";
  EXPECT_LT(PromptAlpha(), 1.0f);
  EXPECT_GT(PromptAlpha(), 0.9f);
  double out = SecondsUntil([&] { return prompts->extraPrompts()->text == "Second"; });
  EXPECT_NEAR(out, 1.0, 0.1);
  double in = SecondsUntil([&] { return PromptAlpha() == 1.0f; });
  EXPECT_NEAR(in, 1.0, 0.1);
  EXPECT_NEAR(SecondsUntil([&] { return PromptAlpha() < 1.0f; }), 3.0, 0.1) << "the full hold";
}

TEST_F(PlayerUIControllerTest, ATaskGrowsInTheMiddleShrinksAndSlidesHome) {
  prompts->UpdateTask("Find the ghost's room");
  double out = SecondsUntil([&] { return prompts->taskView()->text == "Find the ghost's room"; });
  EXPECT_NEAR(out, 1.0, 0.1);
  EXPECT_EQ(TaskPosition(), Vector2(0, 0));
  double grow = SecondsUntil([&] { return TaskScale() == prompts->encreasedScale.x; });
  EXPECT_NEAR(grow, 1.0, 0.1);
  EXPECT_EQ(TaskAlpha(), 1.0f);
  double shrink = SecondsUntil([&] { return TaskScale() == 1.0f; });
  EXPECT_NEAR(shrink, 0.5, 0.1) << "normal size half way through the phase";
  // Half of the one-second shrink phase is left, and the slide takes another second: 0.5 + 1.0 =
  // 1.5.
  double home = SecondsUntil([&] { return TaskPosition() == prompts->taskViewPosition(); });
  EXPECT_NEAR(home, 1.5, 0.1) << "the rest of the shrink phase, then the slide";
}

TEST_F(PlayerUIControllerTest, ATaskArrivingMidGrowthFadesTheOldOneOutFromWhatTheLineShows) {
  prompts->UpdateTask("One");
  SecondsUntil([&] { return prompts->taskView()->text == "One"; });
  team.RunFor(0.4);
  // These two asserts prove the growth was caught midway, with the line still dim. Otherwise the
  // brightness limit below would prove nothing.
  ASSERT_GT(TaskScale(), 1.05f);
  float shown = TaskAlpha();
  ASSERT_LT(shown, 0.6f);
  prompts->UpdateTask("Two");
  float highest = 0;
  for (int f = 0; f < 300 && prompts->taskView()->text == "One"; ++f) {
    team.Step();
    // Sampled after the step, so the frame that swaps the text counts too. A fade-out restarted
    // from full alpha would push this towards 1.
    highest = std::max(highest, TaskAlpha());
  }
  EXPECT_LE(highest, shown + 0.05f) << "the old task never comes back brighter than it was";
  EXPECT_EQ(prompts->taskView()->text, "Two");
  EXPECT_EQ(TaskPosition(), Vector2(0, 0));
  EXPECT_LT(TaskAlpha(), 0.05f);
}

TEST_F(PlayerUIControllerTest, AfterAHiddenLineTheNextTaskFadesInWithNothingFadingOutFirst) {
  prompts->UpdateTask("One");
  SecondsUntil([&] { return prompts->taskView()->text == "One"; });
  // Long enough for the growth, shrink and slide, about a second each, so HideTask meets a line at
  // rest.
  team.RunFor(3);
  prompts->HideTask();
  team.Step();
  prompts->UpdateTask("Two");
  // Three frames are far fewer than a one-second fade-out needs, so a controller that still faded
  // the hidden task would leave "One" in place and fail the last check.
  for (int f = 0; f < 3 && prompts->taskView()->text == "One"; ++f) {
    EXPECT_EQ(TaskAlpha(), 0) << "frame " << f;
    team.Step();
  }
  EXPECT_EQ(prompts->taskView()->text, "Two") << "at once, with nothing to fade";
}

}  // namespace
}  // namespace sv::game::test
