// A device that loses its team for good in a mission is brought to the shipped start screen, which says
// why, while the mission goes on for the others: a question after the drop left unanswered until the
// rejoin's time runs out, and a link that ends with no way back.
#include <gtest/gtest.h>

#include <string>

#include "../player/LocationFixture.h"
#include "game/composition/StartScreenIniter.h"
#include "game/lobby/ReconnectWindow.h"
#include "game/lobby/TeamReconnect.h"
#include "game/persistence/SaveManager.h"
#include "net/core/Types.h"

namespace sv::game::test {
namespace {

struct Loss {
  const char* name;
  bool asks;             // the desktop's way: the question shows first
  double rejoinSeconds;  // 0: the link ends with no way back
  std::string message;
};

void PrintTo(const Loss& l, std::ostream* os) {
  *os << l.name;
}

class TeamLost : public ::testing::TestWithParam<Loss> {};

TEST_P(TeamLost, TheDeviceEndsOnTheStartScreenSayingWhyAndTheOthersPlayOn) {
  const Loss& c = GetParam();
  LocationFixture team({.members = 2});
  net::NetworkClient& lostClient = team.client(1);
  lostClient.settings().askBeforeRejoin = c.asks;
  lostClient.settings().rejoinSeconds = c.rejoinSeconds;
  App& lost = team.app(1);
  SaveManager(lost).SetPlayerData({"Hunter1", 0, Difficulty::Easy, "Male", false}, true);
  team.Start();

  ASSERT_TRUE(team.team().CutOff(1));
  if (c.asks) {
    ASSERT_TRUE(
        team.team().StepUntil([&] { return lost.FindObjectOfType<ReconnectWindow>() != nullptr; }, 60 * 5));
    EXPECT_TRUE(lostClient.AwaitingRejoinAnswer());
  }
  auto shown = [&]() -> StartScreenIniter* {
    auto* s = lost.FindObjectOfType<StartScreenIniter>();
    return s && s->initialized() ? s : nullptr;
  };
  ASSERT_TRUE(team.team().StepUntil([&] { return shown() != nullptr; }, 60 * 20))
      << "the device is in \"" << lost.scene().name() << "\"";
  EXPECT_EQ(lost.scene().name(), "StartScreen");
  EXPECT_FALSE(lostClient.InTeam());
  ASSERT_TRUE(shown()->connectionMessage);
  EXPECT_EQ(shown()->connectionMessage->text, c.message);
  EXPECT_TRUE(team.client(0).InTeam());
  EXPECT_NE(team.app(0).FindObjectOfType<LocationIniter>(), nullptr) << "the others play on";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TeamLost,
    ::testing::Values(Loss{"TheQuestionIsLeftUnanswered", true, 3,
                           TeamReconnect::RefusalText(net::ErrorCode::TeamServerUnreachable, "", 3)},
                      Loss{"TheLinkEndsWithNoWayBack", false, 0,
                           "You lost your team: the connection timed out."}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sv::game::test
