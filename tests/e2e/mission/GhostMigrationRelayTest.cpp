// A mission outlives its master client over a real shadowvorn-relay on 127.0.0.1: three headless game
// processes play, the master client's process is killed outright once the ghost runs, and the ghost goes
// on on the member the relay names next, which then drives the truck away: the mission ends for the two
// that stayed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/HeadlessMember.h"
#include "support/RelayProcess.h"
#include "support/TempContent.h"

namespace sv::test {
namespace {

using Json = nlohmann::json;

// Member 1 (the next master client once member 0 is gone) drives the truck away late in the mission.
constexpr const char* kMission = R"(14 1 walk TruckPanel
14 1 look TruckPanel
14.1 1 key F
24 1 look TruckPanel
24.1 1 key F
32 all gallery close
33 all results close
)";

using Member = HeadlessMember;

// Every event but the remote calls, for a failure's message.
std::string Names(const Member& m) {
  std::string s;
  for (auto& e : m.events) {
    std::string name = e.value("event", "");
    if (name.rfind("rpc_", 0) != 0) s += e.dump() + "\n";
  }
  return s;
}

class GhostMigrationOverRelay : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_GT(relay.port, 0) << relay.process->Unread();
    script = dir.Write("mission.txt", kMission);
  }
  Member& Start(int as, const std::string& lobby) {
    std::vector<std::string> args = {"--headless",
                                     "--script",
                                     script.string(),
                                     "--members",
                                     "3",
                                     "--as",
                                     std::to_string(as),
                                     "--relay",
                                     relay.address(),
                                     "--lobby",
                                     lobby,
                                     "--omit",
                                     "SyncSetGhostVisibility"};
    members.push_back(std::make_unique<Member>());
    members.back()->process = std::make_unique<ChildProcess>(SV_SHADOWVORN_BIN, args);
    return *members.back();
  }
  bool Until(const std::function<bool()>& done, double seconds) { return ReadUntil(members, done, seconds); }

  RelayProcess relay{SV_RELAY_BIN, 1000};
  TempContent dir;
  std::filesystem::path script;
  std::vector<std::unique_ptr<Member>> members;
};

TEST_F(GhostMigrationOverRelay, KillingTheMastersProcessHandsTheGhostOnAndTheMissionEnds) {
  Member& master = Start(0, "create");
  std::string code;
  ASSERT_TRUE(Until(
      [&] {
        auto c = master.All("team_code");
        if (!c.empty()) code = c.front().value("code", "");
        return !code.empty();
      },
      60))
      << master.Tail(15);
  Member& one = Start(1, "join:" + code);
  Member& two = Start(2, "join:" + code);
  // The master's ghost runs: it reports its first state.
  ASSERT_TRUE(Until([&] { return !master.All("ghost_state").empty(); }, 120)) << master.Tail(15);
  ASSERT_TRUE(
      Until([&] { return !one.All("play_started").empty() && !two.All("play_started").empty(); }, 60));
  EXPECT_TRUE(one.All("ghost_state").empty() && two.All("ghost_state").empty())
      << "only the master client runs the ghost";
  master.process->Signal(SIGKILL);

  // The relay names one of the two master client (the joiners raced, so either may hold the lower actor
  // number); that one takes the ghost over, and the other does not.
  auto isHeir = [](const Member& m) {
    auto changed = m.All("master_changed");
    return !changed.empty() && changed.back().value("local", false);
  };
  ASSERT_TRUE(Until([&] { return isHeir(one) || isHeir(two); }, 20)) << one.Tail(15);
  Member& heir = isHeir(one) ? one : two;
  Member& other = isHeir(one) ? two : one;
  ASSERT_TRUE(Until([&] { return !heir.All("ghost_state").empty(); }, 20))
      << "the ghost did not move to the next master client:\n"
      << heir.Tail(15);
  EXPECT_TRUE(other.All("ghost_state").empty()) << "one member runs the ghost at a time";

  // The mission ends for the two that stayed and they are back in the hub. (There they wait for a
  // leader's goodbye that will not come: the leader was the master, so the test stops them itself.)
  ASSERT_TRUE(Until(
      [&] { return !heir.All("mission_finished").empty() && !other.All("mission_finished").empty(); }, 150))
      << Names(heir);
  for (Member* m : {&heir, &other}) {
    EXPECT_EQ(m->All("results").size(), 1u) << m->Tail(15);
    auto hub = m->All("hub_members");
    ASSERT_FALSE(hub.empty());
    EXPECT_EQ(hub.back().value("count", 0), 2);
  }
  heir.process->Signal(SIGKILL);
  other.process->Signal(SIGKILL);
}

}  // namespace
}  // namespace sv::test
