// Dropped links over a real shadowvorn-relay on 127.0.0.1, with three headless game processes. A process
// stopped for 10 s (far past the relay's 1 s peer time-out) is a member whose link dropped: it comes back
// with the same actor, catches up with what the others did meanwhile, and its house then agrees with
// theirs. A master client stopped the same way steps down, comes back as an ordinary member while the
// member the relay named next runs the ghost, and the mission ends normally on all three.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/HeadlessMember.h"
#include "support/RelayProcess.h"
#include "support/TempContent.h"

namespace sv::test {
namespace {

using Json = nlohmann::json;
using Member = HeadlessMember;
using Clock = std::chrono::steady_clock;

bool Received(const Member& m, const std::string& call) {
  return !m.All("rpc_received", [&](const Json& e) { return e.value("name", "") == call; }).empty();
}

// The point `name` as member m settled it, or null.
const Json* Point(const Member& m, const std::string& name) {
  for (auto& e : m.events)
    if (e.value("event", "") == "agreement" && e.value("name", "") == name) return &e;
  return nullptr;
}

// Two members agree at a point when the hashes their states took in the point's window meet.
bool Meet(const Json& a, const Json& b) {
  std::set<std::string> seen;
  for (auto& h : a["window"]) seen.insert(h.get<std::string>());
  for (auto& h : b["window"])
    if (seen.count(h.get<std::string>())) return true;
  return false;
}

std::string Digest(const Json& point) {
  return point["digest"].dump(1);
}

class RejoinOverRelay : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_GT(relay.port, 0) << relay.process->Unread(); }
  void StartAll(const std::string& scriptText, const std::string& team) {
    script = dir.Write("mission.txt", scriptText);
    for (int as = 0; as < 3; ++as) {
      std::vector<std::string> args = {"--headless",
                                       "--script",
                                       script.string(),
                                       "--members",
                                       "3",
                                       "--as",
                                       std::to_string(as),
                                       "--relay",
                                       relay.address(),
                                       "--team",
                                       team,
                                       "--omit",
                                       "SyncSetGhostVisibility"};
      members.push_back(std::make_unique<Member>());
      members.back()->process = std::make_unique<ChildProcess>(SV_SHADOWVORN_BIN, args);
    }
  }
  bool Until(const std::function<bool()>& done, double seconds) { return ReadUntil(members, done, seconds); }
  Member& member(int i) { return *members.at(static_cast<size_t>(i)); }
  // Every member's mission ends with the truck driven off; `watched` is shown if they do not end.
  void ExpectEveryoneDroveOff(const Member& watched) {
    ASSERT_TRUE(Until(
        [&] {
          for (auto& m : members)
            if (m->All("outcome").empty()) return false;
          return true;
        },
        150))
        << watched.Tail(15);
    for (auto& m : members)
      EXPECT_EQ(m->All("outcome").front().value("outcome", ""), "driven off") << m->Tail(5);
  }
  bool AllPlaying() {
    for (auto& m : members)
      if (m->All("play_started").empty()) return false;
    return true;
  }
  void TearDown() override {
    for (auto& m : members) m->process->Signal(SIGKILL);
    if (const char* dump = std::getenv("SV_DUMP_EVENTS"))
      for (size_t i = 0; i < members.size(); ++i) {
        std::ofstream out(std::string(dump) + "/member" + std::to_string(i) + ".jsonl");
        for (auto& e : members[i]->events) out << e.dump() << "\n";
      }
  }

  // Slots wait 60 s for a rejoin; a peer silent for 1 s has dropped.
  RelayProcess relay{SV_RELAY_BIN, 1000, 60};
  TempContent dir;
  std::filesystem::path script;
  std::vector<std::unique_ptr<Member>> members;
};

// Member 2 takes the EMF reader and is then stopped. Meanwhile member 0 goes into the house through the
// front door and switches the hall's lights, and member 1 takes a photo, leaves the camera on the ground
// and carries a piece of loot off. Member 0 drives the truck away at the end.
constexpr const char* kAwayMission = R"(0     0 walk TruckPanel
0     0 look TruckPanel
0.1   0 key F
0.1   2 walk 9.6 0 -11.6
1.5   2 look EMFReader
1.6   2 key F
6     0 walk 9.6 0 -1.5
6     0 walk 9.6 0 1.2
6     0 walk 10.8 0 1.0
6     0 look HallSwitch
6     0 key F
6     0 walk 9.6 0 1.2
6     0 walk 9.6 0 -1.5
6     0 walk 10.6 0 -11.6
6     1 walk 10.6 0 -11.6
6     1 look PhotoCamera
6     1 key F
6     1 wait 1
6     1 camera close
6     1 wait 0.5
6     1 press UseButton
6     1 wait 1
6     1 drop
6     1 walk Loot100
6     1 take Loot100
6     1 wait 0.3
6     1 walk 9.6 0 -3
6     1 drop
6     1 walk 10.6 0 -11.6
50    0 walk TruckPanel
50    0 look TruckPanel
50.1  0 key F
60    all gallery close
61    all results close
)";

TEST_F(RejoinOverRelay, AMemberCutOffForTenSecondsRejoinsAndSeesTheHouseAsTheOthersLeftIt) {
  StartAll(kAwayMission, "AWY21");
  ASSERT_TRUE(Until([&] { return AllPlaying(); }, 120)) << member(0).Tail(15);
  Member& away = member(2);
  ASSERT_TRUE(Until([&] { return Received(away, "SyncPickUp"); }, 30)) << away.Tail(15);
  int32_t actor = away.All("team_joined").front().value("actor", 0);
  ASSERT_GT(actor, 0);
  away.process->Signal(SIGSTOP);
  auto stopped = Clock::now();
  // The others hear it is away and play on: the photo, the camera and the loot dropped, the lights.
  ASSERT_TRUE(Until(
      [&] {
        return !member(0).All("member_away").empty() && !member(1).All("member_away").empty() &&
               member(1).All("walk_done", [](const Json& e) { return e.value("line", 0) == 29; }).size() ==
                   1 &&
               !member(0).All("walk_done", [](const Json& e) { return e.value("line", 0) == 14; }).empty();
      },
      60))
      << member(1).Tail(15);
  EXPECT_TRUE(Received(member(0), "SyncSetPhoto")) << "the photo reached the master";
  std::this_thread::sleep_until(stopped + std::chrono::seconds(10));  // the cut lasts 10 s at least
  away.process->Signal(SIGCONT);

  ASSERT_TRUE(Until([&] { return !away.All("shared_state_read").empty(); }, 60))
      << "no catch-up reached the member back from its dropped link:\n"
      << away.Tail(20);
  auto rejoined = away.All("team_rejoined");
  ASSERT_FALSE(rejoined.empty());
  EXPECT_EQ(rejoined.front().value("actor", 0), actor) << "it is back in its own slot";
  EXPECT_TRUE(away.All("shared_state_read").front().value("whole", false));
  auto sent = member(0).All("shared_state_sent");
  ASSERT_EQ(sent.size(), 1u) << "the master sends the block once, to the member back";
  EXPECT_EQ(sent.front().value("actor", 0), actor);
  std::printf("the shared state block after a photo: %d bytes\n", sent.front().value("bytes", 0));
  for (int i : {0, 1}) EXPECT_FALSE(member(i).All("member_back").empty()) << "member " << i;

  // Its house and the others' meet at the point every member takes once it is back.
  ASSERT_TRUE(Until(
      [&] { return Point(member(0), "back 1") && Point(member(1), "back 1") && Point(away, "back 1"); }, 30));
  const Json& there = *Point(away, "back 1");
  for (int i : {0, 1}) {
    const Json& here = *Point(member(i), "back 1");
    EXPECT_TRUE(Meet(here, there)) << "member " << i << ":\n"
                                   << Digest(here) << "\nthe member back:\n"
                                   << Digest(there);
  }
  // The photo, the lights, the doors, the truck and the loot are among what it caught up with (the
  // thermometer's shown reading may lag: the master sends it anew every second).
  EXPECT_EQ(there["digest"]["photos"][0], "photos: 1 -");
  const Json& master = *Point(member(0), "back 1");
  EXPECT_EQ(there["digest"]["lights"], master["digest"]["lights"]);
  EXPECT_EQ(there["digest"]["doors"], master["digest"]["doors"]);
  EXPECT_EQ(there["digest"]["loot"], master["digest"]["loot"]);

  // And the mission ends for all three.
  ExpectEveryoneDroveOff(away);
}

// Every member takes something (member 0 the EMF reader, member 1 a piece of loot, member 2 the radio) and
// one of them is then stopped for 20 s while the other two hold theirs. Back, everyone lets go and takes
// its thing up again from where it lies; member 1 drives the truck away at the end.
constexpr const char* kHeldMission = R"(0     0 walk TruckPanel
0     0 look TruckPanel
0     1 walk Loot100
0     1 take Loot100
0.1   0 key F
0.5   2 walk Radio
0.5   2 take Radio
4     0 walk 9.6 0 -11.6
4     0 look EMFReader
4     0 key F
70    all drop
71    0 walk EMFReader
71    0 take EMFReader
71    1 walk Loot100
71    1 take Loot100
71    2 walk Radio
71    2 take Radio
80    1 walk TruckPanel
80    1 look TruckPanel
80.1  1 key F
90    all gallery close
91    all results close
)";

class HeldOverAStall : public RejoinOverRelay, public ::testing::WithParamInterface<int> {};

TEST_P(HeldOverAStall, TheMemberBackSeesTheOthersHandsAndHearsTheirLaterPickUps) {
  const int stopped = GetParam();
  StartAll(kHeldMission, "HLD22");  // one layout: Loot100 within reach
  ASSERT_TRUE(Until([&] { return AllPlaying(); }, 120)) << member(0).Tail(15);
  Member& away = member(stopped);
  auto pickUps = [](const Member& m) {
    return m.All("rpc_received", [](const Json& e) { return e.value("name", "") == "SyncPickUp"; }).size();
  };
  ASSERT_TRUE(Until([&] { return pickUps(away) >= 3; }, 60)) << away.Tail(15);
  away.process->Signal(SIGSTOP);
  auto cut = Clock::now();
  ASSERT_TRUE(Until(
      [&] {
        for (int i = 0; i < 3; ++i)
          if (i != stopped && member(i).All("member_away").empty()) return false;
        return true;
      },
      30))
      << member(stopped == 0 ? 1 : 0).Tail(15);
  std::this_thread::sleep_until(cut + std::chrono::seconds(20));  // the stall lasts 20 s at least
  away.process->Signal(SIGCONT);

  ASSERT_TRUE(Until([&] { return !away.All("shared_state_read").empty(); }, 60)) << away.Tail(20);
  auto unmatched = away.All("log", [](const Json& e) {
    return e.value("text", "").find("matches nothing here") != std::string::npos;
  });
  EXPECT_TRUE(unmatched.empty()) << unmatched.front().dump();
  // Back, its house holds the others' things in their hands, as theirs do.
  ASSERT_TRUE(Until(
      [&] {
        for (auto& m : members)
          if (!Point(*m, "back 1")) return false;
        return true;
      },
      30));
  // The thermometer's shown reading may lag (the master sends it anew every second): the rest must match.
  auto places = [](const Json& lines) {
    std::vector<std::string> out;
    for (auto& l : lines) {
      std::string line = l.get<std::string>();
      out.push_back(line.substr(0, line.find(" reads ")));
    }
    return out;
  };
  const Json& there = *Point(away, "back 1");
  for (int i = 0; i < 3; ++i) {
    if (i == stopped) continue;
    const Json& here = *Point(member(i), "back 1");
    EXPECT_EQ(places(there["digest"]["tools"]), places(here["digest"]["tools"])) << "member " << i;
    EXPECT_EQ(there["digest"]["loot"], here["digest"]["loot"]) << "member " << i;
    EXPECT_EQ(there["digest"]["cart"], here["digest"]["cart"]) << "member " << i;
  }
  ExpectEveryoneDroveOff(member(1));
  // The drops and pick-ups after it reach it as they reach the others: the same calls, each applied.
  auto handsAfter = [](const Member& m, const std::string& event) {
    double from = m.All(event).front().value("t", 0.0);
    std::multiset<std::string> calls;
    for (auto& e : m.All("rpc_received", [&](const Json& c) {
           return c.value("t", 0.0) > from &&
                  (c.value("name", "") == "SyncPickUp" || c.value("name", "") == "SyncTryDrop");
         }))
      calls.insert(e.value("name", "") + " " + e["args"].dump() + " on " +
                   std::to_string(e.value("view", 0)));
    return calls;
  };
  auto mine = handsAfter(away, "shared_state_read");
  EXPECT_GE(mine.size(), 4u) << "the hands' calls after the stall";
  for (int i = 0; i < 3; ++i) {
    if (i == stopped) continue;
    EXPECT_EQ(mine, handsAfter(member(i), "member_back")) << "member " << i;
  }
  auto ignored = away.All(
      "log", [](const Json& e) { return e.value("text", "").find("unknown item") != std::string::npos; });
  EXPECT_TRUE(ignored.empty()) << ignored.front().dump();
}

INSTANTIATE_TEST_SUITE_P(Stopped, HeldOverAStall, ::testing::Values(0, 2), [](const auto& info) {
  return info.param == 0 ? std::string("TheMaster") : std::string("AnotherMember");
});

// Member 2 is stopped as soon as the location starts on it, before the players spawn, for longer than the
// whole set-up takes the others; member 0 drives the truck away at the end.
constexpr const char* kSetUpMission = R"(0     0 walk TruckPanel
0     0 look TruckPanel
0.1   0 key F
45    0 look TruckPanel
45.1  0 key F
55    all gallery close
56    all results close
)";

TEST_F(RejoinOverRelay, AMemberStoppedBeforeThePlayersSpawnHoldsNobodyUpAndJoinsTheMissionSetUp) {
  StartAll(kSetUpMission, "SET24");
  Member& away = member(2);
  auto reported = [](const Member& m) {
    return !m.All("rpc_sent", [](const Json& e) {
               return e.value("name", "") == "ReadyRequestToMaster";
             }).empty();
  };
  ASSERT_TRUE(Until([&] { return reported(away); }, 120)) << away.Tail(15);
  ASSERT_TRUE(away.All("play_started").empty());
  away.process->Signal(SIGSTOP);
  // The others play long before the relay's 60 s for a rejoin would run out.
  ASSERT_TRUE(Until(
      [&] { return !member(0).All("play_started").empty() && !member(1).All("play_started").empty(); }, 40))
      << "the set-up waited for the member away:\n"
      << member(0).Tail(15);
  away.process->Signal(SIGCONT);
  ASSERT_TRUE(Until([&] { return !away.All("shared_state_read").empty(); }, 60)) << away.Tail(20);
  EXPECT_TRUE(away.All("shared_state_read").front().value("whole", false));
  ASSERT_TRUE(Until([&] { return !away.All("play_started").empty(); }, 30))
      << "the member back never saw the set-up over:\n"
      << away.Tail(20);
  // Its house is the others': the ghost, the tools, the loot, and its player soon on theirs.
  ASSERT_TRUE(Until(
      [&] { return Point(member(0), "back 1") && Point(member(1), "back 1") && Point(away, "back 1"); }, 30));
  const Json& there = *Point(away, "back 1");
  const Json& master = *Point(member(0), "back 1");
  EXPECT_TRUE(Meet(master, there)) << Digest(master) << "\nthe member back:\n" << Digest(there);
  for (const char* group : {"ghost", "loot"})
    EXPECT_EQ(there["digest"][group], master["digest"][group]) << group;
  EXPECT_EQ(there["digest"]["tools"].size(), 8u);
  ExpectEveryoneDroveOff(away);
}

// The master client is stopped for 8 s once the ghost runs; the relay names member 1 or 2 master, which
// takes the ghost over. Back, the old master is an ordinary member and never runs the ghost again;
// member 1 drives the truck away at the end.
constexpr const char* kMasterAwayMission = R"(0     1 walk TruckPanel
0     1 look TruckPanel
0.1   1 key F
40    1 look TruckPanel
40.1  1 key F
50    all gallery close
51    all results close
)";

TEST_F(RejoinOverRelay, AMasterCutOffRejoinsAsAnOrdinaryMemberWhileTheNewMasterRunsTheGhost) {
  StartAll(kMasterAwayMission, "MST21");
  Member& old = member(0);
  ASSERT_TRUE(Until([&] { return AllPlaying() && !old.All("ghost_state").empty(); }, 120)) << old.Tail(15);
  old.process->Signal(SIGSTOP);
  auto isHeir = [](const Member& m) {
    auto changed = m.All("master_changed");
    return !changed.empty() && changed.back().value("local", false);
  };
  ASSERT_TRUE(Until([&] { return isHeir(member(1)) || isHeir(member(2)); }, 20)) << member(1).Tail(15);
  Member& heir = isHeir(member(1)) ? member(1) : member(2);
  Member& other = isHeir(member(1)) ? member(2) : member(1);
  ASSERT_TRUE(Until([&] { return !heir.All("ghost_state").empty(); }, 20))
      << "the ghost did not move to the next master client:\n"
      << heir.Tail(15);
  std::this_thread::sleep_for(std::chrono::seconds(8));
  old.process->Signal(SIGCONT);

  ASSERT_TRUE(Until([&] { return !old.All("shared_state_read").empty(); }, 60)) << old.Tail(20);
  // It stepped down before it was back, and is back as an ordinary member.
  size_t steppedDown = 0, back = 0;
  for (size_t i = 0; i < old.events.size(); ++i) {
    const Json& e = old.events[i];
    if (!steppedDown && e.value("event", "") == "log" &&
        e.value("text", "").find("no longer runs the ghost") != std::string::npos)
      steppedDown = i + 1;
    if (!back && e.value("event", "") == "team_rejoined") back = i + 1;
  }
  ASSERT_GT(steppedDown, 0u) << old.Tail(20);
  ASSERT_GT(back, 0u);
  EXPECT_LT(steppedDown, back) << "the master stepped down only after it was back";
  EXPECT_EQ(old.events[back - 1].value("actor", 0), 1);
  auto changed = old.All("master_changed");
  ASSERT_FALSE(changed.empty());
  EXPECT_FALSE(changed.back().value("local", true)) << "it came back as master";

  // The mission ends on all three; the ghost ran on the heir only from the hand-over on.
  ExpectEveryoneDroveOff(heir);
  for (size_t i = back; i < old.events.size(); ++i)
    EXPECT_NE(old.events[i].value("event", ""), "ghost_state") << "the old master runs the ghost again";
  EXPECT_TRUE(other.All("ghost_state").empty()) << "one member runs the ghost at a time";
}

}  // namespace
}  // namespace sv::test
