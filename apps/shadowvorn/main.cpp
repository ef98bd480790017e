// The game executable. With no mode given it opens the window and plays (see the README's keys):
//   shadowvorn [--windowed|--fullscreen] [--size WxH] [--relay HOST[:PORT]]
// Without a window:
//   shadowvorn --scene NAME [--seconds S]   loads a scene, steps it on the fixed clock and prints the log
//   shadowvorn --headless --script FILE     plays a location for a team driven by a script, printing the
//                                           event log (one JSON object per line; see the README)
//   shadowvorn --screenshot FILE.png [--scene NAME] [--seconds S] [--size WxH] [--relay HOST[:PORT]]
//                                           writes what a window would show, drawn off-screen
#include <CLI/CLI.hpp>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>

#ifdef SV_HAS_CLIENT
#include "FrontEnd.h"
#endif
#include "Runner.h"
#include "Script.h"
#include "engine/App.h"
#include "engine/KeyValueStore.h"
#include "game/Registration.h"
#include "game/lobby/RelayAddress.h"
#include "net/Registration.h"
#include "net/core/Types.h"
#include "net/core/Wire.h"

namespace {

// Steps one scene without a window or a script. Returns kBadInput when the profile cannot be
// opened, 1 when the scene does not load, and 0 once the requested seconds have run.
int RunScene(const std::string& scene, double seconds, const std::string& content, const std::string& profile,
             const std::string& logFile, const std::string& relay, std::optional<uint64_t> seed) {
  sv::AppConfig cfg;
  // Without a seed the configuration keeps its own default.
  if (seed) cfg.seed = *seed;
  cfg.name = "shadowvorn";
  cfg.logToStderr = false;
  if (!content.empty()) cfg.contentRoot = content;
  if (!profile.empty()) cfg.storePath = profile;
  cfg.logFile = logFile;
  sv::App app(cfg);
  // Errors also go to standard error, so a damaged profile found while the device starts is seen even
  // when standard output is not read.
  app.log().AddSink([](const sv::LogEntry& e) {
    // Info lines are printed bare, while other levels get their name in front.
    if (e.level == sv::LogLevel::Info)
      std::printf("%s\n", e.text.c_str());
    else
      std::printf("%s: %s\n", sv::ToString(e.level), e.text.c_str());
    // Flushed after each line, so a reader on a pipe sees the log as it grows and keeps what was
    // printed if the run ends abruptly.
    std::fflush(stdout);
    if (e.level == sv::LogLevel::Error) std::fprintf(stderr, "shadowvorn: %s\n", e.text.c_str());
  });
  // Checked before anything is registered or loaded, so a bad profile stops the run before a scene
  // has been stepped on it.
  if (std::string line; !sv::runner::ProfileOpened(app, profile, line)) {
    std::fprintf(stderr, "shadowvorn: %s\n", line.c_str());
    return sv::runner::kBadInput;
  }
  // Both registrations come before LoadScene, since scene content is built from registered types.
  sv::net::RegisterNetComponents(app.registry());
  sv::game::RegisterGame(app);
  // The lobby connects here instead of to the stored address, for this run only.
  app.Service<sv::game::RelayAddressOverride>().address = relay;
  if (!app.LoadScene(scene)) return 1;
  app.log().Info("Loaded scene \"" + scene + "\"; running " + std::to_string(seconds) + " s headless");
  app.RunFor(seconds);
  app.log().Info("Stopped after " + std::to_string(app.time().frameCount) + " frames");
  return 0;
}

// A name that ends up in the event log and on the network: UTF-8, no control characters, bounded.
bool PlainName(const std::string& s, size_t maxBytes) {
  // The limit counts bytes, not characters, so a name in accented or non-Latin letters reaches it
  // sooner.
  if (s.empty() || s.size() > maxBytes || !sv::net::IsValidUtf8(s)) return false;
  // The byte must be unsigned: in UTF-8 "é" starts with 0xC3, which a signed char holds as -61,
  // and the test below 0x20 would then refuse every non-ASCII name.
  for (unsigned char c : s)
    if (c < 0x20 || c == 0x7F) return false;
  return true;
}

// Seconds from the command line: finite and bounded, so that every run and every wait ends.
constexpr double kMaxOptionSeconds = 1e6;
// isfinite turns away NaN and infinity before the range is looked at. Zero is allowed for
// --seconds, where it means no play time, but not for the two limits --max-seconds and
// --connect-timeout.
bool Seconds(double s, bool zeroAllowed) {
  return std::isfinite(s) && (zeroAllowed ? s >= 0 : s > 0) && s <= kMaxOptionSeconds;
}

// Returns the exit code so that a check in main can report and leave in one statement.
int BadInput(const std::string& message) {
  std::cerr << "shadowvorn: " << message << "\n";
  return sv::runner::kBadInput;
}

}  // namespace

// Parses the command line, then picks one of three modes: the window or a screenshot, a plain
// scene, or a scripted team. The order matters: --bots may change the team's size and the script
// path, the mode is chosen from those, and the checks after the mode branches concern scripted
// runs alone. In a scripted run the scene must be settled before the names are collected, and the
// names before the script is parsed.
int main(int argc, char** argv) {
  CLI::App cli{"Shadowvorn: a co-op ghost-hunting game"};
  std::string scene;
  double seconds = 10;
  std::string content;
  std::string profile;
  std::string logFile;
  bool headless = false;
  // The difficulty stays text here and is converted after parsing, so an unknown name gets the
  // program's own message.
  std::string scriptPath, relay, difficulty = "Easy";
  // Options bound to its fields show the field's initial value as the default in --help, through
  // capture_default_str.
  sv::runner::RunOptions run;
  std::vector<std::string> omit;
  cli.add_option("--scene", scene, "Scene to start in (a location, with --script)");
  cli.add_option("--seconds", seconds, "Game seconds to run a plain scene")->capture_default_str();
  cli.add_option("--content", content, "Content folder (default: the one the build was made from)");
  cli.add_option("--profile", profile, "Key-value store file of the player profile (default: in memory)");
  cli.add_option("--log-file", logFile, "Also append every log line to this file");
  cli.add_flag("--headless", headless, "Run without a window");
  cli.add_option("--script", scriptPath, "Play a location driven by this script (see the README)");
  cli.add_option("--members", run.members, "Members of the team (1 to 4)")->capture_default_str();
  cli.add_option("--team", run.teamName, "Team name; also seeds the shared random generator")
      ->capture_default_str();
  // 0 is a valid seed, so the code below asks cli.count whether the option was given instead of
  // testing the value.
  uint64_t seed = 0;
  cli.add_option(
      "--seed", seed,
      "Replay a case: the device's generator (in the window the default is the device's entropy, a "
      "new case each launch); with --script, the mission's seed beside the team name (default 0)");
  cli.add_option("--relay", relay, "Play one member against shadowvorn-relay at HOST[:PORT]");
  cli.add_option("--as", run.as, "With --relay: the script's member this process plays")
      ->capture_default_str();
  cli.add_option("--connect-timeout", run.connectTimeout, "Seconds to reach the relay")
      ->capture_default_str();
  cli.add_option("--max-seconds", run.maxSeconds, "Seconds of play before the run gives up")
      ->capture_default_str();
  cli.add_option("--difficulty", difficulty, "The bots' difficulty: Easy, Normal, Hard or Professional")
      ->capture_default_str();
  cli.add_option("--photos", run.photos, "Save each member's photos as JPEG files under this folder");
  cli.add_option("--bots", run.bots, "The last N members are bot hunters instead of the script's")
      ->capture_default_str();
  cli.add_option("--omit", omit, "Leave these remote calls out of the log (repeatable)");
  std::string dropCall;
  cli.add_option("--drop-call", dropCall,
                 "Fault injection: member M loses the K-th call NAME from the others (M:NAME[:K]); the "
                 "agreement summary must name where that member's house went its own way");
  cli.add_option("--hub-delay", run.hub.delay, "In-process hub: seconds added to every delivery");
  cli.add_option("--hub-jitter", run.hub.jitter, "In-process hub: up to this many further seconds");
  cli.add_option("--hub-loss", run.hub.loss, "In-process hub: the chance (0 to 1) that a packet is lost");
#ifdef SV_HAS_CLIENT
  // These options exist only in a build with the client; elsewhere the parser refuses them as
  // unknown, which ends as bad input.
  sv::frontend::Options window;
  cli.add_option("--screenshot", window.screenshot,
                 "Write a PNG of what a window would show (with --scene, --seconds and --size; --scene "
                 "MultiplayerHub: a new team's hub on --relay with the bots of Add bots)");
  cli.add_option("--size", window.size, "Window or screenshot size WxH (default 1280x720)");
  cli.add_flag("--windowed", window.windowed, "Play in a window");
  cli.add_flag("--fullscreen", window.fullscreen, "Play full screen");
#endif
  cli.add_option(
      "--lobby", run.lobby,
      "Start at the start screen and enter a team through the lobby: create, create-private, random "
      "or join:CODE");
  cli.add_option("--missions", run.missions, "With --lobby: missions the team plays, the script once each")
      ->capture_default_str();
  cli.add_option("--start-delay", run.startDelay,
                 "With --lobby: seconds the leader waits once the team has gathered")
      ->capture_default_str();
  cli.add_option("--cache", run.cacheFolder,
                 "Keep built navigation meshes in this folder, so the next run loads them");
  try {
    cli.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // --help prints and ends well; any other problem with the command line is bad input.
    int code = cli.exit(e);
    // cli.exit has already printed the help or the error; the parser's various nonzero codes are
    // folded into one.
    return code == 0 ? 0 : sv::runner::kBadInput;
  }

  if (run.bots < 0 || run.bots > 4) return BadInput("--bots must be 0 to 4");
  // More bots than members enlarges the team: --members 2 --bots 3 gives three members, all of
  // them bots.
  if (run.bots > run.members) run.members = run.bots;
  // "-" marks a run without a script file. It makes scriptPath non-empty, which selects the
  // scripted mode below, and the reading and parsing steps skip it. With --members 4 --bots 2 the
  // path stays empty, because two members would have no lines to play.
  if (scriptPath.empty() && run.bots > 0 && run.bots == run.members) scriptPath = "-";
  auto secondsText = [](double s) {
    std::ostringstream t;
    t << s;
    return t.str();
  };
  // An empty scene passes, since each mode has its own default.
  if (!scene.empty() && !PlainName(scene, sv::net::kMaxPathBytes))
    return BadInput("--scene expects a scene name of plain UTF-8 text, got " + sv::runner::Quoted(scene));
  // Checked in every mode, the window's too: a value only some modes use is still a mistake.
  if (!Seconds(seconds, true))
    return BadInput("--seconds expects a finite number of seconds from 0 to " +
                    secondsText(kMaxOptionSeconds) + ", got " + secondsText(seconds));
#ifdef SV_HAS_CLIENT
  // Any of these three counts as asking for a window, even beside --scene.
  bool windowAsked = window.windowed || window.fullscreen || !window.size.empty();
  // A screenshot wins even with --headless. Otherwise a window opens when no scene is named or a
  // window option is given: --scene X alone goes on to the plain run, while --scene X --windowed
  // opens the window. A script rules out this branch altogether.
  if (scriptPath.empty() && (!window.screenshot.empty() || (!headless && (scene.empty() || windowAsked)))) {
    window.scene = scene;
    window.content = content;
    window.profile = profile;
    // Seconds and seed are passed on only when given, so that the window's own defaults hold
    // otherwise.
    if (cli.count("--seconds")) window.seconds = seconds;
    if (cli.count("--seed")) window.seed = seed;
    // Asking count instead of testing for an empty text makes an empty --relay value reach the
    // parser.
    if (cli.count("--relay") && !sv::game::RelayAddress::Parse(relay, window.relayHost, window.relayPort))
      return BadInput("--relay expects HOST or HOST:PORT, got " + sv::runner::Quoted(relay));
    if (!window.screenshot.empty()) return sv::frontend::TakeScreenshot(window, std::cerr);
    return sv::frontend::PlayInWindow(window, std::cout, std::cerr);
  }
#endif

  if (scriptPath.empty()) {
    std::string host;
    uint16_t port = 0;
    // Only validates: host and port are dropped, and RunScene takes the text itself as the address
    // override.
    if (cli.count("--relay") && !sv::game::RelayAddress::Parse(relay, host, port))
      return BadInput("--relay expects HOST or HOST:PORT, got " + sv::runner::Quoted(relay));
    return RunScene(scene.empty() ? "StartScreen" : scene, seconds, content, profile, logFile, relay,
                    cli.count("--seed") ? std::optional<uint64_t>(seed) : std::nullopt);
  }
  if (!logFile.empty())
    return BadInput("--log-file is not used with --script: every member's log lines are in the event log");

  // Without --scene the default in RunOptions stays, until the script's own location may replace
  // it further down.
  if (!scene.empty()) run.scene = scene;
  run.content = content;
  run.profile = profile;
  run.omitCalls.insert(omit.begin(), omit.end());
  // Must come after --bots has raised the count and before --drop-call and --as, which are checked
  // against it.
  if (run.members < 1 || run.members > 4) {
    std::cerr << "shadowvorn: --members must be 1 to 4\n";
    return sv::runner::kBadInput;
  }
  if (!sv::EnumFromName(difficulty, run.difficulty))
    return BadInput("unknown --difficulty " + sv::runner::Quoted(difficulty) +
                    "; expected Easy, Normal, Hard or Professional");
  if (!PlainName(run.teamName, sv::net::kMaxNameBytes))
    return BadInput("--team expects 1 to " + std::to_string(sv::net::kMaxNameBytes) +
                    " bytes of UTF-8 text without control characters, got " +
                    sv::runner::Quoted(run.teamName));
  for (auto& call : omit)
    if (!PlainName(call, sv::net::kMaxNameBytes))
      return BadInput("--omit expects the name of a remote call, got " + sv::runner::Quoted(call));
  // Splits at the first two colons: "1:Name:2" gives member 1, call Name and the second
  // occurrence, while "1:Name" leaves nth empty and means the first.
  if (!dropCall.empty()) {
    std::istringstream parts(dropCall);
    std::string member, name, nth;
    std::getline(parts, member, ':');
    std::getline(parts, name, ':');
    std::getline(parts, nth);
    try {
      run.dropMember = std::stoi(member);
      run.dropNth = nth.empty() ? 1 : std::stoi(nth);
    } catch (const std::exception&) {
      // stoi throws on text without a number and on overflow; -1 then fails the range check below,
      // so these cases share its message.
      run.dropMember = -1;
    }
    run.dropCall = name;
    if (run.dropMember < 0 || run.dropMember >= run.members || run.dropNth < 1 ||
        !PlainName(name, sv::net::kMaxNameBytes))
      return BadInput("--drop-call expects MEMBER:NAME[:K], got " + sv::runner::Quoted(dropCall));
  }
  // The finite test is needed because NaN compares false with both bounds and would pass them.
  for (double* v : {&run.hub.delay, &run.hub.jitter})
    if (!std::isfinite(*v) || *v < 0 || *v > 10)
      return BadInput("--hub-delay and --hub-jitter expect 0 to 10 seconds");
  if (!std::isfinite(run.hub.loss) || run.hub.loss < 0 || run.hub.loss > 0.5)
    return BadInput("--hub-loss expects a chance from 0 to 0.5");
  if (!Seconds(run.maxSeconds, false))
    return BadInput("--max-seconds expects a finite number of seconds above 0 and at most " +
                    secondsText(kMaxOptionSeconds) + ", got " + secondsText(run.maxSeconds));
  if (!Seconds(run.connectTimeout, false))
    return BadInput("--connect-timeout expects a finite number of seconds above 0 and at most " +
                    secondsText(kMaxOptionSeconds) + ", got " + secondsText(run.connectTimeout));
  // Given but empty is a mistake, not a request for the in-process hub.
  if (cli.count("--relay") && !sv::game::RelayAddress::Parse(relay, run.relayHost, run.relayPort))
    return BadInput("--relay expects HOST or HOST:PORT, got " + sv::runner::Quoted(relay));
  if (cli.count("--seed")) {
    if (!run.lobby.empty())
      return BadInput(
          "--seed is not used with --lobby: the leader draws each mission's seed, as the game does");
    // The scripted seed has 32 bits. Without this check the cast below would wrap, and 4294967296
    // would quietly play as seed 0.
    if (seed > UINT32_MAX)
      return BadInput("--seed expects 0 to 4294967295 with --script, got " + std::to_string(seed));
    run.seed = static_cast<uint32_t>(seed);
  }
  // --as is checked only with a relay. The highest valid index is one less than the team's size,
  // so a team of 4 takes 0 to 3.
  if (!relay.empty() && (run.as < 0 || run.as >= run.members)) {
    std::cerr << "shadowvorn: --as must name a member of the team (0 to " << run.members - 1 << ")\n";
    return sv::runner::kBadInput;
  }

  // A team of bots alone needs no script.
  std::ifstream in(scriptPath == "-" ? std::string() : scriptPath);
  // For "-" the stream was opened on an empty path and has failed, so the marker is tested before
  // the stream.
  if (scriptPath != "-" && !in) {
    std::cerr << "shadowvorn: cannot read the script " << sv::runner::Quoted(scriptPath, 200) << "\n";
    return sv::runner::kBadInput;
  }
  std::stringstream text;
  // An empty script file sets the fail state of text here, but only text.str() is read afterwards,
  // and that still returns an empty string.
  if (scriptPath != "-") text << in.rdbuf();
  // A script may name its own location; --scene still wins.
  if (scene.empty())
    if (std::string own = sv::runner::ScriptLocation(text.str()); !own.empty()) {
      // The name comes from the script file, so it gets the same check as --scene before it
      // becomes part of a file path.
      if (!PlainName(own, sv::net::kMaxPathBytes))
        return BadInput("the script's location expects a scene name of plain UTF-8 text, got " +
                        sv::runner::Quoted(own));
      run.scene = own;
    }
  // Collected from the final run.scene, because the objects and buttons a script may name depend
  // on the location. This runs for a team of bots too, so a scene that is not a location is
  // refused before play.
  sv::runner::ScriptNames names;
  std::string namesError;
  if (!sv::runner::CollectScriptNames(content, run.scene, names, namesError)) {
    std::cerr << "shadowvorn: " << namesError << "\n";
    return sv::runner::kBadInput;
  }
  sv::runner::Script script;
  sv::runner::ScriptError error;
  // For "-" the script stays empty, with no actions. Otherwise the whole text is parsed against
  // the names and the team's size, and the first error ends the program before a runner exists.
  if (scriptPath != "-" && !sv::runner::ParseScript(text.str(), names, run.members, script, error)) {
    std::cerr << "shadowvorn: " << scriptPath << ": " << error.ToString() << "\n";
    return sv::runner::kBadInput;
  }
#ifdef SV_HAS_CLIENT
  // Given run before the runner is built from it.
  sv::frontend::EnablePictures(run);
#endif
  sv::runner::Runner runner(run, std::cout, std::cerr);
  // The runner's result becomes the exit code of the process.
  return runner.Run(script);
}
