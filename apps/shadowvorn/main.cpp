// The game executable. Without a display it runs headless: it loads a scene, steps it on the fixed clock
// and prints what the game logged.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <filesystem>

#include "engine/App.h"
#include "game/Registration.h"
#include "game/composition/GameIniter.h"

int main(int argc, char** argv) {
  CLI::App cli{"Shadowvorn: a co-op ghost-hunting game"};
  std::string scene = "StartScreen";
  double seconds = 10;
  std::string content;
  std::string profile;
  bool headless = true;
  cli.add_option("--scene", scene, "Scene to start in")->capture_default_str();
  cli.add_option("--seconds", seconds, "Game seconds to run headless")->capture_default_str();
  cli.add_option("--content", content, "Content folder (default: the one the build was made from)");
  cli.add_option("--profile", profile, "Key-value store file of the player profile (default: in memory)");
  cli.add_flag("--headless", headless, "Run without a window (the only mode of this build)");
  CLI11_PARSE(cli, argc, argv);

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
  sv::game::RegisterGame(app);
  // The start-up hook runs before any scene, as on a device; another scene asked for replaces the start
  // screen it loads.
  sv::game::GameIniter::InitGame(app);
  if (scene != "StartScreen" && !app.LoadScene(scene)) return 1;
  app.log().Info("Loaded scene \"" + scene + "\"; running " + std::to_string(seconds) + " s headless");
  app.RunFor(seconds);
  app.log().Info("Stopped after " + std::to_string(app.time().frameCount) + " frames");
  return 0;
}
