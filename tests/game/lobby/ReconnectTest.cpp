// A player who leaves the question after a dropped link unanswered: once the rejoin's time has run out the
// device is at the shipped start screen, which says why, while the mission goes on for the others.
#include <gtest/gtest.h>

#include "../player/LocationFixture.h"
#include "game/composition/StartScreenIniter.h"
#include "game/lobby/ReconnectWindow.h"
#include "game/lobby/TeamReconnect.h"
#include "game/persistence/SaveManager.h"
#include "net/core/Types.h"

namespace sv::game::test {
namespace {

TEST(Reconnect, AQuestionLeftUnansweredTillTheTimeRunsOutEndsOnTheStartScreenSayingWhy) {
  LocationFixture team({.members = 2});
  net::NetworkClient& asks = team.client(1);
  asks.settings().askBeforeRejoin = true;
  asks.settings().rejoinSeconds = 3;
  App& lost = team.app(1);
  SaveManager(lost).SetPlayerData({"Hunter1", 0, Difficulty::Easy, "Male", false}, true);
  team.Start();

  ASSERT_TRUE(team.team().CutOff(1));
  ASSERT_TRUE(team.team().StepUntil([&] { return lost.FindObjectOfType<ReconnectWindow>() != nullptr; }, 60 * 5));
  EXPECT_TRUE(asks.AwaitingRejoinAnswer());
  auto shown = [&]() -> StartScreenIniter* {
    auto* s = lost.FindObjectOfType<StartScreenIniter>();
    return s && s->initialized() ? s : nullptr;
  };
  ASSERT_TRUE(team.team().StepUntil([&] { return shown() != nullptr; }, 60 * 20))
      << "the device is in \"" << lost.scene().name() << "\"";
  EXPECT_EQ(lost.scene().name(), "StartScreen");
  EXPECT_FALSE(asks.InTeam());
  ASSERT_TRUE(shown()->connectionMessage);
  EXPECT_EQ(shown()->connectionMessage->text,
            TeamReconnect::RefusalText(net::ErrorCode::TeamServerUnreachable, "", 3));
  EXPECT_NE(shown()->connectionMessage->text.find("within 3 s"), std::string::npos);
  EXPECT_TRUE(team.client(0).InTeam());
  EXPECT_NE(team.app(0).FindObjectOfType<LocationIniter>(), nullptr) << "the others play on";
}

}  // namespace
}  // namespace sv::game::test
