// The lobby over a real shadowvorn-relay on 127.0.0.1: the team cases with devices in this process
// speaking ENet to the relay child process, a team's whole evening played by four headless game
// processes, one of them killed outright in some runs, and a leader alone who fills its team with bots.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>

#include "game/lobby/LobbyContentCase.h"
#include "game/lobby/LobbyTeamCases.h"
#include "support/HeadlessMember.h"
#include "support/RelayProcess.h"
#include "support/TempContent.h"

namespace sv::game::test {
namespace {

class LobbyOverRelay : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_GT(relay.port, 0) << relay.process->Unread(); }
  LobbyCarrier carrier() const { return {true, static_cast<uint16_t>(relay.port)}; }
  sv::test::RelayProcess relay{SV_RELAY_BIN};
};

TEST_F(LobbyOverRelay, APublicTeamIsFoundAtRandomAndByCode) {
  PublicTeamFoundAtRandomAndByCode(carrier());
}
TEST_F(LobbyOverRelay, APrivateTeamIsNotFoundAtRandomButIsJoinedByCode) {
  PrivateTeamOnlyByCode(carrier());
}
TEST_F(LobbyOverRelay, AFifthMemberAndUnknownOrClosedTeamsAreRefusedWithTheRelaysCode) {
  BadCodesAndRefusals(carrier());
}
TEST_F(LobbyOverRelay, ACodeClashRetriesOnceWithANewCodeAndTheVisibilityThePlayerChose) {
  CodeClashRetriesAsChosen(carrier());
}
TEST_F(LobbyOverRelay, TheLeaderPicksADownloadedLocationAndAMemberWithoutItFetchesItFirst) {
  TheLeaderPicksADownloadedLocationAndAMemberWithoutItFetchesItFirst(carrier());
}

// The leader walks to the truck and drives it away; everyone closes the gallery and the results.
constexpr const char* kEvening = R"(0 0 walk TruckPanel
0 0 look TruckPanel
0.1 0 key F
6 0 look TruckPanel
6.1 0 key F
14 all gallery close
15 all results close
)";

using Json = nlohmann::json;

using Member = sv::test::HeadlessMember;

class TeamEvening : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_GT(relay.port, 0) << relay.process->Unread();
    script = dir.Write("evening.txt", kEvening);
  }
  Member& Start(int as, const std::string& lobby, std::vector<std::string> extra = {}, int team = 4) {
    std::vector<std::string> args = {"--headless",
                                     "--script",
                                     script.string(),
                                     "--members",
                                     std::to_string(team),
                                     "--as",
                                     std::to_string(as),
                                     "--relay",
                                     relay.address(),
                                     "--lobby",
                                     lobby,
                                     "--omit",
                                     "SyncSetGhostVisibility"};
    args.insert(args.end(), extra.begin(), extra.end());
    members.push_back(std::make_unique<Member>());
    members.back()->process = std::make_unique<sv::test::ChildProcess>(SV_SHADOWVORN_BIN, args);
    return *members.back();
  }
  bool Until(const std::function<bool()>& done, double seconds) {
    return sv::test::ReadUntil(members, done, seconds);
  }
  bool Exited(Member& m, int& status) {
    status = m.process->Poll();
    m.Read();
    return status >= 0;
  }
  // The team code the leader's hub shows.
  std::string Code(Member& leader) {
    std::string code;
    Until(
        [&] {
          auto c = leader.All("team_code");
          if (!c.empty()) code = c.front().value("code", "");
          return !code.empty();
        },
        60);
    return code;
  }
  static std::set<int> Spots(const Json& hubMembers) {
    std::set<int> spots;
    for (auto& m : hubMembers["members"]) spots.insert(m.value("spot", -1));
    return spots;
  }

  sv::test::RelayProcess relay{SV_RELAY_BIN, 1000};
  sv::test::TempContent dir;
  std::filesystem::path script;
  std::vector<std::unique_ptr<Member>> members;
};

TEST_F(TeamEvening, FourProcessesFromTheStartScreenThroughTwoMissionsAndTheLeadersGoodbye) {
  Member& leader = Start(0, "create", {"--missions", "2"});
  const std::string code = Code(leader);
  ASSERT_TRUE(IsTeamCode(code)) << leader.Tail();
  Start(1, "join:" + code, {"--missions", "2"});
  Start(2, "join:" + code, {"--missions", "2"});
  Start(3, "random", {"--missions", "2"});
  std::vector<int> status(4, -1);
  ASSERT_TRUE(Until(
      [&] {
        bool all = true;
        for (int i = 0; i < 4; ++i)
          all = Exited(*members[static_cast<size_t>(i)], status[static_cast<size_t>(i)]) && all;
        return all;
      },
      200))
      << "still running; the leader's last lines:\n"
      << leader.Tail();
  std::set<int> actors;
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE("member " + std::to_string(i));
    Member& m = *members[static_cast<size_t>(i)];
    EXPECT_EQ(status[static_cast<size_t>(i)], 0) << m.Tail();
    auto joined = m.All("team_joined");
    ASSERT_EQ(joined.size(), 1u);
    EXPECT_EQ(joined[0].value("team", ""), code);
    actors.insert(joined[0].value("actor", 0));
    if (i == 0) {
      EXPECT_EQ(joined[0].value("actor", 0), 1) << "the creator leads";
    }
    // Start screen, lobby, location, lobby, location, lobby: each load is in the log.
    std::vector<std::string> scenes;
    for (auto& e : m.All("scene_loaded")) scenes.push_back(e.value("scene", ""));
    EXPECT_EQ(scenes, (std::vector<std::string>{"StartScreen", "MultiplayerHub", "ShadowVORN",
                                                "MultiplayerHub", "ShadowVORN", "MultiplayerHub"}));
    // Four avatars on four spots before each mission, the same four names each time.
    auto full = m.All("hub_members", [](const Json& e) { return e.value("count", 0) == 4; });
    ASSERT_GE(full.size(), 2u) << "the hub never showed the four twice";
    for (auto& h : full) EXPECT_EQ(Spots(h).size(), 4u) << h.dump();
    std::set<std::string> first, back;
    for (auto& p : full.front()["members"]) first.insert(p.value("nickName", ""));
    for (auto& p : full.back()["members"]) back.insert(p.value("nickName", ""));
    EXPECT_EQ(first, (std::set<std::string>{"Bot0", "Bot1", "Bot2", "Bot3"}));
    EXPECT_EQ(back, first);
    EXPECT_EQ(m.All("play_started").size(), 2u);  // both set-ups finished
    EXPECT_EQ(m.All("mission_finished").size(), 2u);
    EXPECT_EQ(m.All("results").size(), 2u) << "the results window opened after each mission";
    // The leader's goodbye sends everyone back to the teams window.
    auto windows = m.All("window_opened");
    ASSERT_FALSE(windows.empty());
    EXPECT_EQ(windows.back().value("window", ""), "MultiplayerTeamsManager");
    if (i > 0) {
      EXPECT_EQ(m.All("member_left", [](const Json& e) { return e.value("actor", 0) == 1; }).size(), 1u);
    }
  }
  EXPECT_EQ(actors, (std::set<int>{1, 2, 3, 4}));
}

// Each member's agreement points, one list per mission (a mission's points are numbered from 1).
std::vector<std::vector<Json>> PointsByMission(const Member& m) {
  std::vector<std::vector<Json>> missions;
  for (auto& p : m.All("agreement")) {
    if (p.value("point", 0) == 1 || missions.empty()) missions.emplace_back();
    missions.back().push_back(p);
  }
  return missions;
}

// The ghost and the loot as the set-up's point wrote them down: what makes a mission's case.
std::string CaseOf(const Json& setup) {
  return setup["digest"].value("ghost", Json::array()).dump() +
         setup["digest"].value("loot", Json::array()).dump();
}

// A team of two processes plays two missions over the relay. Every mission is a case of its own (the
// second differs from the first in the ghost, its room or the loot, for the first of up to five teams,
// each under a code of its own), and the two members agree at every point of both.
TEST_F(TeamEvening, TwoMissionsOfATeamOverTheRelayAreTwoCasesThatEveryMemberShares) {
  bool differed = false;
  for (int team = 0; team < 5 && !differed; ++team) {
    SCOPED_TRACE("team " + std::to_string(team));
    members.clear();
    Member& leader = Start(0, "create", {"--missions", "2"}, 2);
    const std::string code = Code(leader);
    ASSERT_TRUE(IsTeamCode(code)) << leader.Tail();
    Member& other = Start(1, "join:" + code, {"--missions", "2"}, 2);
    int leaderStatus = -1, otherStatus = -1;
    ASSERT_TRUE(Until([&] { return Exited(leader, leaderStatus) && Exited(other, otherStatus); }, 240))
        << leader.Tail() << other.Tail();
    ASSERT_EQ(leaderStatus, 0) << leader.Tail();
    ASSERT_EQ(otherStatus, 0) << other.Tail();
    auto mine = PointsByMission(leader), theirs = PointsByMission(other);
    ASSERT_EQ(mine.size(), 2u) << leader.Tail();
    ASSERT_EQ(theirs.size(), 2u) << other.Tail();
    for (size_t mission = 0; mission < 2; ++mission) {
      ASSERT_EQ(mine[mission].size(), theirs[mission].size()) << "mission " << mission + 1;
      for (size_t k = 0; k < mine[mission].size(); ++k) {
        const Json &a = mine[mission][k], &b = theirs[mission][k];
        std::set<std::string> seen;
        for (auto& h : a["window"]) seen.insert(h.get<std::string>());
        bool met = false;
        for (auto& h : b["window"]) met = met || seen.count(h.get<std::string>()) > 0;
        EXPECT_EQ(a.value("name", ""), b.value("name", ""));
        EXPECT_TRUE(met) << "mission " << mission + 1 << ", point " << a.value("name", "") << ":\n"
                         << a["digest"].dump() << "\n"
                         << b["digest"].dump();
      }
      ASSERT_FALSE(mine[mission].empty());
      EXPECT_EQ(mine[mission].front().value("name", ""), "setup");
    }
    differed = CaseOf(mine[0].front()) != CaseOf(mine[1].front());
  }
  EXPECT_TRUE(differed) << "five teams each played the same case twice";
}

TEST_F(TeamEvening, AMemberKilledInTheHubAndAnotherInTheMissionLeaveWithinThePeerTimeOutAndThePlayGoesOn) {
  Member& leader = Start(0, "create", {"--start-delay", "6"});
  const std::string code = Code(leader);
  ASSERT_TRUE(IsTeamCode(code)) << leader.Tail();
  Member& stays = Start(1, "join:" + code);
  Member& killedInMission = Start(2, "join:" + code);
  Member& killedInHub = Start(3, "join:" + code);
  // The hub shows `count` members now: its latest report (the team grew through 1, 2, 3 while it gathered).
  auto hubOf = [](Member& m, int count) {
    auto reports = m.All("hub_members");
    return !reports.empty() && reports.back().value("count", 0) == count;
  };
  auto actorOf = [](Member& m) {
    auto j = m.All("team_joined");
    return j.empty() ? -1 : j.front().value("actor", -1);
  };
  // The runner says "team_joined" once the hub is up, which may be a step after the hub's first full report.
  ASSERT_TRUE(
      Until([&] { return hubOf(leader, 4) && hubOf(killedInHub, 4) && actorOf(killedInHub) > 0; }, 60))
      << leader.Tail();
  ASSERT_GT(actorOf(killedInHub), 1);
  const int hubVictim = actorOf(killedInHub);
  killedInHub.process->Signal(SIGKILL);
  auto killed = std::chrono::steady_clock::now();
  auto leftAs = [](int actor) { return [actor](const Json& e) { return e.value("actor", 0) == actor; }; };
  ASSERT_TRUE(Until(
      [&] {
        return !leader.All("member_left", leftAs(hubVictim)).empty() &&
               !stays.All("member_left", leftAs(hubVictim)).empty();
      },
      10));
  // The relay's peer time-out is 1 s (ENet's own would be about 30 s): the 10 s bound above tells the two
  // apart without timing a loaded machine. The figure is kept for the record (about 2.4 s when quiet).
  double seen = std::chrono::duration<double>(std::chrono::steady_clock::now() - killed).count();
  RecordProperty("leaveSeenAfterMs", static_cast<int>(seen * 1000));
  // Its spot is free again on everyone who stays: three avatars on three different spots.
  ASSERT_TRUE(Until([&] { return hubOf(leader, 3) && hubOf(stays, 3); }, 5));
  EXPECT_EQ(Spots(leader.All("hub_members").back()).size(), 3u);
  int victimSpot = -1;
  // Kept: the loop walks into the last full report, which must outlive it.
  const auto fullHubs = leader.All("hub_members", [](const Json& e) { return e.value("count", 0) == 4; });
  for (auto& p : fullHubs.back()["members"])
    if (p.value("nickName", "") == "Bot3") victimSpot = p.value("spot", -1);
  EXPECT_EQ(Spots(leader.All("hub_members").back()).count(victimSpot), 0u)
      << "the killed member's spot is free";

  // The leader starts with three; once they play, a second member dies outright.
  ASSERT_TRUE(Until([&] { return !killedInMission.All("play_started").empty(); }, 90)) << leader.Tail();
  const int missionVictim = actorOf(killedInMission);  // read by now: it was in the hub before playing
  ASSERT_GT(missionVictim, 1);
  killedInMission.process->Signal(SIGKILL);
  ASSERT_TRUE(Until([&] { return !leader.All("member_left", leftAs(missionVictim)).empty(); }, 10))
      << leader.Tail();
  int leaderStatus = -1, staysStatus = -1;
  ASSERT_TRUE(Until([&] { return Exited(leader, leaderStatus) && Exited(stays, staysStatus); }, 120))
      << leader.Tail();
  EXPECT_EQ(leaderStatus, 0) << leader.Tail();
  EXPECT_EQ(staysStatus, 0) << stays.Tail();
  for (Member* m : {&leader, &stays}) {
    EXPECT_EQ(m->All("mission_finished").size(), 1u) << m->Tail();
    EXPECT_EQ(m->All("results").size(), 1u);
    auto back = m->All("hub_members");
    ASSERT_FALSE(back.empty());
    EXPECT_EQ(back.back().value("count", 0), 2) << "back in the hub with the two who stayed";
  }
}

// The leader alone presses "Add bots" in the hub; the bots open the truck and hunt, and after a while the
// leader drives the truck away and closes the gallery and the results.
constexpr const char* kLeaderWithBots = R"(0 0 hub add-bots
25 0 walk TruckPanel
25 0 look TruckPanel
25.1 0 key F
35 0 gallery close
36 0 results close
)";

// Three bot hunters run in the leader's process, each its own device over the relay: they join by the
// team's code and stand in the hub under their names, play the mission the leader starts (from the
// truck to the EMF reader's readings), see the same house as the leader at every point, and go when the
// leader leaves the team.
TEST_F(TeamEvening, TheLeadersBotsJoinByCodeOverTheRelayHuntBesideItAndLeaveWithIt) {
  script = dir.Write("bots.txt", kLeaderWithBots);
  Member& leader = Start(0, "create", {"--max-seconds", "120", "--omit", "SyncSetTempValue"});
  int status = -1;
  ASSERT_TRUE(Until([&] { return Exited(leader, status); }, 240)) << leader.Tail();
  ASSERT_EQ(status, 0) << leader.Tail();
  auto codes = leader.All("team_code");
  ASSERT_FALSE(codes.empty());
  const std::string code = codes.front().value("code", "");
  auto of = [](int member) { return [member](const Json& e) { return e.value("member", -1) == member; }; };

  std::set<int> actors = {1};
  for (int bot = 1; bot <= 3; ++bot) {
    SCOPED_TRACE("bot " + std::to_string(bot));
    auto joined = leader.All("team_joined", of(bot));
    ASSERT_EQ(joined.size(), 1u) << "each bot joins once, by the code";
    EXPECT_EQ(joined[0].value("team", ""), code);
    actors.insert(joined[0].value("actor", 0));
    // Bots take their own lines from what they perceive, through the script's own actions.
    EXPECT_FALSE(leader.All("bot", of(bot)).empty());
    EXPECT_FALSE(leader.All("action", of(bot)).empty());
    auto left = leader.All("bot_left", of(bot));
    ASSERT_EQ(left.size(), 1u);
    // Told by the relay that the leader left, or finding the leader out of the team by itself.
    EXPECT_TRUE(left[0].value("reason", "") == "the team is over" ||
                left[0].value("reason", "") == "the leader left the team")
        << left[0].dump();
  }
  EXPECT_EQ(actors, (std::set<int>{1, 2, 3, 4}));
  // The leader's hub shows the bots' avatars on the free spots, under their names.
  auto full = leader.All("hub_members", [&](const Json& e) { return of(0)(e) && e.value("count", 0) == 4; });
  ASSERT_FALSE(full.empty()) << leader.Tail();
  std::set<std::string> names;
  for (auto& p : full.front()["members"]) names.insert(p.value("nickName", ""));
  EXPECT_EQ(names, (std::set<std::string>{"Bot0", "Bot1", "Bot2", "Bot3"}));
  EXPECT_EQ(Spots(full.front()).size(), 4u);

  std::set<std::string> tasks;
  for (auto& e : leader.All("bot")) tasks.insert(e.value("task", ""));
  EXPECT_TRUE(tasks.count("open the truck")) << "the bots opened the truck for the leader";
  EXPECT_TRUE(tasks.count("take EMFReader"));
  EXPECT_FALSE(leader.All("emf_level", [](const Json& e) { return e.value("member", 0) > 0; }).empty())
      << "no bot read the EMF reader";
  auto outcome = leader.All("outcome");
  ASSERT_EQ(outcome.size(), 1u);
  EXPECT_EQ(outcome[0].value("outcome", ""), "driven off");
  auto agreed = leader.All("agreement_summary");
  ASSERT_EQ(agreed.size(), 1u);
  EXPECT_EQ(agreed[0].value("agreed", false), true) << agreed[0].dump();
  EXPECT_GE(agreed[0].value("points", 0), 1);
  EXPECT_EQ(leader.All("agreement", of(3)).size(), leader.All("agreement", of(0)).size());
  EXPECT_EQ(leader.All("run_finished").size(), 1u);
}

}  // namespace
}  // namespace sv::game::test
