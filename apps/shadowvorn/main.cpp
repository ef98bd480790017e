// The game executable. Without a display it runs headless, in one of two ways:
//   shadowvorn --scene NAME [--seconds S]   loads a scene, steps it on the fixed clock and prints the log
//   shadowvorn --headless --script FILE     plays a location for a team driven by a script, printing the
//                                           event log (one JSON object per line; see the README)
#include <CLI/CLI.hpp>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "Runner.h"
#include "Script.h"
#include "engine/App.h"
#include "game/Registration.h"
#include "net/Registration.h"
#include "net/core/Types.h"

namespace {

int RunScene(const std::string& scene, double seconds, const std::string& content,
             const std::string& profile) {
  sv::AppConfig cfg;
  cfg.name = "shadowvorn";
  cfg.logToStderr = false;
  if (!content.empty()) cfg.contentRoot = content;
  if (!profile.empty()) cfg.storePath = profile;
  sv::App app(cfg);
  app.log().AddSink([](const sv::LogEntry& e) {
    if (e.level == sv::LogLevel::Info)
      std::printf("%s\n", e.text.c_str());
    else
      std::printf("%s: %s\n", sv::ToString(e.level), e.text.c_str());
    std::fflush(stdout);
  });
  sv::net::RegisterNetComponents(app.registry());
  sv::game::RegisterGame(app);
  if (!app.LoadScene(scene)) return 1;
  app.log().Info("Loaded scene \"" + scene + "\"; running " + std::to_string(seconds) + " s headless");
  app.RunFor(seconds);
  app.log().Info("Stopped after " + std::to_string(app.time().frameCount) + " frames");
  return 0;
}

// "127.0.0.1:47500" or "127.0.0.1" (the default port).
bool ParseRelay(const std::string& text, std::string& host, uint16_t& port) {
  auto colon = text.rfind(':');
  host = text.substr(0, colon);
  port = sv::net::kDefaultPort;
  if (colon == std::string::npos) return !host.empty();
  try {
    int p = std::stoi(text.substr(colon + 1));
    if (p <= 0 || p > 65535) return false;
    port = static_cast<uint16_t>(p);
  } catch (...) {
    return false;
  }
  return !host.empty();
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App cli{"Shadowvorn: a co-op ghost-hunting game"};
  std::string scene;
  double seconds = 10;
  std::string content;
  std::string profile;
  bool headless = true;
  std::string scriptPath, relay, difficulty = "Easy";
  sv::runner::RunOptions run;
  std::vector<std::string> omit;
  cli.add_option("--scene", scene, "Scene to start in (a location, with --script)");
  cli.add_option("--seconds", seconds, "Game seconds to run a plain scene")->capture_default_str();
  cli.add_option("--content", content, "Content folder (default: the one the build was made from)");
  cli.add_option("--profile", profile, "Key-value store file of the player profile (default: in memory)");
  cli.add_flag("--headless", headless, "Run without a window (the only mode of this build)");
  cli.add_option("--script", scriptPath, "Play a location driven by this script (see the README)");
  cli.add_option("--members", run.members, "Members of the team (1 to 4)")->capture_default_str();
  cli.add_option("--team", run.teamName, "Team name; also seeds the shared random generator")
      ->capture_default_str();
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
  cli.add_option("--omit", omit, "Leave these remote calls out of the log (repeatable)");
  cli.add_option("--cache", run.cacheFolder,
                 "Keep built navigation meshes in this folder, so the next run loads them");
  CLI11_PARSE(cli, argc, argv);

  if (scriptPath.empty()) return RunScene(scene.empty() ? "StartScreen" : scene, seconds, content, profile);

  if (!scene.empty()) run.scene = scene;
  run.content = content;
  run.omitCalls.insert(omit.begin(), omit.end());
  if (run.members < 1 || run.members > 4) {
    std::cerr << "shadowvorn: --members must be 1 to 4\n";
    return sv::runner::kBadInput;
  }
  if (!sv::EnumFromName(difficulty, run.difficulty)) {
    std::cerr << "shadowvorn: unknown --difficulty \"" << difficulty << "\"\n";
    return sv::runner::kBadInput;
  }
  if (!relay.empty() && !ParseRelay(relay, run.relayHost, run.relayPort)) {
    std::cerr << "shadowvorn: --relay expects HOST or HOST:PORT, got \"" << relay << "\"\n";
    return sv::runner::kBadInput;
  }
  if (!relay.empty() && (run.as < 0 || run.as >= run.members)) {
    std::cerr << "shadowvorn: --as must name a member of the team (0 to " << run.members - 1 << ")\n";
    return sv::runner::kBadInput;
  }

  std::ifstream in(scriptPath);
  if (!in) {
    std::cerr << "shadowvorn: cannot read the script " << scriptPath << "\n";
    return sv::runner::kBadInput;
  }
  std::stringstream text;
  text << in.rdbuf();
  sv::runner::ScriptNames names;
  std::string namesError;
  if (!sv::runner::CollectScriptNames(content, run.scene, names, namesError)) {
    std::cerr << "shadowvorn: " << namesError << "\n";
    return sv::runner::kBadInput;
  }
  sv::runner::Script script;
  sv::runner::ScriptError error;
  if (!sv::runner::ParseScript(text.str(), names, run.members, script, error)) {
    std::cerr << "shadowvorn: " << scriptPath << ": " << error.ToString() << "\n";
    return sv::runner::kBadInput;
  }
  sv::runner::Runner runner(run, std::cout, std::cerr);
  return runner.Run(script);
}
