// The tutorial as the shipped game reaches it: the start screen's tutorial button, an offline team of
// one, the tutorial's location, the whole script, the gallery, the results and back to the start screen.
#include <gtest/gtest.h>

#include "../composition/FlowDevice.h"
#include "TutorialMission.h"
#include "game/journal/Gallery.h"
#include "game/journal/MissionResults.h"

namespace sv::game::test {
namespace {

Button* CloseButtonIn(Component& window) {
  for (Button* b : window.gameObject().GetComponentsInChildren<Button>())
    if (b->gameObject().name() == "CloseButton") return b;
  return nullptr;
}

TEST(TutorialFlow, TheStartScreensTutorialButtonLeadsThroughTheTutorialAndBackToTheStartScreen) {
  FlowContent content;
  FlowDevice d(content);
  d.StorePlayer({"Solo", 0, Difficulty::Easy, "Female", false});
  GameIniter::InitGame(*d.app);
  d.Run(7.2);
  d.Press(d.FindButton("TutorialButton"));
  ASSERT_EQ(d.scene(), "Tutorial") << [&] {
    std::string all;
    for (auto& e : d.app->log().Entries()) all += e.text + "\n";
    return all;
  }();
  EXPECT_TRUE(d.net().IsOffline());
  EXPECT_TRUE(d.net().InTeam());

  TutorialMission m(*d.app);
  m.Start();
  m.PlayTo(17);
  m.FinishTheTutorial();
  Gallery* g = d.app->FindObjectOfType<Gallery>();
  ASSERT_NE(g, nullptr);
  d.Press(CloseButtonIn(*g));
  MissionResults* r = d.app->FindObjectOfType<MissionResults>();
  ASSERT_NE(r, nullptr);
  // The tutorial's case is solved: both evidences, the kind and its photo all ticked.
  ASSERT_EQ(r->lines.size(), 4u);
  for (auto& line : r->lines) {
    ASSERT_TRUE(line);
    EXPECT_TRUE(line->isComplete()) << line->titleText->text << " " << line->titleDesriptionText->text;
  }
  d.Press(CloseButtonIn(*r));
  EXPECT_EQ(d.scene(), "StartScreen");
  // Its kind is filed under Easy, but a tutorial unlocks nothing: the player stays on Easy.
  EXPECT_EQ(d.save().GetPlayerData().difficulty, Difficulty::Easy);
}

}  // namespace
}  // namespace sv::game::test
