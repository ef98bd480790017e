// Members over the in-process hub or a relay on loopback who enter the shipped lobby scene connected but in
// no team, and act in it as players do: tap the lobby's buttons and type team codes.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/App.h"
#include "engine/ui/Tap.h"
#include "engine/ui/UI.h"
#include "game/Registration.h"
#include "game/lobby/MultiplayerHub.h"
#include "game/lobby/MultiplayerTeamsManager.h"
#include "game/persistence/SaveManager.h"
#include "game/scene/WindowsManager.h"
#include "net/NetworkClient.h"
#include "net/core/Hub.h"

namespace sv::game::test {

// How the members reach the service: the in-process hub, or a shadowvorn-relay on loopback.
struct LobbyCarrier {
  bool relay = false;
  uint16_t relayPort = 0;
};

class Lobby {
 public:
  explicit Lobby(int members, LobbyCarrier carrier = {}) : carrier_(carrier) {
    for (int i = 0; i < members; ++i) AddMember();
  }
  ~Lobby() { apps_.clear(); }

  // A new device: its player record stored (skin = index % 4), connected, in the lobby scene.
  int AddMember() {
    int index = size();
    AppConfig cfg;
    cfg.name = "member" + std::to_string(index);
    cfg.seed = 1000 + static_cast<uint64_t>(index);
    apps_.push_back(std::make_unique<App>(cfg));
    App& a = *apps_.back();
    RegisterGame(a);
    SaveManager(a).SetPlayerData(
        {"Hunter" + std::to_string(index), index % 4, Difficulty::Easy, index % 2 ? "Male" : "Female", false},
        true);
    net::ConnectSettings s;
    if (carrier_.relay) {
      s.carrier = net::Carrier::Enet;
      s.host = "127.0.0.1";
      s.port = carrier_.relayPort;
    } else {
      s.carrier = net::Carrier::Hub;
      s.hub = &hub_;
    }
    a.Service<net::NetworkClient>().Connect(s);
    EXPECT_TRUE(Settle([&] { return a.Service<net::NetworkClient>().IsConnected(); }))
        << cfg.name << " did not connect";
    EXPECT_TRUE(a.LoadScene("MultiplayerHub"));
    StepAll();
    return index;
  }
  int size() const { return static_cast<int>(apps_.size()); }

  void StepAll(int frames = 1) {
    for (int f = 0; f < frames; ++f) {
      for (auto& a : apps_) a->Step();
      // Over the relay the answers come back through the kernel: a moment for them between frames.
      if (carrier_.relay) ::usleep(500);
    }
  }
  void RunFor(double seconds) { StepAll(static_cast<int>(seconds * 60.0 + 0.5)); }
  // Steps until `done` holds: at most `frames` frames in process, or 20 s of wall time over the relay.
  bool Settle(const std::function<bool()>& done, int frames = 600) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (int f = 0; carrier_.relay ? std::chrono::steady_clock::now() < end : f < frames; ++f) {
      if (done()) return true;
      StepAll();
    }
    return done();
  }

  App& app(int i) { return *apps_.at(static_cast<size_t>(i)); }
  net::NetworkClient& client(int i) { return app(i).Service<net::NetworkClient>(); }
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
    ASSERT_EQ(TapNextFrame(app(i), button, objectName, [&](bool p) { pressed = p; }), "");
    StepAll();
    ASSERT_TRUE(pressed) << objectName << " was not interactable";
  }
  void TypeCode(int i, const std::string& code) {
    GameObject* o = app(i).FindObject("CodeField");
    ASSERT_NE(o, nullptr);
    o->GetComponent<InputField>()->SetText(code);
  }

  // Member 0 creates a team (public or not) and members 1 .. count - 1 join it by its code (all when
  // count is 0).
  std::string Gather(bool isPublic = true, int count = 0) {
    if (count == 0) count = size();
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

 private:
  LobbyCarrier carrier_;
  net::Hub hub_;  // declared before the Apps: they go first
  std::vector<std::unique_ptr<App>> apps_;
};

}  // namespace sv::game::test
