// A member whose way back into its team is refused lands on the start screen, told why: two headless game
// processes play a mission over a real shadowvorn-relay on 127.0.0.1 (a short rejoin window), one is
// stopped until the relay has given its place up, and once it runs again its rejoin is refused.
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "game/lobby/TeamReconnect.h"
#include "net/core/Types.h"
#include "support/HeadlessMember.h"
#include "support/TempContent.h"

namespace sv::test {
namespace {

using Json = nlohmann::json;
using Member = HeadlessMember;

// The team plays on long after the stop: only the lost member's run ends.
constexpr const char* kMission = "120 all wait 1\n";

struct Refusal {
  const char* name;
  bool leaderGoesToo;  // the leader's process is killed as well, so the team ends meanwhile
  int16_t code;
};

void PrintTo(const Refusal& r, std::ostream* os) {
  *os << r.name;
}

class TeamOnRelay : public ::testing::Test {
 protected:
  void SetUp() override {
    StartRelay("0");
    script = dir.Write("mission.txt", kMission);
  }
  // Not quiet: the relay's "did not rejoin" lines tell when a slot has been given up. One thread, so that
  // a relay started again on the same port is where the team lived.
  void StartRelay(const std::string& port) {
    relay = std::make_unique<ChildProcess>(
        SV_RELAY_BIN,
        std::vector<std::string>{"--address", "127.0.0.1", "--port", port, "--peer-timeout-ms", "1000",
                                 "--rejoin-window-s", "1", "--shards", "0"},
        ChildOptions{.errors = true});
    auto line = relay->WaitFor("listening on ");
    ASSERT_TRUE(line) << relay->Unread();
    relayPort = line->substr(line->rfind(':') + 1);
    address = "127.0.0.1:" + relayPort;
  }
  Member& Start(int as, const std::string& lobby) {
    std::vector<std::string> args = {"--headless",
                                     "--script",
                                     script.string(),
                                     "--members",
                                     "2",
                                     "--as",
                                     std::to_string(as),
                                     "--relay",
                                     address,
                                     "--lobby",
                                     lobby,
                                     "--omit",
                                     "SyncSetGhostVisibility"};
    members.push_back(std::make_unique<Member>());
    members.back()->process = std::make_unique<ChildProcess>(SV_SHADOWVORN_BIN, args);
    return *members.back();
  }
  bool Until(const std::function<bool()>& done, double seconds) { return ReadUntil(members, done, seconds); }
  size_t SlotsGivenUp() {
    relay->Pump();
    size_t n = 0;
    for (size_t at = relay->errors().find("did not rejoin"); at != std::string::npos;
         at = relay->errors().find("did not rejoin", at + 1))
      ++n;
    return n;
  }

  std::unique_ptr<ChildProcess> relay;
  std::string address, relayPort;
  TempContent dir;
  std::filesystem::path script;
  std::vector<std::unique_ptr<Member>> members;
  // The code the leader's hub shows, once it shows one.
  std::string Code(Member& leader) {
    std::string code;
    Until(
        [&] {
          auto e = leader.All("team_code");
          if (!e.empty()) code = e.front().value("code", "");
          return !code.empty();
        },
        60);
    return code;
  }
};

class RejoinRefused : public TeamOnRelay, public ::testing::WithParamInterface<Refusal> {};

TEST_P(RejoinRefused, TheMemberLandsOnTheStartScreenWithTheReasonAndItsRunEndsWithAClearLine) {
  const Refusal& c = GetParam();
  Member& leader = Start(0, "create");
  const std::string code = Code(leader);
  ASSERT_FALSE(code.empty()) << leader.Tail();
  Member& lost = Start(1, "join:" + code);
  ASSERT_TRUE(
      Until([&] { return !leader.All("play_started").empty() && !lost.All("play_started").empty(); }, 120))
      << lost.Tail();

  lost.process->Signal(SIGSTOP);
  if (c.leaderGoesToo) leader.process->Signal(SIGKILL);
  // The relay sees the links time out and, its window over, gives each place up.
  const size_t places = c.leaderGoesToo ? 2 : 1;
  auto leaderSawItLeave = [&] {
    return !leader.All("member_left", [](const Json& e) { return e.value("actor", 0) == 2; }).empty();
  };
  ASSERT_TRUE(Until([&] { return SlotsGivenUp() >= places && (c.leaderGoesToo || leaderSawItLeave()); }, 30))
      << relay->errors() << leader.Tail();
  lost.process->Signal(SIGCONT);

  int status = -1;
  ASSERT_TRUE(Until([&] { return (status = lost.process->Poll()) >= 0; }, 90)) << lost.Tail(20);
  lost.Read();
  EXPECT_EQ(status, 2) << lost.Tail(20);
  EXPECT_FALSE(lost.All("connection_lost").empty()) << lost.Tail(20);
  auto refused = lost.All("rejoin_failed");
  ASSERT_EQ(refused.size(), 1u) << lost.Tail(20);
  EXPECT_EQ(refused[0].value("code", 0), c.code) << refused[0].dump();
  auto scenes = lost.All("scene_loaded");
  ASSERT_FALSE(scenes.empty());
  EXPECT_EQ(scenes.back().value("scene", ""), "StartScreen");
  const std::string why = game::TeamReconnect::RefusalText(c.code, "", 60);
  auto shown = lost.All("start_screen");
  ASSERT_EQ(shown.size(), 1u) << lost.Tail(20);
  EXPECT_EQ(shown[0].value("message", ""), why);
  auto error = lost.All("error");
  ASSERT_EQ(error.size(), 1u);
  EXPECT_NE(error[0].value("message", "").find(why), std::string::npos) << error[0].dump();
  if (!c.leaderGoesToo) {
    EXPECT_EQ(leader.process->Poll(), -1) << "the team plays on without it";
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, RejoinRefused,
                         ::testing::Values(Refusal{"ItsPlaceWasGivenUp", false,
                                                   net::ErrorCode::StaleRejoinToken},
                                           Refusal{"TheTeamEnded", true, net::ErrorCode::TeamEnded}),
                         [](const auto& info) { return std::string(info.param.name); });

// The relay restarted under the team (killed, and a new one on the same port): both members lose their
// link and come back to a relay that never held their team. Each lands on the start screen told that the
// connection was lost and the team could not be found again, not that its game ended while it was away.
TEST_F(TeamOnRelay, ARelayRestartedUnderATeamSendsEveryoneToTheStartScreenSayingTheTeamWasLost) {
  Member& leader = Start(0, "create");
  const std::string code = Code(leader);
  ASSERT_FALSE(code.empty()) << leader.Tail();
  Member& other = Start(1, "join:" + code);
  ASSERT_TRUE(
      Until([&] { return !leader.All("play_started").empty() && !other.All("play_started").empty(); }, 120))
      << other.Tail();

  relay->Signal(SIGKILL);
  ASSERT_EQ(relay->WaitExit(10), 128 + SIGKILL);
  StartRelay(relayPort);
  std::vector<int> status(2, -1);
  ASSERT_TRUE(Until(
      [&] {
        for (size_t i = 0; i < 2; ++i) status[i] = members[i]->process->Poll();
        return status[0] >= 0 && status[1] >= 0;
      },
      90))
      << leader.Tail(20) << other.Tail(20);
  const std::string why = game::TeamReconnect::RefusalText(net::ErrorCode::TeamNotFound, "", 60);
  EXPECT_EQ(why, "The connection to the relay was lost and your team could not be found again.");
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE("member " + std::to_string(i));
    Member& m = *members[i];
    m.Read();
    EXPECT_EQ(status[i], 2) << m.Tail(20);
    auto refused = m.All("rejoin_failed");
    ASSERT_EQ(refused.size(), 1u) << m.Tail(20);
    EXPECT_EQ(refused[0].value("code", 0), net::ErrorCode::TeamNotFound) << refused[0].dump();
    auto shown = m.All("start_screen");
    ASSERT_EQ(shown.size(), 1u) << m.Tail(20);
    EXPECT_EQ(shown[0].value("message", ""), why);
  }
}

}  // namespace
}  // namespace sv::test
