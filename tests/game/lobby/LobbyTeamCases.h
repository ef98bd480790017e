// The team cases that must hold on every carrier: run over the in-process hub by the lobby tests and over
// a shadowvorn-relay on loopback by the end-to-end tests.
#pragma once

#include <algorithm>
#include <set>

#include "LobbyFixture.h"
#include "engine/Random.h"
#include "game/lobby/TeamCode.h"
#include "net/core/Types.h"

namespace sv::game::test {

inline void PublicTeamFoundAtRandomAndByCode(LobbyCarrier carrier) {
  Lobby lobby(4, carrier);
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

inline void PrivateTeamOnlyByCode(LobbyCarrier carrier) {
  Lobby lobby(3, carrier);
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
  // The leader hears of the joiner a moment after the joiner is in (over a relay, a round trip later).
  EXPECT_TRUE(lobby.Settle([&] { return lobby.hub(0)->playerPresenters.size() == 2; }))
      << lobby.hub(0)->playerPresenters.size() << " avatars in the leader's hub";
}

inline void BadCodesAndRefusals(LobbyCarrier carrier) {
  Lobby lobby(5, carrier);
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
  lobby.RunFor(0.5);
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
    lobby.StepAll();
    EXPECT_EQ(lobby.app(4).FindObjectOfType<LoadingScreen>(), nullptr);
  }
  // A closed team: the one that left for a mission.
  lobby.client(0).SetTeamOpen(false);
  lobby.client(0).SetTeamVisible(true);
  lobby.StepAll();
  lobby.client(3).LeaveTeam();
  lobby.StepAll(2);
  lobby.TypeCode(4, code);
  lobby.Tap(4, "JoinByCodeButton");
  ASSERT_TRUE(lobby.Settle([&] {
    return lobby.Message(4).rfind(std::to_string(net::ErrorCode::TeamClosed) + ": ", 0) == 0;
  })) << lobby.Message(4);
  EXPECT_FALSE(lobby.client(4).InTeam());
}

// Another team holds the drawn code: the team is made under the next code, as public or private as the
// player asked for.
inline void CodeClashRetriesAsChosen(LobbyCarrier carrier) {
  for (bool isPublic : {true, false}) {
    SCOPED_TRACE(isPublic ? "public" : "private");
    Lobby lobby(2, carrier);
    TeamConnecter* connecter = lobby.teams(1)->teamConnecter;
    ASSERT_NE(connecter, nullptr);
    connecter->codeRandom.Seed(99);
    Random peek(99);
    const std::string taken = MakeTeamCode(peek);
    ASSERT_TRUE(lobby.client(0).CreateTeam(taken));
    ASSERT_TRUE(lobby.Settle([&] { return lobby.client(0).InTeam(); }));  // over a relay it takes a moment
    if (!isPublic) lobby.Tap(1, "PublicTicker");
    ASSERT_EQ(lobby.teams(1)->visibilityTicker->isVisible(), isPublic);
    lobby.Tap(1, "CreateTeamButton");
    ASSERT_TRUE(lobby.Settle([&] { return lobby.InHub(1); }));
    const net::TeamInfo* team = lobby.client(1).CurrentTeam();
    EXPECT_NE(team->name, taken);
    EXPECT_EQ(team->name, MakeTeamCode(peek));  // the code after the taken one
    EXPECT_EQ(team->isVisible, isPublic);
    EXPECT_EQ(lobby.app(1).log().Count("the team code is taken", LogLevel::Info), 1);
    EXPECT_EQ(lobby.app(1).FindObjectsOfType<MultiplayerHub>().size(), 1u);
  }
}

}  // namespace sv::game::test
