// Members over the in-process hub who enter the shipped lobby scene connected but in no team, and act
// in it as players do: tap the lobby's buttons and type team codes.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ui/UI.h"
#include "game/Registration.h"
#include "game/composition/WindowsManager.h"
#include "game/lobby/MultiplayerHub.h"
#include "game/lobby/MultiplayerTeamsManager.h"
#include "game/persistence/SaveManager.h"
#include "support/TeamFixture.h"

namespace sv::game::test {

inline sv::test::TeamFixtureOptions LobbyOptions(int members) {
  sv::test::TeamFixtureOptions o;
  o.members = members;
  o.joinTeam = false;
  o.prepareApp = [](App& app, int index) {
    RegisterGame(app);
    SaveManager(app).SetPlayerData(
        {"Hunter" + std::to_string(index), index % 4, Difficulty::Easy, index % 2 ? "Male" : "Female", false},
        true);
  };
  return o;
}

class Lobby {
 public:
  explicit Lobby(int members) : team(LobbyOptions(members)) {
    for (int i = 0; i < members; ++i) EnterLobby(i);
  }

  // Loads the lobby scene on member `i`, as the start screen does once connected.
  void EnterLobby(int i) {
    ASSERT_TRUE(team.app(i).LoadScene("MultiplayerHub"));
    team.StepAll();
  }
  int AddMember() {
    int i = team.AddMember(false);
    EnterLobby(i);
    return i;
  }

  App& app(int i) { return team.app(i); }
  net::NetworkClient& client(int i) { return team.client(i); }
  MultiplayerTeamsManager* teams(int i) { return app(i).FindObjectOfType<MultiplayerTeamsManager>(); }
  MultiplayerHub* hub(int i) { return app(i).FindObjectOfType<MultiplayerHub>(); }
  bool InHub(int i) { return hub(i) != nullptr && teams(i) == nullptr; }
  std::string Message(int i) {
    MultiplayerTeamsManager* t = teams(i);
    return t && t->messageText ? t->messageText->text : "<no teams window>";
  }

  // Taps the named button of member `i` inside a frame, as a finger does; every member steps.
  void Tap(int i, std::string_view objectName) {
    GameObject* o = app(i).FindObject(objectName);
    ASSERT_NE(o, nullptr) << objectName << " is not shown on member " << i;
    Button* button = o->GetComponent<Button>();
    ASSERT_NE(button, nullptr) << objectName;
    bool pressed = false;
    ListenerHandle h = app(i).AddPhaseHook(FramePhase::Input, [&] {
      if (!pressed) pressed = button->Press();
    });
    team.StepAll();
    app(i).RemovePhaseHook(FramePhase::Input, h);
    ASSERT_TRUE(pressed) << objectName << " was not interactable";
  }
  void TypeCode(int i, const std::string& code) {
    GameObject* o = app(i).FindObject("CodeField");
    ASSERT_NE(o, nullptr);
    o->GetComponent<InputField>()->SetText(code);
  }
  bool Settle(const std::function<bool()>& done, int frames = 600) { return team.StepUntil(done, frames); }

  // Member 0 creates a team (public or not) and members 1 .. count - 1 join it by its code (all when
  // count is 0).
  std::string Gather(bool isPublic = true, int count = 0) {
    if (count == 0) count = team.size();
    if (auto* ticker = teams(0)->visibilityTicker.Get(); ticker->isVisible() != isPublic)
      Tap(0, "PublicTicker");
    Tap(0, "CreateTeamButton");
    EXPECT_TRUE(Settle([&] { return InHub(0); }));
    std::string code = client(0).CurrentTeam() ? client(0).CurrentTeam()->name : "";
    for (int i = 1; i < count; ++i) {
      TypeCode(i, code);
      Tap(i, "JoinByCodeButton");
      EXPECT_TRUE(Settle([&] { return InHub(i); })) << "member " << i << ": " << Message(i);
    }
    Settle([&] {
      for (int i = 0; i < count; ++i)
        if (!hub(i) || hub(i)->playerPresenters.size() != static_cast<size_t>(count)) return false;
      return true;
    });
    return code;
  }

  // The spot index each shown avatar stands on, and whether its position is that spot's.
  static std::vector<int> Spots(MultiplayerHub& h) {
    std::vector<int> out;
    for (auto& p : h.playerPresenters) {
      GameObject* skin = p.playerSkin.Get();
      GameObject* spot = h.playerPositions.at(static_cast<size_t>(p.spot)).position.Get();
      EXPECT_TRUE(skin && spot);
      if (skin && spot) {
        EXPECT_LT(Vector3::Distance(skin->transform().position(), spot->transform().position()), 1e-3f);
      }
      out.push_back(p.spot);
    }
    return out;
  }

  sv::test::TeamFixture team;
};

}  // namespace sv::game::test
