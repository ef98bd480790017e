// The desktop game's question after its link to the team dropped, played as a person plays it over a real
// shadowvorn-relay on 127.0.0.1 with the shipped content: two devices gather in the lobby and start the
// mission; the desktop device's link is severed; "Reconnect to your team?" shows (its picture is drawn
// off-screen); "Yes" gets the same actor back into the mission, and after a second drop "No" lands on
// the start screen while the leader sees the desk leave.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ShotCheck.h"
#include "client/OffscreenRendering.h"
#include "client/Session.h"
#include "engine/App.h"
#include "engine/image/Texture.h"
#include "game/Registration.h"
#include "game/composition/LocationIniter.h"
#include "game/composition/StartScreenIniter.h"
#include "game/lobby/MultiplayerHub.h"
#include "game/lobby/ReconnectWindow.h"
#include "game/persistence/SaveManager.h"
#include "game/player/PlayerBehaviour.h"
#include "game/scene/WindowsManager.h"
#include "net/NetworkClient.h"
#include "net/Registration.h"
#include "net/core/Enet.h"
#include "support/RelayProcess.h"

namespace sv::client {
namespace {

using namespace sv::client::test;

// A device's links to the relay, each of which the test can sever like a pulled cable: from Cut() on
// nothing is sent or taken in, so the relay sees the link time out, and this side reports the loss
// `reportAfter` seconds of the device's time later. A severed ENet link is kept, unserviced, until the
// test ends: closing it would tell the relay that the member leaves on purpose.
class Links {
 public:
  static constexpr double reportAfter = 4;  // past the relay's own time-out (below)

  std::function<std::unique_ptr<net::ClientTransport>()> Maker(std::string host, uint16_t port) {
    return [this, host, port]() -> std::unique_ptr<net::ClientTransport> {
      std::string error;
      std::unique_ptr<net::ClientTransport> enet = net::EnetClientTransport::Create({host, port}, &error);
      if (!enet) return nullptr;
      auto link = std::make_unique<Link>(*this, std::move(enet));
      live_ = link.get();
      return link;
    };
  }
  bool Cut() {
    if (!live_) return false;
    live_->cut = true;
    return true;
  }

 private:
  struct Link : net::ClientTransport {
    Link(Links& o, std::unique_ptr<net::ClientTransport> t) : owner(o), inner(std::move(t)) {}
    ~Link() override {
      if (owner.live_ == this) owner.live_ = nullptr;
      if (cut) owner.severed_.push_back(std::move(inner));
    }
    void Send(std::span<const uint8_t> packet, bool reliable) override {
      if (!cut) inner->Send(packet, reliable);
    }
    void Poll(double now, net::TransportSink& sink) override {
      if (!cut) return inner->Poll(now, sink);
      if (cutAt < 0) cutAt = now;
      if (!reported && now - cutAt >= reportAfter) {
        reported = true;
        sink.OnDisconnected("timed out");
      }
    }
    void Flush() override {
      if (!cut) inner->Flush();
    }
    void Close() override {
      if (!cut) inner->Close();
    }
    Links& owner;
    std::unique_ptr<net::ClientTransport> inner;
    bool cut = false, reported = false;
    double cutAt = -1;
  };
  Link* live_ = nullptr;
  std::vector<std::unique_ptr<net::ClientTransport>> severed_;
};

struct Device {
  Links links;  // outlives the App, whose client holds its live link
  std::unique_ptr<App> app;
  net::NetworkClient& client() { return app->Service<net::NetworkClient>(); }
};

class ReconnectPrompt : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_GT(relay.port, 0) << relay.process->Unread();
    Make(leader, "Leader", false);
    Make(desk, "Desk", true);
  }
  void TearDown() override {
    if (HasFailure())
      for (Device* d : {&leader, &desk})
        for (auto& e : d->app->log().Entries())
          if (e.text.rfind("net: ", 0) == 0 || e.level != LogLevel::Info)
            std::printf("%s log: %s\n", d->app->config().name.c_str(), e.text.c_str());
  }
  void Make(Device& d, const std::string& name, bool desktop) {
    AppConfig cfg;
    cfg.name = name;
    cfg.screenWidth = 1920;
    cfg.screenHeight = 1080;
    d.app = std::make_unique<App>(cfg);
    net::RegisterNetComponents(d.app->registry());
    game::RegisterGame(*d.app);
    if (desktop) {
      PreparePlayersDevice(*d.app);
      ASSERT_TRUE(OffscreenRenderingAvailable());
      InstallOffscreenRendering(*d.app);
    }
    game::SaveManager(*d.app).SetPlayerData({name, desktop ? 1 : 0, game::Difficulty::Easy, "Male", false},
                                            true);
    net::ConnectSettings s = d.client().settings();
    s.carrier = net::Carrier::Custom;
    s.makeTransport = d.links.Maker("127.0.0.1", static_cast<uint16_t>(relay.port));
    ASSERT_TRUE(d.client().Connect(s));
    ASSERT_TRUE(Settle([&] { return d.client().IsConnected(); })) << name << " did not connect";
    ASSERT_TRUE(d.app->LoadScene("MultiplayerHub"));
  }
  // One frame of each device, at the wall clock's pace as in a player's game: the relay holds every
  // member to a real sender's rates.
  void StepBoth() {
    for (Device* d : {&leader, &desk})
      if (d->app) d->app->Step();
    next_ += std::chrono::microseconds(16'667);
    auto now = std::chrono::steady_clock::now();
    if (next_ < now) next_ = now;
    std::this_thread::sleep_until(next_);
  }
  // Steps both devices until `done`, for at most `seconds` of wall time.
  bool Settle(const std::function<bool()>& done, double seconds = 30) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      StepBoth();
    }
    return true;
  }
  void TapNamed(Device& d, const std::string& name) {
    GameObject* o = d.app->FindObject(name);
    ASSERT_NE(o, nullptr) << name << " is not shown";
    ASSERT_TRUE(Tap(*d.app, o->GetComponent<Button>())) << name << " cannot be tapped";
  }
  static int Players(App& app) {
    return static_cast<int>(app.FindObjectsOfType<game::PlayerBehaviour>().size());
  }
  bool AwayOnLeader(int32_t actor) {
    const net::Member* m = leader.client().FindMember(actor);
    return m && m->isAway;
  }
  game::ReconnectWindow* Question() { return desk.app->FindObjectOfType<game::ReconnectWindow>(); }
  size_t OpenWindows() {
    auto* wm = desk.app->FindObjectOfType<game::WindowsManager>();
    return wm ? wm->windows().size() : 0;
  }

  std::chrono::steady_clock::time_point next_ = std::chrono::steady_clock::now();
  // A peer silent for 3 s is dropped (a slow frame of a loaded machine stays well within it); a dropped
  // member's place waits 30 s; one thread, so that the links made here need follow no redirect.
  sv::test::RelayProcess relay{SV_RELAY_BIN, 3000, 30, {"--shards", "0"}};
  Device leader, desk;
};

TEST_F(ReconnectPrompt, YesGetsTheSameActorBackIntoTheMissionAndNoLandsOnTheStartScreen) {
  // The team gathers in the lobby and the leader starts the mission, as players do.
  TapNamed(leader, "CreateTeamButton");
  ASSERT_TRUE(Settle([&] { return leader.app->FindObjectOfType<game::MultiplayerHub>() != nullptr; }));
  ASSERT_TRUE(leader.client().InTeam());
  desk.app->FindObject("CodeField")->GetComponent<InputField>()->SetText(leader.client().CurrentTeam()->name);
  TapNamed(desk, "JoinByCodeButton");
  ASSERT_TRUE(Settle([&] {
    auto* hub = leader.app->FindObjectOfType<game::MultiplayerHub>();
    return hub && hub->playerPresenters.size() == 2 && desk.app->FindObjectOfType<game::MultiplayerHub>();
  }));
  TapNamed(leader, "StartButton");
  ASSERT_TRUE(Settle(
      [&] {
        auto* setup = leader.app->FindObjectOfType<game::LocationIniter>();
        return setup && setup->setupFinished() && Players(*leader.app) == 2 && Players(*desk.app) == 2;
      },
      90))
      << "the mission did not start on both devices";
  const int32_t actor = desk.client().LocalActorNumber();
  ASSERT_GT(actor, 1);

  // The desk's link drops: it asks, and does not try by itself meanwhile.
  ASSERT_TRUE(desk.links.Cut());
  ASSERT_TRUE(Settle([&] { return Question() && AwayOnLeader(actor); }))
      << "no question after the drop: question " << (Question() != nullptr) << ", away "
      << AwayOnLeader(actor) << ", frames " << desk.app->time().frameCount << ", leader in team "
      << leader.client().InTeam() << ", relay status " << relay.process->Poll();
  EXPECT_TRUE(desk.client().AwaitingRejoinAnswer());
  EXPECT_EQ(desk.app->scene().name(), "ShadowVORN");
  Texture shot(1280, 720);
  ASSERT_TRUE(TakeScreenshot(*desk.app, shot));
  auto dir = std::filesystem::path(SV_BINARY_DIR) / "screenshots";
  std::filesystem::create_directories(dir);
  auto png = shot.EncodeToPNG();
  std::ofstream(dir / "reconnect-prompt.png", std::ios::binary)
      .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  std::vector<std::string> tappable;
  for (Button* b : TappableButtons(*desk.app)) tappable.push_back(b->gameObject().name());
  EXPECT_EQ(tappable, (std::vector<std::string>{"ReconnectYesButton", "ReconnectNoButton"}))
      << "the question covers the HUD";
  ExpectButtonsDrawn(*desk.app, shot, 2);
  Text* title = nullptr;
  for (Text* t : Question()->gameObject().GetComponentsInChildren<Text>())
    if (t->text == "Reconnect to your team?") title = t;
  ASSERT_NE(title, nullptr) << "the question is not asked in the game's words";
  Region titleArea =
      ToImage(*desk.app, shot, title->gameObject().GetComponent<RectTransform>()->ScreenRect());
  EXPECT_GT(InkPixels(shot, titleArea), 200) << "the question is not drawn";

  // Yes: the same slot, the player back on the leader's device, the windows gone once back in.
  TapNamed(desk, "ReconnectYesButton");
  ASSERT_TRUE(Settle([&] {
    return desk.client().InTeam() && !desk.client().IsRejoining() && !AwayOnLeader(actor) &&
           Players(*leader.app) == 2;
  })) << "the desk did not get back in";
  EXPECT_EQ(desk.client().LocalActorNumber(), actor);
  EXPECT_EQ(desk.app->scene().name(), "ShadowVORN");
  EXPECT_EQ(Question(), nullptr);
  ASSERT_TRUE(Settle([&] { return OpenWindows() == 0; })) << "the reconnecting window stayed";

  // No, after another drop: the team is given up and the start screen comes. The leader sees the desk
  // leave at once, long before the relay's 30 s window would have freed its place.
  std::vector<std::string> left;
  leader.client().onMemberLeft.AddListener([&](const net::Member& m) { left.push_back(m.nickName); });
  ASSERT_TRUE(desk.links.Cut());
  ASSERT_TRUE(Settle([&] { return Question() != nullptr && AwayOnLeader(actor); }));
  TapNamed(desk, "ReconnectNoButton");
  ASSERT_TRUE(Settle([&] { return !left.empty(); }, 10)) << "the leader still waits for the desk";
  EXPECT_EQ(left, std::vector<std::string>{"Desk"});
  EXPECT_EQ(leader.client().FindMember(actor), nullptr);
  ASSERT_TRUE(
      Settle([&] { return desk.app->scene().name() == "StartScreen" && !desk.app->HasPendingScene(); }));
  EXPECT_FALSE(desk.client().InTeam());
  EXPECT_FALSE(desk.client().IsRejoining());
  EXPECT_EQ(leader.app->scene().name(), "ShadowVORN") << "the mission goes on for the others";
  // The player chose to leave: once its loading panel is gone, the start screen blames nothing.
  auto* start = desk.app->FindObjectOfType<game::StartScreenIniter>();
  ASSERT_NE(start, nullptr);
  ASSERT_TRUE(Settle([&] { return start->initialized(); }));
  ASSERT_TRUE(start->connectionMessage);
  EXPECT_EQ(start->connectionMessage->text, "");
}

}  // namespace
}  // namespace sv::client
