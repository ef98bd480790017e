// sv-net-probe: one networked device driven from the command line, for the end-to-end tests. It runs an
// App at 60 frames a second of real time with the networking client, reads commands from standard
// input (one per line) and writes what the service reports to standard output (one event per line).
// It ends on "quit" or when standard input closes, so it never outlives the test that started it.
// With --changed-call its echo call takes a float instead of an integer: a build of another vocabulary.
//
// Commands: connect HOST PORT [TIMEOUT_S] | nick NAME | prop KEY int|bool|float|text VALUE |
//           create NAME [hidden] | join NAME | random | leave | disconnect | members | call N | quit
// Events:   connected | connect-failed WHY | disconnected WHY | created NAME | joined NAME ACTOR |
//           create-failed CODE MESSAGE | join-failed CODE MESSAGE | random-failed CODE MESSAGE | left |
//           entered ACTOR NICK | member-left ACTOR | master ACTOR | props ACTOR KEY | call N from ACTOR |
//           members A:NICK,... master=M | error TEXT
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

#include "engine/App.h"
#include "engine/Registry.h"
#include "net/NetworkClient.h"
#include "net/NetworkView.h"
#include "net/Registration.h"

namespace {

using namespace sv;

void Say(const std::string& line) {
  std::cout << line << std::endl;
}

// The object every probe has at view id 1, so calls cross processes.
class Echo : public Component, public net::RpcReceiver {
  SV_COMPONENT(Echo, Component)
 public:
  void DeclareRpcs(net::RpcTable& t) override { t.Add("SyncInt", &Echo::SyncInt); }
  void SyncInt(int32_t v, const net::RpcInfo& info) {
    Say("call " + std::to_string(v) + " from " + std::to_string(info.senderActor));
  }
};

namespace changed {
class Echo : public Component, public net::RpcReceiver {
  SV_COMPONENT(Echo, Component)
 public:
  void DeclareRpcs(net::RpcTable& t) override { t.Add("SyncInt", &Echo::SyncInt); }
  void SyncInt(float v, const net::RpcInfo& info) {
    Say("call " + std::to_string(v) + " from " + std::to_string(info.senderActor));
  }
};
}  // namespace changed

void Wire(net::NetworkClient& c) {
  c.onConnected.AddListener([] { Say("connected"); });
  c.onConnectFailed.AddListener([](const std::string& why) { Say("connect-failed " + why); });
  c.onDisconnected.AddListener([](const std::string& why) { Say("disconnected " + why); });
  c.onConnectionLost.AddListener([](const std::string& why) { Say("connection-lost " + why); });
  c.onTeamRejoined.AddListener([](const std::string& n) { Say("rejoined " + n); });
  c.onRejoinFailed.AddListener(
      [](int16_t code, const std::string& m) { Say("rejoin-failed " + std::to_string(code) + " " + m); });
  c.onTeamCreated.AddListener([](const std::string& n) { Say("created " + n); });
  c.onTeamJoined.AddListener(
      [&c](const std::string& n) { Say("joined " + n + " " + std::to_string(c.LocalActorNumber())); });
  c.onCreateTeamFailed.AddListener(
      [](int16_t code, const std::string& m) { Say("create-failed " + std::to_string(code) + " " + m); });
  c.onJoinTeamFailed.AddListener(
      [](int16_t code, const std::string& m) { Say("join-failed " + std::to_string(code) + " " + m); });
  c.onJoinRandomTeamFailed.AddListener(
      [](int16_t code, const std::string& m) { Say("random-failed " + std::to_string(code) + " " + m); });
  c.onTeamLeft.AddListener([] { Say("left"); });
  c.onMemberEntered.AddListener(
      [](const net::Member& m) { Say("entered " + std::to_string(m.actorNumber) + " " + m.nickName); });
  c.onMemberLeft.AddListener(
      [](const net::Member& m) { Say("member-left " + std::to_string(m.actorNumber)); });
  c.onMemberAway.AddListener(
      [](const net::Member& m) { Say("member-away " + std::to_string(m.actorNumber)); });
  c.onMasterClientChanged.AddListener(
      [](const net::Member& m) { Say("master " + std::to_string(m.actorNumber)); });
  c.onMemberPropertiesChanged.AddListener([](const net::Member& m, const net::Properties& changed) {
    for (auto& [k, v] : changed) Say("props " + std::to_string(m.actorNumber) + " " + k);
  });
}

void Run(App& app, net::NetworkClient& c, net::NetworkView& echo, const std::string& line, bool& quit) {
  std::istringstream in(line);
  std::string cmd;
  in >> cmd;
  if (cmd == "connect") {
    net::ConnectSettings s;
    s.carrier = net::Carrier::Enet;
    int port = 0;
    in >> s.host >> port;
    s.port = static_cast<uint16_t>(port);
    if (!(in >> s.timeoutSeconds)) s.timeoutSeconds = 5;
    s.peerTimeoutMs = 1500;  // the tests wait seconds, not the default's many
    c.Connect(s);
  } else if (cmd == "nick") {
    std::string n;
    in >> n;
    c.SetNickName(n);
  } else if (cmd == "prop") {
    std::string key, type, value;
    in >> key >> type >> value;
    if (type == "int")
      c.SetProperties({{key, int32_t(std::stoi(value))}});
    else if (type == "bool")
      c.SetProperties({{key, value == "true"}});
    else if (type == "float")
      c.SetProperties({{key, std::stof(value)}});
    else
      c.SetProperties({{key, value}});
  } else if (cmd == "create") {
    std::string name, vis;
    in >> name >> vis;
    net::TeamOptions o;
    o.isVisible = vis != "hidden";
    if (!c.CreateTeam(name, o)) Say("error create refused");
  } else if (cmd == "join") {
    std::string name;
    in >> name;
    if (!c.JoinTeam(name)) Say("error join refused");
  } else if (cmd == "random") {
    if (!c.JoinRandomTeam()) Say("error random refused");
  } else if (cmd == "leave") {
    if (!c.LeaveTeam()) Say("error leave refused");
  } else if (cmd == "disconnect") {
    c.Disconnect();
    Say("disconnected by request");
  } else if (cmd == "members") {
    std::string s = "members ";
    for (size_t i = 0; i < c.Members().size(); ++i) {
      auto& m = c.Members()[i];
      s += (i ? "," : "") + std::to_string(m.actorNumber) + ":" + m.nickName;
    }
    Say(s + " master=" + std::to_string(c.MasterClientActorNumber()));
  } else if (cmd == "call") {
    int v = 0;
    in >> v;
    echo.RPC("SyncInt", net::RemoteTarget::Others, v);
  } else if (cmd == "quit") {
    quit = true;
  } else if (!cmd.empty()) {
    Say("error unknown command " + cmd);
  }
  (void)app;
}

}  // namespace

int main(int argc, char** argv) {
  bool changedCall = argc > 1 && std::string(argv[1]) == "--changed-call";
  AppConfig cfg;
  cfg.name = "probe";
  App app(cfg);
  net::RegisterNetComponents(app.registry());
  // Registered, so that the echo call is part of the vocabulary the probe brings to a team.
  if (changedCall)
    app.registry().Add<changed::Echo>();
  else
    app.registry().Add<Echo>();
  auto& c = app.Service<net::NetworkClient>();
  Wire(c);
  GameObject& hub = app.CreateObject("TeamHub");
  auto& view = hub.AddComponent<net::NetworkView>();
  view.viewId = 1;
  if (changedCall)
    hub.AddComponent<changed::Echo>();
  else
    hub.AddComponent<Echo>();

  std::string pending;
  bool quit = false;
  auto last = std::chrono::steady_clock::now();
  while (!quit) {
    pollfd p{STDIN_FILENO, POLLIN, 0};
    while (!quit && ::poll(&p, 1, 0) > 0) {
      char buf[4096];
      ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
      if (n <= 0) {
        quit = true;  // the test is gone
        break;
      }
      pending.append(buf, static_cast<size_t>(n));
      for (size_t nl; (nl = pending.find('\n')) != std::string::npos;) {
        std::string line = pending.substr(0, nl);
        pending.erase(0, nl + 1);
        Run(app, c, view, line, quit);
      }
    }
    auto now = std::chrono::steady_clock::now();
    app.Step(std::chrono::duration<float>(now - last).count());
    last = now;
    std::this_thread::sleep_for(std::chrono::milliseconds(16));
  }
  c.Disconnect();
  return 0;
}
