// The headless runner's lobby over the in-process hub, with the shipped example script: four bots from
// the start screen through two missions and the leader's goodbye, and a way into a team it does not know.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "Runner.h"
#include "Script.h"
#include "support/TempContent.h"

namespace sv::runner {
namespace {

using Json = nlohmann::json;

struct RunLog {
  RunResult result = kFinished;
  std::vector<Json> events;
  std::string errors;
  std::vector<Json> All(const std::string& event, int member = -1) const {
    std::vector<Json> out;
    for (auto& e : events)
      if (e.value("event", "") == event && (member < 0 || e.value("member", -1) == member)) out.push_back(e);
    return out;
  }
};

RunLog Play(RunOptions options, const std::string& scriptPath) {
  std::ifstream in(scriptPath);
  std::stringstream text;
  text << in.rdbuf();
  ScriptNames names;
  std::string error;
  EXPECT_TRUE(CollectScriptNames(SV_CONTENT_DIR, options.scene, names, error)) << error;
  Script script;
  ScriptError se;
  EXPECT_TRUE(ParseScript(text.str(), names, options.members, script, se)) << se.ToString();
  std::ostringstream log, err;
  RunLog run;
  {
    Runner runner(options, log, err);
    run.result = runner.Run(script);
  }
  std::istringstream lines(log.str());
  for (std::string line; std::getline(lines, line);) run.events.push_back(Json::parse(line));
  run.errors = err.str();
  return run;
}

TEST(LobbyRun, FourBotsPlayTwoMissionsFromTheStartScreenAndEndInTheTeamsWindow) {
  RunOptions o;
  o.members = 4;
  o.lobby = "create";
  o.missions = 2;
  o.omitCalls = {"SyncSetGhostVisibility"};
  RunLog run = Play(o, SV_SOURCE_DIR "/apps/shadowvorn/examples/lobby-evening.txt");
  ASSERT_EQ(run.result, kFinished) << run.errors;
  auto codes = run.All("team_code", 0);
  ASSERT_FALSE(codes.empty());
  EXPECT_TRUE(codes.front().value("valid", false));
  for (int m = 0; m < 4; ++m) {
    SCOPED_TRACE(m);
    std::vector<std::string> scenes;
    for (auto& e : run.All("scene_loaded", m)) scenes.push_back(e.value("scene", ""));
    EXPECT_EQ(scenes, (std::vector<std::string>{"StartScreen", "MultiplayerHub", "ShadowVORN",
                                                "MultiplayerHub", "ShadowVORN", "MultiplayerHub"}));
    auto joined = run.All("team_joined", m);
    ASSERT_EQ(joined.size(), 1u);
    EXPECT_EQ(joined[0].value("team", ""), codes.front().value("code", ""));
    EXPECT_EQ(run.All("results", m).size(), 2u);
    auto windows = run.All("window_opened", m);
    ASSERT_FALSE(windows.empty());
    EXPECT_EQ(windows.back().value("window", ""), "MultiplayerTeamsManager");
  }
  EXPECT_EQ(run.All("mission_finished").size(), 2u);
  EXPECT_EQ(run.All("play_started").size(), 2u);
}

TEST(LobbyRun, AnUnknownWayIntoATeamIsBadInput) {
  RunOptions o;
  o.lobby = "sneak-in";
  RunLog run = Play(o, SV_SOURCE_DIR "/apps/shadowvorn/examples/lobby-evening.txt");
  EXPECT_EQ(run.result, kBadInput);
  EXPECT_NE(run.errors.find("--lobby expects create, create-private, random or join:CODE"), std::string::npos)
      << run.errors;
}

// A leader alone over the in-process hub presses "Add bots" and starts at once: the start waits for the
// bots on their way (it would close the team on them), they play the mission beside the leader, see the
// same house, and leave with the leader's goodbye.
TEST(LobbyRun, ALeaderAloneStartsOnlyOnceTheBotsItAddedStandInTheHub) {
  sv::test::TempContent dir;
  RunOptions o;
  o.members = 1;
  o.lobby = "create";
  o.omitCalls = {"SyncSetGhostVisibility", "SyncSetTempValue"};
  RunLog run = Play(o, dir.Write("bots.txt",
                                 "0 0 hub add-bots\n"
                                 "20 0 walk TruckPanel\n20 0 look TruckPanel\n20.1 0 key F\n"
                                 "30 0 gallery close\n31 0 results close\n")
                           .string());
  ASSERT_EQ(run.result, kFinished) << run.errors;
  EXPECT_TRUE(run.All("action_failed", 0).empty()) << run.All("action_failed", 0).front().dump();
  size_t started = 0, full = SIZE_MAX;
  for (size_t i = 0; i < run.events.size(); ++i) {
    const Json& e = run.events[i];
    if (e.value("event", "") == "hub_members" && e.value("member", -1) == 0 && e.value("count", 0) == 4)
      full = std::min(full, i);
    if (e.value("event", "") == "play_started") started = i;
  }
  ASSERT_NE(full, SIZE_MAX) << "the leader's hub never showed the three bots";
  EXPECT_LT(full, started) << "the mission started before the bots stood in the hub";
  for (int bot = 1; bot <= 3; ++bot) {
    SCOPED_TRACE("bot " + std::to_string(bot));
    EXPECT_EQ(run.All("team_joined", bot).size(), 1u);
    EXPECT_FALSE(run.All("bot", bot).empty()) << "it did not play";
    EXPECT_EQ(run.All("bot_left", bot).size(), 1u);
  }
  auto agreed = run.All("agreement_summary");
  ASSERT_EQ(agreed.size(), 1u);
  EXPECT_EQ(agreed[0].value("agreed", false), true) << agreed[0].dump();
}

// Hub lines are played in the team hub, which only the lobby reaches: a run without it refuses them before
// anything connects.
TEST(LobbyRun, AHubLineWithoutTheLobbyIsBadInput) {
  sv::test::TempContent dir;
  RunLog run = Play(RunOptions{}, dir.Write("hub.txt", "0 0 hub add-bots\n").string());
  EXPECT_EQ(run.result, kBadInput);
  EXPECT_NE(run.errors.find("line 1: hub lines are played in the team hub"), std::string::npos) << run.errors;
}

}  // namespace
}  // namespace sv::runner
