// The lobby over the shipped scene and windows: creating, finding and joining teams, the hub's avatars
// and their spots, starting a game for the team, and what bad input gets.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <utility>

#include "LobbyContentCase.h"
#include "LobbyTeamCases.h"
#include "engine/Random.h"
#include "game/agreement/Agreement.h"
#include "game/composition/LocationIniter.h"
#include "game/core/BotHost.h"
#include "game/core/MissionSeed.h"
#include "game/lobby/LeaveWindow.h"
#include "game/lobby/PlayersRoom.h"
#include "game/lobby/TeamCode.h"
#include "game/scene/SceneLoader.h"
#include "net/core/Types.h"

namespace sv::game::test {
namespace {

TEST(Lobby, TheLeaderPicksADownloadedLocationAndAMemberWithoutItFetchesItFirst) {
  TheLeaderPicksADownloadedLocationAndAMemberWithoutItFetchesItFirst({});
}

class LocationMissing : public ::testing::TestWithParam<NoLocation> {};

TEST_P(LocationMissing, TheMemberLeavesTheTeamAndTheRestPlay) {
  AMemberThatCannotLoadTheLocationLeavesTheTeamAndTheRestPlay(GetParam(), {});
}

std::string NoLocationName(const ::testing::TestParamInfo<NoLocation>& info) {
  static const char* const kNames[] = {"NoServer", "ServerDown", "OlderBundle", "LeavesWhileFetching"};
  return kNames[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Lobby, LocationMissing,
                         ::testing::Values(NoLocation::NoServer, NoLocation::ServerDown,
                                           NoLocation::OlderBundle, NoLocation::LeavesWhileFetching),
                         NoLocationName);

TEST(Lobby, APublicTeamIsFoundAtRandomAndByCodeWithOneHubPerMemberAndAnAvatarOnEachSpot) {
  PublicTeamFoundAtRandomAndByCode({});
}

TEST(Lobby, APrivateTeamIsNotFoundAtRandomButIsJoinedByCode) {
  PrivateTeamOnlyByCode({});
}

TEST(Lobby, BadCodesAreRefusedInTheWindowAndTheServicesRefusalsShowItsCode) {
  BadCodesAndRefusals({});
}

TEST(Lobby, ACodeClashRetriesOnceWithANewCodeAndTheVisibilityThePlayerChose) {
  CodeClashRetriesAsChosen({});
}

TEST(Lobby, ALeavingMemberFreesItsOwnSpotForTheNextJoinerAndTheLeadersDepartureEndsTheTeam) {
  Lobby lobby(4);
  const std::string code = lobby.Gather();
  // Member 1 (spot 1) leaves through the leave window; then member 2 (spot 2) leaves too.
  for (int leaving : {1, 2}) {
    lobby.Tap(leaving, "LeaveButton");
    ASSERT_NE(lobby.app(leaving).FindObjectOfType<LeaveWindow>(), nullptr);
    lobby.Tap(leaving, "ConfirmLeaveButton");
    ASSERT_TRUE(lobby.Settle([&] { return lobby.teams(leaving) != nullptr; }));
    EXPECT_FALSE(lobby.client(leaving).InTeam());
    EXPECT_EQ(lobby.app(leaving).FindObjectOfType<PlayersRoom>(), nullptr);
    EXPECT_NE(lobby.app(leaving).FindObject("Main camera"), nullptr);
    EXPECT_TRUE(lobby.app(leaving).FindObject("Background")->activeSelf());
  }
  ASSERT_TRUE(lobby.Settle([&] { return lobby.hub(0)->playerPresenters.size() == 2; }));
  EXPECT_EQ(Lobby::Spots(*lobby.hub(0)), (std::vector<int>{0, 3}));
  EXPECT_EQ(lobby.hub(0)->playersCount->text, "Count of players: 2");
  // A new joiner stands on the first free spot, not on member 3's.
  int late = lobby.AddMember();
  lobby.TypeCode(late, code);
  lobby.Tap(late, "JoinByCodeButton");
  ASSERT_TRUE(lobby.Settle([&] { return lobby.hub(0)->playerPresenters.size() == 3 && lobby.InHub(late); }));
  EXPECT_EQ(Lobby::Spots(*lobby.hub(0)), (std::vector<int>{0, 3, 1}));
  EXPECT_EQ(Lobby::Spots(*lobby.hub(3)), (std::vector<int>{0, 3, 1}));

  // The leader goes: everyone else is back in the teams window, out of the team, told why.
  lobby.client(0).LeaveTeam();
  ASSERT_TRUE(lobby.Settle([&] { return lobby.teams(3) && lobby.teams(late); }));
  for (int i : {3, late}) {
    EXPECT_FALSE(lobby.client(i).InTeam());
    EXPECT_EQ(lobby.Message(i), TeamHubPresenter::leaderLeftText);
    EXPECT_EQ(lobby.hub(i), nullptr);
    EXPECT_EQ(lobby.app(i).FindObjectOfType<PlayersRoom>(), nullptr);
    EXPECT_NE(lobby.app(i).FindObject("Main camera"), nullptr);
  }
  // The teams window's back button leaves multiplayer: the start screen, which ends the connection.
  lobby.Tap(3, "CloseButton");
  ASSERT_TRUE(lobby.Settle([&] { return lobby.app(3).scene().name() == "StartScreen"; }));
  ASSERT_TRUE(lobby.Settle([&] { return !lobby.client(3).IsConnected(); }, 60 * 10));
}

// The hub's "Add bots": the leader's alone, only where the device offers bots, only while the open team
// has spots that nobody stands on or is coming for; one press asks for every empty spot. (The offer here
// stands in for the bots: the test says how many are on their way.)
TEST(Lobby, AddBotsIsTheLeadersWhileTheOpenTeamHasRoomAndOnePressAsksForEverySpot) {
  Lobby lobby(3);
  const std::string code = lobby.Gather(true, 2);
  auto shown = [&](int i) { return lobby.app(i).FindObject("AddBotsButton") != nullptr; };
  lobby.StepAll();
  EXPECT_FALSE(shown(0)) << "no bots offered on this device";

  std::vector<std::pair<std::string, int>> asked;
  int arriving = 0;
  for (int i = 0; i < 3; ++i) {
    auto& host = lobby.app(i).Service<BotHost>();
    host.add = [&](const std::string& team, int count) {
      asked.emplace_back(team, count);
      arriving = count;
      return count;
    };
    host.arriving = [&] { return arriving; };
  }
  lobby.StepAll();
  EXPECT_TRUE(shown(0));
  EXPECT_FALSE(shown(1)) << "a member who did not create the team";

  lobby.Tap(0, "AddBotsButton");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0], std::make_pair(code, 2)) << "both empty spots of the team of two";
  lobby.StepAll();
  EXPECT_FALSE(shown(0)) << "the spots are taken by bots on their way";
  EXPECT_FALSE(lobby.hub(0)->startGame->Press()) << "a start now would close the team on the bots";
  EXPECT_TRUE(lobby.client(0).CurrentTeam()->isOpen);
  arriving = 0;  // they gave up
  lobby.StepAll();
  EXPECT_TRUE(shown(0));

  // A third member and one bot coming fill the team; the bot gone, one spot is free again.
  lobby.TypeCode(2, code);
  lobby.Tap(2, "JoinByCodeButton");
  ASSERT_TRUE(lobby.Settle([&] { return lobby.InHub(2) && lobby.client(0).Members().size() == 3; }));
  arriving = 1;
  lobby.StepAll();
  EXPECT_FALSE(shown(0));
  arriving = 0;
  lobby.StepAll();
  ASSERT_TRUE(shown(0));
  lobby.Tap(0, "AddBotsButton");
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[1].second, 1);

  // The start closes the team: nobody more comes in.
  arriving = 0;
  lobby.client(0).SetTeamOpen(false);
  lobby.StepAll();
  EXPECT_FALSE(shown(0));
}

TEST(Lobby, StartWaitsForMembersInAMissionAndOnlyTheLeadersLoadLevelCounts) {
  Lobby lobby(3);
  const std::string code = lobby.Gather();
  // Member 2 is still marked as in a mission: the start refuses and the error fades in.
  SaveManager(lobby.app(2)).SetInGameStatus(true);
  lobby.StepAll();
  lobby.Tap(0, "StartButton");
  lobby.RunFor(0.5);
  CanvasGroup* error = lobby.hub(0)->startGameErrorText.Get();
  EXPECT_GT(error->alpha, 0.3f);
  EXPECT_TRUE(lobby.client(0).CurrentTeam()->isOpen);
  lobby.RunFor(0.6);
  EXPECT_FLOAT_EQ(error->alpha, 1.f);
  lobby.Tap(0, "StartButton");  // again: the fade starts over from invisible
  EXPECT_LT(error->alpha, 0.1f);
  lobby.RunFor(6);
  EXPECT_FLOAT_EQ(error->alpha, 0.f);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(lobby.app(i).scene().name(), "MultiplayerHub");

  // A member who is not the leader cannot start the team's game.
  SaveManager(lobby.app(2)).SetInGameStatus(false);
  lobby.StepAll();
  lobby.hub(1)->teamHubPresenter->networkView->RPC("LoadLevel", net::RemoteTarget::All,
                                                   std::string("ShadowVORN"), int32_t{7});
  lobby.StepAll(3);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(lobby.app(i).scene().name(), "MultiplayerHub");
    EXPECT_EQ(lobby.app(i).log().Count("LoadLevel", LogLevel::Warning), 1);
  }

  // A level that is neither built in nor downloaded: the loader's error, and every member, which cannot
  // play it, leaves the team for the teams window with the line that says why.
  // Pressed inside a frame, as the start button is: the failure sends the leader's hub away, and a
  // removal asked for during a frame waits for its end.
  TeamHubPresenter* leaderHub = lobby.hub(0)->teamHubPresenter;
  ListenerHandle press = lobby.app(0).AddPhaseHook(FramePhase::Input, [&] {
    if (TeamHubPresenter* p = std::exchange(leaderHub, nullptr)) p->StartGame("Attic");
  });
  lobby.StepAll(3);
  lobby.app(0).RemovePhaseHook(FramePhase::Input, press);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(lobby.app(i).scene().name(), "MultiplayerHub");
    EXPECT_EQ(lobby.app(i).log().Count("\"Attic\" cannot be loaded", LogLevel::Error), 1);
    // Seeded alike from the team's name and the leader's mission seed before the load was tried.
    const uint32_t seed = lobby.app(0).Service<MissionSeed>().seed;
    EXPECT_EQ(lobby.app(i).Service<MissionSeed>().seed, seed);
    Random expected(MissionSeed::Combine(code, seed));
    Random drawn = lobby.app(i).random();
    EXPECT_EQ(drawn.NextU32(), expected.NextU32());
    EXPECT_FALSE(lobby.client(i).InTeam());
    EXPECT_EQ(lobby.Message(i),
              "You left the team: \"Attic\" is not on this device and no content server is set "
              "to fetch it from.");
  }
}

// The ghost, its room and the loot: what makes a mission's case, as the set-up's agreement point reads it.
std::string CaseOf(const AgreementPoint& setup) {
  std::string text;
  for (auto& g : setup.digest.groups)
    if (g.name == "ghost" || g.name == "loot")
      for (auto& line : g.lines) text += g.name + ": " + line + "\n";
  return text;
}

// Each mission the leader starts is a case of its own, and every member plays the same one. The team is
// closed while away and comes back to the hub open again, as public as the leader made it.
TEST(Lobby, EachMissionIsANewCaseForTheWholeTeamThatComesBackToTheHubAsPublicAsItWas) {
  Lobby lobby(2);
  const std::string code = lobby.Gather(true);
  for (int i = 0; i < 2; ++i) lobby.app(i).Service<AgreementLog>().Attach();
  auto points = [&](int i) { return &lobby.app(i).Service<AgreementLog>().points(); };
  std::vector<std::string> cases;
  for (int mission = 1; mission <= 2; ++mission) {
    SCOPED_TRACE("mission " + std::to_string(mission));
    lobby.Tap(0, "StartButton");
    for (int i = 0; i < 2; ++i) {
      EXPECT_FALSE(lobby.client(i).CurrentTeam()->isOpen);
      EXPECT_TRUE(lobby.client(i).CurrentTeam()->isVisible) << "closed is enough to keep joiners out";
    }
    // The master client runs the set-up's steps; it finishes once every member has done each.
    ASSERT_TRUE(lobby.Settle([&] { return !points(0)->empty() && !points(1)->empty(); }, 60 * 60));
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(lobby.app(i).scene().name(), "ShadowVORN");
      EXPECT_TRUE(lobby.client(i).LocalMember()->GetBool(SaveManager::isInGameKey));
      EXPECT_EQ(points(i)->front().name, "setup");
    }
    AgreementReport same = CompareAgreement({points(0), points(1)});
    EXPECT_TRUE(same.agreed) << (same.differences.empty() ? "" : same.differences.front());
    cases.push_back(CaseOf(points(0)->front()));

    // The results window sends each member back to the lobby scene while still in the team.
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(SceneLoader::LoadScene(lobby.app(i), "MultiplayerHub"));
    lobby.StepAll();
    ASSERT_TRUE(lobby.Settle([&] {
      return lobby.InHub(0) && lobby.InHub(1) && lobby.hub(0)->playerPresenters.size() == 2 &&
             lobby.hub(1)->playerPresenters.size() == 2;
    }));
    lobby.StepAll(2);
    for (int i = 0; i < 2; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(lobby.client(i).CurrentTeam()->name, code);
      EXPECT_TRUE(lobby.client(i).CurrentTeam()->isOpen);
      EXPECT_TRUE(lobby.client(i).CurrentTeam()->isVisible);
      if (lobby.client(i).IsMasterClient()) {
        EXPECT_TRUE(lobby.hub(i)->visibilityTicker->isVisible());
      }
      EXPECT_EQ(lobby.hub(i)->teamCodeField->text, code);
      EXPECT_FALSE(lobby.client(i).LocalMember()->GetBool(SaveManager::isInGameKey));
      std::vector<int> spots = Lobby::Spots(*lobby.hub(i));
      EXPECT_EQ(std::set<int>(spots.begin(), spots.end()).size(), 2u);
    }
  }
  EXPECT_NE(cases[0], cases[1]) << "the second mission replayed the first's case:\n" << cases[0];
  // Still public: a newcomer finds the team at random.
  int late = lobby.AddMember();
  lobby.Tap(late, "JoinRandomButton");
  ASSERT_TRUE(lobby.Settle([&] { return lobby.InHub(late); }));
  EXPECT_EQ(lobby.client(late).CurrentTeam()->name, code);
}

// The leader leaves in the middle of a mission: the others play it out, and on their way back the team,
// which nobody could start again, ends for them with a line that says why, in the teams window.
TEST(Lobby, ATeamWhoseLeaderLeftDuringAMissionEndsForTheOthersOnTheirWayBack) {
  Lobby lobby(3);
  lobby.Gather();
  lobby.Tap(0, "StartButton");
  ASSERT_TRUE(lobby.Settle(
      [&] {
        auto* setup = lobby.app(0).FindObjectOfType<LocationIniter>();
        return setup && setup->setupFinished();
      },
      60 * 60));
  lobby.client(0).LeaveTeam();
  ASSERT_TRUE(lobby.Settle(
      [&] { return lobby.client(1).Members().size() == 2 && lobby.client(2).Members().size() == 2; }));
  for (int i : {1, 2}) {
    EXPECT_EQ(lobby.app(i).scene().name(), "ShadowVORN") << "the mission goes on without its leader";
    ASSERT_TRUE(SceneLoader::LoadScene(lobby.app(i), "MultiplayerHub"));
  }
  ASSERT_TRUE(lobby.Settle([&] { return lobby.teams(1) && lobby.teams(2); }));
  for (int i : {1, 2}) {
    SCOPED_TRACE(i);
    EXPECT_FALSE(lobby.client(i).InTeam());
    EXPECT_EQ(lobby.hub(i), nullptr);
    EXPECT_EQ(lobby.app(i).FindObjectOfType<PlayersRoom>(), nullptr);
    EXPECT_EQ(lobby.Message(i), TeamHubPresenter::leaderLeftText);
  }
  // The teams window works as ever: one of them makes a team, the other joins it.
  lobby.Tap(1, "CreateTeamButton");
  ASSERT_TRUE(lobby.Settle([&] { return lobby.InHub(1); }));
  lobby.TypeCode(2, lobby.client(1).CurrentTeam()->name);
  lobby.Tap(2, "JoinByCodeButton");
  ASSERT_TRUE(lobby.Settle([&] { return lobby.InHub(2); })) << lobby.Message(2);
}

// A request the client refuses on the spot (here its link to the relay ended while it stood in the teams
// window) never reaches the service, so no answer will come: the loading window closes and the window
// says why, whichever way into a team was tried.
TEST(Lobby, ARequestTheClientRefusesAtOnceClosesTheLoadingWindowAndSaysWhy) {
  Lobby lobby(1);
  lobby.client(0).Disconnect();
  for (const char* button : {"CreateTeamButton", "JoinRandomButton", "JoinByCodeButton"}) {
    SCOPED_TRACE(button);
    lobby.TypeCode(0, "ABC12");
    lobby.Tap(0, button);
    lobby.StepAll();
    EXPECT_EQ(lobby.app(0).FindObjectOfType<LoadingScreen>(), nullptr);
    EXPECT_EQ(lobby.Message(0),
              std::to_string(net::ErrorCode::InvalidOperation) + ": not connected to the relay");
    EXPECT_FALSE(lobby.client(0).InTeam());
    EXPECT_NE(lobby.teams(0), nullptr);
  }
}

TEST(Lobby, TheMasterClientsTickBoxHidesTheTeamFromRandomJoinsAndShowsItAgain) {
  Lobby lobby(3);
  const std::string code = lobby.Gather(true, 1);
  ASSERT_TRUE(lobby.hub(0)->visibilityTicker->isVisible());  // shows the team as it is: public
  lobby.Tap(0, "VisibleTicker");
  EXPECT_FALSE(lobby.client(0).CurrentTeam()->isVisible);
  lobby.Tap(1, "JoinRandomButton");
  ASSERT_TRUE(lobby.Settle([&] { return lobby.InHub(1); }));
  EXPECT_NE(lobby.client(1).CurrentTeam()->name, code) << "a hidden team was found at random";
  lobby.Tap(0, "VisibleTicker");
  EXPECT_TRUE(lobby.client(0).CurrentTeam()->isVisible);
  // Two public teams now: a random join finds one of them.
  lobby.Tap(2, "JoinRandomButton");
  ASSERT_TRUE(lobby.Settle([&] { return lobby.InHub(2); }));
  EXPECT_EQ(lobby.client(2).Members().size(), 2u);
}

}  // namespace
}  // namespace sv::game::test
