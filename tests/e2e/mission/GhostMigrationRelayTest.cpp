// A mission outlives its master client over a real shadowvorn-relay on 127.0.0.1: three headless game
// processes play, member 0 (the master client) walks to the ghost and asks for signs, and its process is
// killed outright in one of the ghost's four states (idle, just after a paranormal burst, the pre-hunt, the
// hunt). The ghost goes on on the member the relay names next, from the state it was in: a pre-hunt turns
// into the hunt and a hunt ends when they would have on the old master; then member 1 drives the truck
// away and the mission ends for the two that stayed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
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

struct Case {
  const char* name;
  const char* team;        // its name draws the ghost's kind and room
  const char* difficulty;  // the kinds it may draw from
  // What on the master's log shows the state: a ghost_state of this name, or (for the burst, which passes
  // within a frame) the log line "PARANORMAL".
  const char* trigger;
  const char* heirState;  // the state the heir takes the ghost over in
  int driveAt;            // when member 1 drives the truck away (script seconds)
};

// The draw of team RUN01 at Easy is a Lantern Child, which never hunts while its fear is low: its first
// decision is a burst, and a hunt is prepared within a minute of being asked.
const Case kCases[] = {
    {"Idle", "RUN01", "Easy", "Idle", "Idle", 20},
    {"ParanormalBurst", "RUN01", "Easy", "PARANORMAL", "Idle", 45},
    {"PreHunt", "RUN01", "Easy", "PreHunt", "PreHunt", 80},
    {"Hunt", "RUN01", "Easy", "Hunt", "Hunt", 110},
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

std::string Mission(const Case& c) {
  std::string d = std::to_string(c.driveAt);
  return "0 1 walk TruckPanel\n"
         "0 1 look TruckPanel\n"
         "0.1 1 key F\n"
         "6 0 walk 9.6 0 -1.5\n"
         "6 0 walk ghost\n"
         "6 0 say GiveMeASign until hunt\n" +
         d + " 1 look TruckPanel\n" + d + ".1 1 key F\n" + std::to_string(c.driveAt + 8) +
         " all gallery close\n" + std::to_string(c.driveAt + 9) + " all results close\n";
}

// A ghost kind's timings, from the shipped content.
struct Timings {
  double preHunt = 0, hunt = 0;
};
Timings KindTimings(const std::string& name) {
  for (auto& f : std::filesystem::directory_iterator(SV_CONTENT_DIR "/GhostProfiles")) {
    std::ifstream in(f.path());
    Json j = Json::parse(in, nullptr, false);
    if (j.is_discarded() || j["fields"].value("name", "") != name) continue;
    return {j["fields"].value("preHuntDelay", 0.0), j["fields"].value("huntDuration", 0.0)};
  }
  return {};
}

class GhostMigrationOverRelay : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    ASSERT_GT(relay.port, 0) << relay.process->Unread();
    script = dir.Write("mission.txt", Mission(GetParam()));
  }
  void TearDown() override {
    for (auto& m : members) m->process->Signal(SIGKILL);
  }
  Member& Start(int as) {
    const Case& c = GetParam();
    std::vector<std::string> args = {
        "--headless", "--script",         script.string(), "--members",     "3",
        "--as",       std::to_string(as), "--relay",       relay.address(), "--team",
        c.team,       "--difficulty",     c.difficulty,    "--omit",        "SyncSetGhostVisibility"};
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

// The state events of member m, with their time on m's clock.
std::vector<std::pair<std::string, double>> States(const Member& m) {
  std::vector<std::pair<std::string, double>> out;
  for (auto& e : m.All("ghost_state")) out.emplace_back(e.value("state", ""), e.value("t", 0.0));
  return out;
}

TEST_P(GhostMigrationOverRelay, KillingTheMastersProcessHandsTheGhostOnAndTheMissionEnds) {
  const Case& c = GetParam();
  Member& master = Start(0);
  Member& one = Start(1);
  Member& two = Start(2);
  auto shown = [&] {
    if (std::string(c.trigger) == "PARANORMAL")
      return !master.All("log", [](const Json& e) { return e.value("text", "") == "PARANORMAL"; }).empty();
    return !master.All("ghost_state", [&](const Json& e) { return e.value("state", "") == c.trigger; })
                .empty();
  };
  ASSERT_TRUE(Until(
      [&] {
        return !master.All("play_started").empty() && !one.All("play_started").empty() &&
               !two.All("play_started").empty();
      },
      120))
      << master.Tail(15);
  ASSERT_TRUE(Until(shown, 150)) << "the master's ghost never got there:\n" << Names(master);
  master.process->Signal(SIGKILL);
  EXPECT_TRUE(one.All("ghost_state").empty() && two.All("ghost_state").empty())
      << "only the master client runs the ghost";

  // The relay names one of the two master client (the joiners raced, so either may hold the lower actor
  // number); that one takes the ghost over in the state it was in, and the other does not.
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
  EXPECT_EQ(States(heir).front().first, c.heirState);

  // The mission ends for the two that stayed.
  ASSERT_TRUE(
      Until([&] { return !heir.All("outcome").empty() && !other.All("outcome").empty(); }, c.driveAt + 60))
      << Names(heir);
  for (Member* m : {&heir, &other}) {
    EXPECT_EQ(m->All("outcome").front().value("outcome", ""), "driven off") << Names(*m);
    EXPECT_EQ(m->All("results").size(), 1u) << m->Tail(15);
  }
  EXPECT_TRUE(other.All("ghost_state").empty()) << "one member runs the ghost at a time";

  // A pre-hunt and a hunt end on the heir when they would have on the old master: the members' clocks
  // are set side by side by the moment play began, which every member reaches at once.
  // The kind, as every member's agreement points name it.
  auto points = heir.All("agreement");
  ASSERT_FALSE(points.empty());
  std::string kindLine = points.front()["digest"]["ghost"][0].get<std::string>();  // "kind: Night Tenant"
  Timings kind = KindTimings(kindLine.substr(kindLine.find(": ") + 2));
  double offset =
      heir.All("play_started").front().value("t", 0.0) - master.All("play_started").front().value("t", 0.0);
  auto began = master.All("ghost_state", [&](const Json& e) { return e.value("state", "") == c.trigger; });
  auto after = [&](const std::string& state) {
    for (auto& [name, t] : States(heir))
      if (name == state) return t;
    return -1.0;
  };
  constexpr double kSlack = 0.3;  // two frames, the relay's forwarding and the clocks' alignment
  if (std::string(c.trigger) == "PreHunt") {
    ASSERT_GT(kind.preHunt, 0);
    double start = began.front().value("t", 0.0) + offset;
    EXPECT_NEAR(after("Hunt") - start, kind.preHunt + 0.2, kSlack) << "the pre-hunt ended off time";
  }
  if (std::string(c.trigger) == "Hunt") {
    ASSERT_GT(kind.hunt, 0);
    double start = began.front().value("t", 0.0) + offset;
    EXPECT_NEAR(after("Idle") - start, kind.hunt, kSlack) << "the hunt ended off time";
  }
}

INSTANTIATE_TEST_SUITE_P(States, GhostMigrationOverRelay, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sv::test
