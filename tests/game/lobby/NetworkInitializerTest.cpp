#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <span>

#include "engine/App.h"
#include "game/Registration.h"
#include "game/lobby/NetworkInitializer.h"
#include "net/NetworkClient.h"
#include "net/core/Hub.h"

namespace sv::game {
namespace {

// The listeners capture this, so a Connector has to stay where it was built. init points into app
// and lives no longer than it.
struct Connector {
  explicit Connector(uint64_t seed = 1) {
    AppConfig cfg;
    cfg.seed = seed;
    app = std::make_unique<App>(cfg);
    RegisterGame(*app);
    init = &app->CreateObject("StartScreen").AddComponent<NetworkInitializer>();
    init->OnConnectedToServer.AddListener([this] { ++connected; });
    init->OnConnectingFailed.AddListener([this] { ++failed; });
  }
  net::NetworkClient& net() { return app->Service<net::NetworkClient>(); }
  std::unique_ptr<App> app;
  NetworkInitializer* init = nullptr;
  int connected = 0, failed = 0;
};

TEST(NetworkInitializer, OfflineTeamsHaveADigitALowerAndAnUpperLetter) {
  std::set<std::string> names;
  for (uint64_t seed = 1; seed <= 40; ++seed) {
    Connector c(seed);
    ASSERT_TRUE(c.init->Offline());
    ASSERT_TRUE(c.net().InTeam());
    const std::string name = c.net().CurrentTeam()->name;
    SCOPED_TRACE(name);
    ASSERT_EQ(name.size(), 3u);
    EXPECT_TRUE(name[0] >= '0' && name[0] <= '8');
    EXPECT_TRUE(name[1] >= 'a' && name[1] <= 'y');
    EXPECT_TRUE(name[2] >= 'A' && name[2] <= 'Y');
    EXPECT_EQ(c.net().Members().size(), 1u);
    EXPECT_TRUE(c.net().IsMasterClient());
    names.insert(name);
  }
  // There are 9 * 25 * 25 = 5625 possible names, so forty seeds seldom repeat one; the bound of 30
  // leaves room for a few repeats.
  EXPECT_GT(names.size(), 30u);  // drawn from the device's generator, not fixed
}

TEST(NetworkInitializer, ConnectWaitsTwoSecondsThenReportsTheConnection) {
  // Declared before the Connector so that it is destroyed after it: the client's settings keep
  // only a bare pointer to the hub.
  net::Hub hub;
  Connector c;
  c.net().settings().carrier = net::Carrier::Hub;
  c.net().settings().hub = &hub;
  ASSERT_TRUE(c.init->Offline());  // single play left the device offline
  c.init->Connect();
  EXPECT_FALSE(c.net().IsOffline());
  EXPECT_FALSE(c.net().InTeam());  // leaving offline mode ends the offline team
  // Stops just short of the two seconds; the next half second reaches 2.45, past the wait and with
  // time for the hub to answer.
  c.app->RunFor(1.95);
  EXPECT_FALSE(c.net().IsConnecting());
  c.app->RunFor(0.5);
  EXPECT_TRUE(c.net().IsConnected());
  EXPECT_EQ(c.connected, 1);
  // The time-out was cancelled with the connection.
  c.app->RunFor(25);
  EXPECT_EQ(c.failed, 0);
  // Connected already: reported at once, inside the call.
  c.init->Connect();
  EXPECT_EQ(c.connected, 2);
  c.init->Disconnect();
  EXPECT_FALSE(c.net().IsConnected());
}

// A link that never hears from the relay: what a relay that is down or out of reach gives.
struct Silent : net::ClientTransport {
  void Send(std::span<const uint8_t>, bool) override {}
  void Poll(double, net::TransportSink&) override {}
  void Close() override {}
};

// An attempt reports its failure when the client gives up on it (its own time-out, or a link it cannot
// even open), not when the initializer's longer time-out would have run out; and once.
TEST(NetworkInitializer, AConnectionAttemptThatGivesUpSaysSoWhenItGivesUp) {
  Connector c;
  auto& s = c.net().settings();
  s.carrier = net::Carrier::Custom;
  s.timeoutSeconds = 3;
  s.makeTransport = [] { return std::make_unique<Silent>(); };
  c.init->Connect();
  c.app->RunFor(NetworkInitializer::connectDelay + 2.9);
  EXPECT_EQ(c.failed, 0);
  c.app->RunFor(0.2);
  EXPECT_EQ(c.failed, 1) << "the client gave up after its 3 s";
  c.app->RunFor(NetworkInitializer::timeOut + 1);
  EXPECT_EQ(c.failed, 1);

  s.makeTransport = [] { return std::unique_ptr<net::ClientTransport>(); };
  c.init->Connect();
  c.app->RunFor(NetworkInitializer::connectDelay + 0.1);
  EXPECT_EQ(c.failed, 2) << "no link could be opened: said at once";
  c.app->RunFor(NetworkInitializer::timeOut + 1);
  EXPECT_EQ(c.failed, 2);
  EXPECT_EQ(c.connected, 0);
}

}  // namespace
}  // namespace sv::game
