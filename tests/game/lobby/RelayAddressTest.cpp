// Where the game connects: the stored relay address, the command line's for one run, the settings
// window's field, and the start screen's message when the connection times out.
#include <gtest/gtest.h>

#include "../composition/FlowDevice.h"
#include "game/composition/GameIniter.h"
#include "game/composition/StartScreenIniter.h"
#include "game/journal/SettingsWindow.h"
#include "game/lobby/MultiplayerTeamsManager.h"
#include "game/lobby/RelayAddress.h"

namespace sv::game::test {
namespace {

// Without a colon the default port is used. With one, the port has to be plain digits from 1 to
// 65535, so 65536, 0, an empty port, "47a0" and "-5" are refused, as are an empty host, a space
// and a second colon.
TEST(RelayAddress, HostOrHostAndPortParseAndAnythingElseIsRefused) {
  struct Case {
    const char* text;
    bool ok;
    const char* host;
    uint16_t port;
  } cases[] = {
      {"127.0.0.1:47500", true, "127.0.0.1", 47500},
      {"relay.example", true, "relay.example", net::kDefaultPort},
      {"10.0.0.2:1", true, "10.0.0.2", 1},
      {"10.0.0.2:65535", true, "10.0.0.2", 65535},
      {"10.0.0.2:65536", false, "", 0},
      {"10.0.0.2:0", false, "", 0},
      {"10.0.0.2:", false, "", 0},
      {"10.0.0.2:47a0", false, "", 0},
      {"10.0.0.2:-5", false, "", 0},
      {":47500", false, "", 0},
      {"", false, "", 0},
      {"two words:47500", false, "", 0},
      {"a:b:47500", false, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // No row expects these starting values, so an accepted row passes only if Parse wrote both
    // host and port.
    std::string host = "unchanged";
    uint16_t port = 7;
    EXPECT_EQ(RelayAddress::Parse(c.text, host, port), c.ok);
    if (c.ok) {
      EXPECT_EQ(host, c.host);
      EXPECT_EQ(port, c.port);
    } else {
      EXPECT_EQ(host, "unchanged");  // a refused text leaves the caller's values alone
    }
  }
}

TEST(RelayAddress, TheCommandLineWinsForTheRunThenTheStoredOneThenTheDefault) {
  App app;
  // A reference to the client's live settings, so what each Apply below writes is seen here
  // without fetching them again.
  auto& settings = app.Service<net::NetworkClient>().settings();
  EXPECT_EQ(RelayAddress::Current(app), "127.0.0.1:47500");
  ASSERT_TRUE(RelayAddress::Store(app, "192.168.1.20:47600"));
  EXPECT_FALSE(RelayAddress::Store(app, "nonsense:port"));
  RelayAddress::Apply(app);
  EXPECT_EQ(settings.host, "192.168.1.20");
  EXPECT_EQ(settings.port, 47600);
  // The override names no port and gets the default one, not the stored 47600: host and port come
  // from the same source and are not mixed.
  app.Service<RelayAddressOverride>().address = "10.1.1.1";
  RelayAddress::Apply(app);
  EXPECT_EQ(settings.host, "10.1.1.1");
  EXPECT_EQ(settings.port, net::kDefaultPort);
  // A stored value damaged outside the game falls back to the default with a warning.
  app.Service<RelayAddressOverride>().address.clear();
  // Written straight to the store because Store turns malformed text down. The override is cleared
  // first, or it would win and the damaged value would not be read.
  app.store().SetString(RelayAddress::key, "bad address");
  RelayAddress::Apply(app);
  EXPECT_EQ(settings.host, "127.0.0.1");
  EXPECT_EQ(app.log().Count("\"bad address\" is not HOST or HOST:PORT", LogLevel::Warning), 1);
}

TEST(RelayAddress, TheSettingsFieldKeepsGoodAddressesAndSaysWhyABadOneIsNot) {
  FlowContent content;
  FlowDevice d(content);
  d.StorePlayer();
  GameIniter::InitGame(*d.app);
  // Lets the start-up run on until the start screen's buttons can be found and pressed.
  d.Run(7.2);
  d.Press(d.FindButton("SettingsButton"));
  auto* window = d.app->FindObjectOfType<SettingsWindow>();
  ASSERT_NE(window, nullptr);
  InputField* field = window->relayField.Get();
  ASSERT_NE(field, nullptr) << "the shipped settings window has no relay field";
  EXPECT_EQ(field->text(), "127.0.0.1:47500");
  // The event is raised directly, as when the player finishes editing. The host is fine but 99999
  // is above 65535, so a message appears and the current address stays the default.
  field->onEndEdit.Invoke("relay:99999");
  EXPECT_NE(window->relayMessage->text, "");
  EXPECT_EQ(RelayAddress::Current(*d.app), "127.0.0.1:47500");
  field->onEndEdit.Invoke("192.168.7.7:48000");
  EXPECT_EQ(window->relayMessage->text, "");
  EXPECT_EQ(d.app->store().GetString(RelayAddress::key), "192.168.7.7:48000");
}

TEST(RelayAddress, ATimedOutConnectionSaysWhereItTriedAndTheNextTryGetsThrough) {
  FlowContent content;
  net::HubSettings silent;
  silent.delay = 1000;  // the service never answers within the time-out
  net::Hub hub(silent);
  FlowDevice d(content);
  d.net().settings().carrier = net::Carrier::Hub;
  d.net().settings().hub = &hub;
  // Far longer than the 22.5 seconds run below, so this limit cannot be what ends the attempt.
  d.net().settings().timeoutSeconds = 1000;
  d.StorePlayer();
  // The hub carries the traffic whatever the address says, so this host need not exist. It is
  // stored before the game starts so that the message can be searched for it.
  RelayAddress::Store(*d.app, "relay.example:47501");
  GameIniter::InitGame(*d.app);
  d.Run(7.2);
  d.Press(d.FindButton("MultiplayerButton"));
  d.Run(22.5);
  auto* screen = d.app->FindObjectOfType<StartScreenIniter>();
  ASSERT_NE(screen, nullptr);
  ASSERT_TRUE(screen->connectionMessage);
  EXPECT_NE(screen->connectionMessage->text.find("relay.example:47501"), std::string::npos)
      << screen->connectionMessage->text;
  EXPECT_EQ(d.app->FindObjectOfType<LoadingScreen>(), nullptr);
  // The service is back: the button works again and the message goes.
  d.net().Disconnect();
  // Changes the hub already in use, so the second try differs from the first only in the delay.
  // The Disconnect before it ends the old attempt.
  hub.settings().delay = 0;
  d.Press(d.FindButton("MultiplayerButton"));
  // Checked before the run that makes the connection, so the text has to go with the press and not
  // with its success. It is also the last use of screen, since the scene changes next.
  EXPECT_EQ(screen->connectionMessage->text, "");
  d.Run(3);
  EXPECT_EQ(d.scene(), "MultiplayerHub");
  EXPECT_NE(d.app->FindObjectOfType<MultiplayerTeamsManager>(), nullptr);
}

}  // namespace
}  // namespace sv::game::test
