// The headless runner: plays a location without a window, for a team of N members in this process over
// the in-process hub, or for one member against a running shadowvorn-relay, driven by a script of timed
// actions (Script.h). It writes one JSON object per line for everything that happened (the event log,
// described in the README) and a final summary per member.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "Script.h"
#include "game/core/Difficulty.h"
#include "net/core/Hub.h"

namespace sv {
class App;
}

namespace sv::runner {

struct RunOptions {
  std::string scene = "ShadowVORN";
  int members = 1;                 // the team's size
  std::string teamName = "RUN01";  // also seeds the shared generator, as the lobby does
  // With the team name, the mission's case (MissionSeed.h) of a run without the lobby, where the leader
  // draws one each mission. 0: the team name alone, so that a run replays.
  uint32_t seed = 0;
  std::filesystem::path content;      // empty: the content folder the build was made from
  std::filesystem::path cacheFolder;  // built navigation meshes between runs; empty: none kept
  // Relay mode: this process is one member, `as` (its lines of the script), of a team that meets on the
  // relay. Empty host: every member runs here over the in-process hub.
  std::string relayHost;
  uint16_t relayPort = 0;
  int as = 0;
  double connectTimeout = 10;  // real seconds to reach the relay
  double gatherTimeout = 120;  // real seconds for the team to gather on the relay
  double setupTimeout = 120;   // seconds for the location's set-up
  double maxSeconds = 600;     // seconds of play before the run gives up
  double linger = 1;           // seconds of play after the last action
  game::Difficulty difficulty = game::Difficulty::Easy;
  std::set<std::string> omitCalls;  // remote calls left out of the log, by name
  std::filesystem::path photos;     // where each member saves its own photos (member<N>/photoK.jpg)
  // The player's profile the first member of this process plays with (member 0, or `as` on the relay),
  // so that what it unlocks is kept; the others, and the hub's bots, get fresh ones. Empty: all fresh.
  std::filesystem::path profile;
  // Pictures, where this build can draw them (the desktop front end supplies both): `prepareApp` runs on
  // each member's App as it is made (real off-screen photos); `takeScreenshot` writes what the member's
  // window would show to a PNG file, or says why not.
  std::function<void(App&)> prepareApp;
  std::function<bool(App&, const std::string& file, std::string& error)> takeScreenshot;
  // Lobby mode ("create", "create-private", "random", "join:CODE"; empty: off): each member starts at
  // the start screen, presses Multiplayer and enters a team this way (over the hub, member 0 does and
  // the others join by its code); the leader starts once `members` stand in the hub, and the script is
  // played once per mission. After the last mission the leader leaves the team and the others wait to be
  // back in the teams window.
  std::string lobby;
  int missions = 1;
  double startDelay = 0;  // seconds the leader waits in the hub once the team has gathered
  // The last `bots` members are played by bot hunters (game/bots) instead of the script's lines.
  int bots = 0;
  // The in-process hub's delay, jitter and loss (its seed follows the team name).
  net::HubSettings hub;
  // Fault injection for the agreement check: member `dropMember` loses the `dropNth` call named `dropCall`
  // that reaches it from another member. -1: nobody does.
  int dropMember = -1;
  std::string dropCall;
  int dropNth = 1;
};

// Exit codes of a run.
enum RunResult : int {
  kFinished = 0,
  kBadInput = 1,
  kNoConnection = 2,
  kTimedOut = 3,
  kSetupFailed = 4,
};

// The names a script may use in this location: every object named in the scene file and in the
// templates it places, the tools, the loot, "ghost", and the buttons of the player's HUD.
bool CollectScriptNames(const std::filesystem::path& contentRoot, const std::string& scene, ScriptNames& out,
                        std::string& error);

// Whether the device opened the profile file it was given (`profile` empty: none was asked for); false with
// the line that stops the game rather than let it play unsaved.
bool ProfileOpened(App& app, const std::filesystem::path& profile, std::string& line);

class Runner {
 public:
  Runner(RunOptions options, std::ostream& log, std::ostream& errors);
  ~Runner();
  Runner(const Runner&) = delete;
  Runner& operator=(const Runner&) = delete;

  RunResult Run(const Script& script);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace sv::runner
