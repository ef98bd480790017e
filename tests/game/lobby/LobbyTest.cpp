// The lobby over the shipped scene and windows: creating, finding and joining teams, the hub's avatars
// and their spots, starting a game for the team, and what bad input gets.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "LobbyFixture.h"
#include "engine/Random.h"
#include "game/composition/LocationIniter.h"
#include "game/composition/SceneLoader.h"
#include "game/lobby/LeaveWindow.h"
#include "game/lobby/PlayersRoom.h"
#include "game/lobby/TeamCode.h"
#include "net/core/Types.h"

namespace sv::game::test {
namespace {

TEST(Lobby, APublicTeamIsFoundAtRandomAndByCodeWithOneHubPerMemberAndAnAvatarOnEachSpot) {
  Lobby lobby(4);
  lobby.Tap(0, "CreateTeamButton");  // the tick box starts on public
  ASSERT_TRUE(lobby.Settle([&] { return lobby.InHub(0); }));
  const std::string code = lobby.client(0).CurrentTeam()->name;
  EXPECT_TRUE(IsTeamCode(code)) << code;
  EXPECT_TRUE(lobby.client(0).CurrentTeam()->isVisible);
  // "created" and then "joined": one hub, one room, one avatar.
  EXPECT_EQ(lobby.app(0).FindObjectsOfType<MultiplayerHub>().size(), 1u);
  EXPECT_EQ(lobby.app(0).FindObjectsOfType<PlayersRoom>().size(), 1u);
  EXPECT_EQ(lobby.hub(0)->playerPresenters.size(), 1u);
  EXPECT_EQ(lobby.hub(0)->teamCodeField->text, code);

  lobby.TypeCode(1, code);
  lobby.Tap(1, "JoinByCodeButton");
  std::string lower = code;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](char c) { return static_cast<char>(std::tolower(c)); });
  lobby.TypeCode(2, lower);  // typed in lower case: the same team
  lobby.Tap(2, "JoinByCodeButton");
  lobby.Tap(3, "JoinRandomButton");
  ASSERT_TRUE(lobby.Settle([&] {
    for (int i = 0; i < 4; ++i)
      if (!lobby.InHub(i) || lobby.hub(i)->playerPresenters.size() != 4) return false;
    return true;
  }));
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE("member " + std::to_string(i));
    EXPECT_EQ(lobby.client(i).CurrentTeam()->name, code);
    MultiplayerHub& h = *lobby.hub(i);
    std::vector<int> spots = Lobby::Spots(h);
    EXPECT_EQ(std::set<int>(spots.begin(), spots.end()).size(), 4u) << "two avatars share a spot";
    EXPECT_EQ(h.playersCount->text, "Count of players: 4");
    std::set<std::string> names;
    for (auto& p : h.playerPresenters) names.insert(p.playerNickname->text);
    EXPECT_EQ(names, (std::set<std::string>{"Hunter0", "Hunter1", "Hunter2", "Hunter3"}));
    // The start button for the leader only; the tick box for the master client only.
    EXPECT_EQ(lobby.app(i).FindObject("StartButton") != nullptr, i == 0);
    EXPECT_EQ(lobby.app(i).FindObject("VisibilityPanel") != nullptr, lobby.client(i).IsMasterClient());
    EXPECT_EQ(lobby.app(i).FindObjectsOfType<MultiplayerHub>().size(), 1u);
    EXPECT_EQ(lobby.app(i).FindObjectOfType<LoadingScreen>(), nullptr);
  }
  // Each avatar wears its member's skin: member k stored skin k, and skins are sorted by name.
  SkinDataBase skins(lobby.app(1));
  skins.LoadSkins();
  for (auto& p : lobby.hub(1)->playerPresenters) {
    int k = p.playerNickname->text.back() - '0';
    EXPECT_EQ(p.playerSkin->name(), skins.GetSkins().at(static_cast<size_t>(k))->root.value("name", ""));
  }
}

TEST(Lobby, APrivateTeamIsNotFoundAtRandomButIsJoinedByCode) {
  Lobby lobby(3);
  lobby.Tap(0, "PublicTicker");  // untick: private
  EXPECT_FALSE(lobby.teams(0)->visibilityTicker->isVisible());
  lobby.Tap(0, "CreateTeamButton");
  ASSERT_TRUE(lobby.Settle([&] { return lobby.InHub(0); }));
  const std::string code = lobby.client(0).CurrentTeam()->name;
  EXPECT_FALSE(lobby.client(0).CurrentTeam()->isVisible);

  // No open visible team: the failure shows, then the player gets a public team of its own.
  lobby.Tap(1, "JoinRandomButton");
  ASSERT_TRUE(lobby.Settle([&] { return lobby.InHub(1); }));
  EXPECT_NE(lobby.client(1).CurrentTeam()->name, code);
  EXPECT_TRUE(lobby.client(1).CurrentTeam()->isVisible);
  EXPECT_TRUE(lobby.client(1).IsLeader());
  EXPECT_EQ(lobby.app(1).log().Count("joining a random team failed (32760)", LogLevel::Warning), 1);
  EXPECT_EQ(lobby.app(1).FindObjectsOfType<MultiplayerHub>().size(), 1u);

  lobby.TypeCode(2, code);
  lobby.Tap(2, "JoinByCodeButton");
  ASSERT_TRUE(lobby.Settle([&] { return lobby.InHub(2); }));
  EXPECT_EQ(lobby.client(2).CurrentTeam()->name, code);
  EXPECT_EQ(lobby.hub(0)->playerPresenters.size(), 2u);
}

TEST(Lobby, BadCodesAreRefusedInTheWindowAndTheServicesRefusalsShowItsCode) {
  Lobby lobby(5);
  const std::string code = lobby.Gather(true, 4);
  ASSERT_EQ(lobby.client(0).Members().size(), 4u);
  // Not of the code's shape: refused here, nothing asked of the service.
  for (const char* typed : {"AB12", "ABZ12", "ABC19", "AB-12"}) {
    SCOPED_TRACE(typed);
    lobby.TypeCode(4, typed);
    lobby.Tap(4, "JoinByCodeButton");
    EXPECT_EQ(lobby.Message(4), MultiplayerTeamsManager::badCodeMessage);
    EXPECT_EQ(lobby.app(4).FindObjectOfType<LoadingScreen>(), nullptr);
  }
  lobby.team.RunFor(0.5);
  EXPECT_EQ(lobby.app(4).log().Count("failed", LogLevel::Warning), 0);
  // An empty field ignores the button.
  lobby.TypeCode(4, "");
  lobby.Tap(4, "JoinByCodeButton");
  EXPECT_EQ(lobby.app(4).FindObjectOfType<LoadingScreen>(), nullptr);

  struct Case {
    std::string code;
    int16_t returned;
  };
  std::vector<Case> refusals = {{code, net::ErrorCode::TeamFull},
                                {code == "AAA00" ? "AAA01" : "AAA00", net::ErrorCode::TeamNotFound}};
  for (const Case& c : refusals) {
    SCOPED_TRACE(c.code);
    lobby.TypeCode(4, c.code);
    lobby.Tap(4, "JoinByCodeButton");
    ASSERT_TRUE(lobby.Settle([&] {
      return lobby.Message(4).rfind(std::to_string(c.returned) + ": ", 0) == 0;
    })) << lobby.Message(4);
    EXPECT_FALSE(lobby.client(4).InTeam());
    EXPECT_NE(lobby.teams(4), nullptr);
    lobby.team.StepAll();
    EXPECT_EQ(lobby.app(4).FindObjectOfType<LoadingScreen>(), nullptr);
  }
  // A closed team: the one that left for a mission.
  lobby.client(0).SetTeamOpen(false);
  lobby.client(0).SetTeamVisible(true);
  lobby.team.StepAll();
  lobby.client(3).LeaveTeam();
  lobby.team.StepAll(2);
  lobby.TypeCode(4, code);
  lobby.Tap(4, "JoinByCodeButton");
  ASSERT_TRUE(lobby.Settle([&] {
    return lobby.Message(4).rfind(std::to_string(net::ErrorCode::TeamClosed) + ": ", 0) == 0;
  })) << lobby.Message(4);
  EXPECT_FALSE(lobby.client(4).InTeam());
}

TEST(Lobby, ACodeClashRetriesOnceWithANewHiddenTeam) {
  Lobby lobby(2);
  TeamConnecter* connecter = lobby.teams(1)->teamConnecter;
  ASSERT_NE(connecter, nullptr);
  connecter->codeRandom.Seed(99);
  Random peek(99);
  const std::string taken = MakeTeamCode(peek);
  ASSERT_TRUE(lobby.client(0).CreateTeam(taken));
  lobby.team.StepAll(2);
  ASSERT_TRUE(lobby.client(0).InTeam());
  ASSERT_TRUE(lobby.teams(1)->visibilityTicker->isVisible());  // asked for a public team
  lobby.Tap(1, "CreateTeamButton");
  ASSERT_TRUE(lobby.Settle([&] { return lobby.InHub(1); }));
  const net::TeamInfo* team = lobby.client(1).CurrentTeam();
  EXPECT_NE(team->name, taken);
  EXPECT_EQ(team->name, MakeTeamCode(peek));  // the code after the taken one
  EXPECT_FALSE(team->isVisible);
  EXPECT_EQ(lobby.app(1).log().Count("the team code is taken", LogLevel::Info), 1);
  EXPECT_EQ(lobby.app(1).FindObjectsOfType<MultiplayerHub>().size(), 1u);
}

TEST(Lobby, ALeavingMemberFreesItsOwnSpotForTheNextJoinerAndTheLeadersDepartureEndsTheTeam) {
  Lobby lobby(4);
  const std::string code = lobby.Gather();
  // Member 1 (spot 1) leaves through the leave window; then member 2 (spot 2) leaves too.
  for (int leaving : {1, 2}) {
    lobby.Tap(leaving, "LeaveButton");
    ASSERT_NE(lobby.app(leaving).FindObjectOfType<LeaveWindow>(), nullptr);
    GameObject* confirm = nullptr;
    for (Button* b :
         lobby.app(leaving).FindObjectOfType<LeaveWindow>()->gameObject().GetComponentsInChildren<Button>())
      if (b->gameObject().name() == "LeaveButton") confirm = &b->gameObject();
    ASSERT_NE(confirm, nullptr);
    bool pressed = false;
    ListenerHandle h = lobby.app(leaving).AddPhaseHook(FramePhase::Input, [&] {
      if (!pressed) pressed = confirm->GetComponent<Button>()->Press();
    });
    lobby.team.StepAll();
    lobby.app(leaving).RemovePhaseHook(FramePhase::Input, h);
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

  // The leader goes: everyone else is back in the teams window, out of the team.
  lobby.client(0).LeaveTeam();
  ASSERT_TRUE(lobby.Settle([&] { return lobby.teams(3) && lobby.teams(late); }));
  for (int i : {3, late}) {
    EXPECT_FALSE(lobby.client(i).InTeam());
    EXPECT_EQ(lobby.hub(i), nullptr);
    EXPECT_EQ(lobby.app(i).FindObjectOfType<PlayersRoom>(), nullptr);
    EXPECT_NE(lobby.app(i).FindObject("Main camera"), nullptr);
  }
}

TEST(Lobby, StartWaitsForMembersInAMissionAndOnlyTheLeadersLoadLevelCounts) {
  Lobby lobby(3);
  const std::string code = lobby.Gather();
  // Member 2 is still marked as in a mission: the start refuses and the error fades in.
  SaveManager(lobby.app(2)).SetInGameStatus(true);
  lobby.team.StepAll();
  lobby.Tap(0, "StartButton");
  lobby.team.RunFor(0.5);
  CanvasGroup* error = lobby.hub(0)->startGameErrorText.Get();
  EXPECT_GT(error->alpha, 0.3f);
  EXPECT_TRUE(lobby.client(0).CurrentTeam()->isOpen);
  lobby.team.RunFor(0.6);
  EXPECT_FLOAT_EQ(error->alpha, 1.f);
  lobby.Tap(0, "StartButton");  // again: the fade starts over from invisible
  EXPECT_LT(error->alpha, 0.1f);
  lobby.team.RunFor(6);
  EXPECT_FLOAT_EQ(error->alpha, 0.f);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(lobby.app(i).scene().name(), "MultiplayerHub");

  // A member who is not the leader cannot start the team's game.
  SaveManager(lobby.app(2)).SetInGameStatus(false);
  lobby.team.StepAll();
  lobby.hub(1)->teamHubPresenter->networkView->RPC("LoadLevel", net::RemoteTarget::All,
                                                   std::string("ShadowVORN"));
  lobby.team.StepAll(3);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(lobby.app(i).scene().name(), "MultiplayerHub");
    if (i != 1) {
      EXPECT_EQ(lobby.app(i).log().Count("LoadLevel", LogLevel::Warning), 1);
    }
  }

  // A level that is neither built in nor downloaded: the loader's error, the team stays and is open.
  lobby.hub(0)->teamHubPresenter->StartGame("Attic");
  lobby.team.StepAll(3);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(lobby.app(i).scene().name(), "MultiplayerHub");
    EXPECT_EQ(lobby.app(i).log().Count("\"Attic\" cannot be loaded", LogLevel::Error), 1);
    // Seeded alike from the team's name before the load was tried.
    Random expected(StableHash(code));
    Random drawn = lobby.app(i).random();
    EXPECT_EQ(drawn.NextU32(), expected.NextU32());
    EXPECT_TRUE(lobby.client(i).CurrentTeam()->isOpen);
    EXPECT_TRUE(lobby.client(i).CurrentTeam()->isVisible);
  }
}

TEST(Lobby, TheTeamGoesToTheLocationAndComesBackToTheHubTogether) {
  Lobby lobby(2);
  const std::string code = lobby.Gather(false);
  lobby.Tap(0, "StartButton");
  for (int i = 0; i < 2; ++i) {
    EXPECT_FALSE(lobby.client(i).CurrentTeam()->isOpen);
    EXPECT_FALSE(lobby.client(i).CurrentTeam()->isVisible);
  }
  // The master client runs the set-up's steps; it finishes once every member has done each.
  ASSERT_TRUE(lobby.Settle(
      [&] {
        auto* setup = lobby.app(0).FindObjectOfType<LocationIniter>();
        return setup && setup->setupFinished();
      },
      60 * 60));
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(lobby.app(i).scene().name(), "ShadowVORN");
    EXPECT_TRUE(lobby.client(i).LocalMember()->GetBool(SaveManager::isInGameKey));
  }
  // The results window sends each member back to the lobby scene while still in the team.
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(SceneLoader::LoadScene(lobby.app(i), "MultiplayerHub"));
  lobby.team.StepAll();
  ASSERT_TRUE(lobby.Settle([&] {
    return lobby.InHub(0) && lobby.InHub(1) && lobby.hub(0)->playerPresenters.size() == 2 &&
           lobby.hub(1)->playerPresenters.size() == 2;
  }));
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(lobby.client(i).CurrentTeam()->name, code);
    EXPECT_TRUE(lobby.client(i).CurrentTeam()->isOpen);
    EXPECT_EQ(lobby.hub(i)->teamCodeField->text, code);
    EXPECT_FALSE(lobby.client(i).LocalMember()->GetBool(SaveManager::isInGameKey));
    std::vector<int> spots = Lobby::Spots(*lobby.hub(i));
    EXPECT_EQ(std::set<int>(spots.begin(), spots.end()).size(), 2u);
  }
}

}  // namespace
}  // namespace sv::game::test
