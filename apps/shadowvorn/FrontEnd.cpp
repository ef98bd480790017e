/*
 * Starts the game in one of three ways: in a window, as one picture drawn off-screen, or as the
 * example mission told in text. Window and picture share a path: the size is checked, an App is
 * built and its profile checked, components are registered, the relay address is overridden and
 * drawing is set up before a scene is entered. The text path builds no App here: it hands a parsed
 * script to the runner, whose JSON event log passes through a stream buffer that rewrites it as
 * sentences. A window that cannot open falls back to that path. Failures found here become one
 * error line and an exit code.
 */
#include "FrontEnd.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <streambuf>
#include <thread>

#include "Runner.h"
#include "Script.h"
#include "client/GameWindow.h"
#include "client/LeakSuppressions.h"
#include "client/OffscreenRendering.h"
#include "client/Session.h"
#include "client/WindowPictures.h"
#include "engine/App.h"
#include "engine/Random.h"
#include "engine/image/Texture.h"
#include "game/Registration.h"
#include "game/ads/AdManager.h"
#include "game/composition/StartScreenIniter.h"
#include "game/lobby/RelayAddress.h"
#include "net/NetworkClient.h"
#include "net/Registration.h"
#include "play/BotCrew.h"
#include "play/LobbyControls.h"

SV_CLIENT_LEAK_SUPPRESSIONS

namespace sv::frontend {

namespace {

constexpr int kLayoutHeight = 1080;  // the UI is laid out for screens this high

// Options left empty keep AppConfig's own defaults. Only the aspect ratio of width and height
// counts, since the height is fixed: 1280 x 720 gives 1920 x 1080, and 1024 x 768 gives 1440 x
// 1080. The height must not be zero; ParseSize refuses anything under 16.
AppConfig DeviceConfig(const Options& o, int width, int height) {
  AppConfig cfg;
  cfg.name = "shadowvorn";
  if (!o.content.empty()) cfg.contentRoot = o.content;
  if (!o.profile.empty()) cfg.storePath = o.profile;
  cfg.screenHeight = kLayoutHeight;
  // The cast keeps the division fractional and lround takes the nearest pixel: 1366 x 768 comes to
  // 1920.94, so 1921, where integer arithmetic would cut it to 1920.
  cfg.screenWidth = static_cast<int>(std::lround(static_cast<double>(kLayoutHeight) * width / height));
  if (o.seed) cfg.seed = *o.seed;
  return cfg;
}

// Both ways in that build an App call this after the profile check and before a scene is entered.
void Register(App& app) {
  net::RegisterNetComponents(app.registry());
  game::RegisterGame(app);
}

// The bots a leader adds in the hub run in this process, with the game's content; `pictures` lets each
// draw its photos.
play::CrewOptions Crew(const Options& o, std::function<void(App&)> pictures) {
  // Only the content folder is handed on from the options; the player's profile and seed stay with
  // the player's own device.
  play::CrewOptions crew;
  crew.device.content = o.content;
  crew.device.prepareApp = std::move(pictures);
  return crew;
}

// Port 47500 gives "HOST:47500", while port 0 leaves the bare host. A port given without a host
// changes nothing.
void OverrideRelay(App& app, const Options& o) {
  // The lobby connects there instead of to the stored address, for this run only.
  if (!o.relayHost.empty())
    app.Service<game::RelayAddressOverride>().address =
        o.relayHost + (o.relayPort ? ":" + std::to_string(o.relayPort) : std::string());
}

// Turns the runner's event log, one JSON object per line, into a few lines a person reads.
class Account : public std::streambuf {
 public:
  // Keeps a reference to the stream, which must outlive this object. No buffer is set up, so each
  // character written arrives through overflow.
  explicit Account(std::ostream& out) : out_(out) {}

 protected:
  // Collects characters until a newline completes one JSON object, then tells it. Text after the
  // last newline stays in line_ untold. Returning anything but EOF reports success, hence the 0
  // when asked to write EOF itself.
  int overflow(int c) override {
    if (c == EOF) return 0;
    if (c == '\n') {
      Tell(line_);
      line_.clear();
    } else {
      line_ += static_cast<char>(c);
    }
    return c;
  }

 private:
  // The log counts members from 0 and the story from 1, so member 0 is "hunter 1".
  static std::string Who(const nlohmann::json& e) {
    return e.contains("member") ? "hunter " + std::to_string(e["member"].get<int>() + 1) : "the team";
  }
  // Formats in a stream of its own so that the precision and fixed flags do not stick to out_. A
  // time of 12.34 comes out as "  12.3 s  " before the text.
  void Say(const nlohmann::json& e, const std::string& text) {
    std::ostringstream t;
    t << std::fixed << std::setprecision(1) << std::setw(6) << e.value("t", 0.0) << " s  " << text;
    out_ << t.str() << "\n";
  }
  // Parsing runs without exceptions, so a line that is not a JSON object is skipped, as is an
  // event that no branch below names.
  void Tell(const std::string& line) {
    auto e = nlohmann::json::parse(line, nullptr, false);
    if (e.is_discarded() || !e.is_object()) return;
    std::string ev = e.value("event", "");
    if (ev == "run_started") {
      Say(e, std::to_string(e.value("members", 1)) + " hunters drive to " +
                 e.value("scene", std::string("the house")) + " (team " + e.value("team", std::string("?")) +
                 ")");
    } else if (ev == "play_started" && !started_) {
      // Later play_started events then match no branch, so the opening is told once for the team.
      started_ = true;
      Say(e, "the truck's doors open: the hunt for the ghost begins");
    } else if (ev == "action") {
      std::string what = e.value("action", "");
      std::string target =
          e.contains("target") && e["target"].is_string() ? e["target"].get<std::string>() : "";
      if (what == "walk" && target.empty() && e.contains("point") && e["point"].is_array() &&
          e["point"].size() == 3) {
        // Shows the first and third coordinates and leaves out the middle one: a point of [3.14,
        // 0, -1.5] reads "walks to (3.1, -1.5)".
        std::ostringstream p;
        p << std::fixed << std::setprecision(1) << "walks to (" << e["point"][0].get<double>() << ", "
          << e["point"][2].get<double>() << ")";
        what = p.str();
      } else if (what == "walk") {
        what = target.empty() ? "walks on" : "walks to " + target;
      } else if (what == "open_door") {
        what = "opens a door on the way";
      } else if (what == "say") {
        what = "says \"" + target + "\" to the ghost";
      } else if (what == "look") {
        what = "looks at " + target;
      } else if (what == "key") {
        what = "presses " + target;
      } else if (what == "press") {
        what = "taps " + target;
      } else if (what == "wait") {
        what = "waits";
      } else {
        // Leaves before last_ is touched, so an action without a wording does not break up a run
        // of repeats: a walk, such an action and the same walk again are told as one walk.
        return;
      }
      if (what == last_[Who(e)]) return;  // repeated calls to the ghost are told once
      last_[Who(e)] = what;
      Say(e, Who(e) + " " + what);
    } else if (ev == "ghost_state") {
      // A missing state reads as the empty text lastState_ starts with, so it is not told. A
      // change of fear alone is not told either, since only the state is compared.
      std::string s = e.value("state", "");
      if (s == lastState_) return;
      lastState_ = s;
      std::string fear = e.contains("fear") ? " (fear " + e["fear"].dump() + ")" : "";
      Say(e, "the ghost is " +
                 (s == "Hunt"      ? std::string("HUNTING")
                  : s == "PreHunt" ? "about to hunt"
                                   : s) +
                 fear);
    } else if (ev == "death") {
      // A death is told only from an event marked local; without that mark it is passed over.
      if (e.value("local", false)) Say(e, Who(e) + " is killed by the ghost");
    } else if (ev == "summary") {
      std::string held = e.contains("holding") && e["holding"].is_string()
                             ? ", holding " + e["holding"].get<std::string>()
                             : "";
      Say(e, Who(e) + " (" + e.value("nickName", std::string("?")) + ") ends " +
                 (e.value("dead", false) ? "dead" : "alive") + held +
                 (e.value("huntSeen", false) ? ", having lived through a hunt" : ""));
    } else if (ev == "run_finished") {
      std::ostringstream t;
      t << std::fixed << std::setprecision(0) << e.value("playSeconds", 0.0);
      Say(e, "the mission is over after " + t.str() + " s of play");
    } else if (ev == "error") {
      Say(e, "the run stopped: " + e.value("message", std::string("?")));
    }
  }

  // Not owned. line_ below holds the characters since the last newline.
  std::ostream& out_;
  std::string line_;
  bool started_ = false;
  std::string lastState_;
  // The last action told, by the name Who gives. Kept per hunter, so two hunters doing the same
  // thing are both told.
  std::map<std::string, std::string> last_;
};

}  // namespace

// Writes width and height only on success, so callers can fill in defaults first. An empty side or
// a number too big for int makes stoi throw, which ends in false as well.
bool ParseSize(const std::string& text, int& width, int& height) {
  auto x = text.find_first_of("xX");
  if (x == std::string::npos) return false;
  try {
    size_t used = 0;
    int w = std::stoi(text.substr(0, x), &used);
    // stoi stops quietly at the first character it cannot use, so the count it read must cover the
    // whole side. "12a0x720" reads 2 characters of 4 and is refused; "1280x720x2" fails below,
    // with 3 of 5.
    if (used != x) return false;
    std::string rest = text.substr(x + 1);
    int h = std::stoi(rest, &used);
    if (used != rest.size()) return false;
    if (w < 16 || h < 16 || w > 8192 || h > 8192) return false;
    width = w;
    height = h;
    return true;
  } catch (...) {
    return false;
  }
}

namespace {

// A file that cannot be opened leaves the stream failed, and the write then fails too, so one test
// covers both.
bool WritePng(const Texture& picture, const std::string& file, std::string& error) {
  auto png = picture.EncodeToPNG();
  std::ofstream f(file, std::ios::binary);
  if (!f.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()))) {
    error = "cannot write " + file;
    return false;
  }
  return true;
}

}  // namespace

// Only sets hooks; drawing is tried when they are called. A machine without OpenGL 3.3 therefore
// gets an error from the screenshot hook, not from this call.
void EnablePictures(runner::RunOptions& run) {
  run.prepareApp = [](App& app) { client::InstallOffscreenRendering(app); };
  run.takeScreenshot = [](App& app, const std::string& file, std::string& error) {
    Texture shot(1280, 720);
    if (!client::TakeScreenshot(app, shot)) {
      error = "no OpenGL 3.3 to draw the screenshot with";
      return false;
    }
    return WritePng(shot, file, error);
  };
}

int TellExampleMission(const std::string& content, std::ostream& out, std::ostream& err) {
  runner::RunOptions run;
  run.members = 2;
  run.content = content;
  run.omitCalls = {"SyncSetGhostVisibility"};
  std::ifstream in(SV_EXAMPLES_DIR "/two-hunters.txt");
  if (!in) {
    err << "shadowvorn: the example mission " SV_EXAMPLES_DIR "/two-hunters.txt is missing\n";
    return runner::kBadInput;
  }
  std::stringstream text;
  text << in.rdbuf();
  runner::ScriptNames names;
  std::string error;
  // The names come from the scene the run will use, left at its default here. They must be
  // collected before parsing, because ParseScript reads the script against them.
  if (!runner::CollectScriptNames(content, run.scene, names, error)) {
    err << "shadowvorn: " << error << "\n";
    return runner::kBadInput;
  }
  runner::Script script;
  runner::ScriptError scriptError;
  if (!runner::ParseScript(text.str(), names, run.members, script, scriptError)) {
    err << "shadowvorn: two-hunters.txt: " << scriptError.ToString() << "\n";
    return runner::kBadInput;
  }
  // The events flow from the runner into story, through account and on to out. Each object refers
  // to the ones declared above it, so this order also keeps them alive long enough when they are
  // destroyed in reverse.
  Account account(out);
  std::ostream story(&account);
  std::ostringstream quiet;  // the runner's own error lines also reach the story as "error" events
  runner::Runner r(run, story, quiet);
  int code = r.Run(script);
  story.flush();
  return code;
}

namespace {

// Steps on the wall's clock: the relay's time-outs are real, and so are the bots' joins.
bool PacedUntil(App& app, const std::function<bool()>& done, double seconds) {
  // After each step it sleeps until the wall clock has caught up with the app's own time: 0.05 s
  // into the wait, that is start plus 50000 microseconds. A step that ran late finds that moment
  // past and does not sleep, so delays are made up. The limit is measured in app time, and a
  // condition already true returns without a step.
  auto start = std::chrono::steady_clock::now();
  double begin = app.time().realtimeSinceStartup;
  while (!done()) {
    if (app.time().realtimeSinceStartup - begin > seconds) return false;
    app.Step();
    std::this_thread::sleep_until(start + std::chrono::microseconds(static_cast<int64_t>(
                                              (app.time().realtimeSinceStartup - begin) * 1e6)));
  }
  return true;
}

// False when no object has that name, so a caller can report the missing button at once.
bool TapNamed(App& app, const char* name) {
  GameObject* o = app.FindObject(name);
  return o && client::Tap(app, o->GetComponent<Button>());
}

// From the start screen into a new team's hub as a player gets there ("Multiplayer", "Create team"), and
// the hub's "Add bots": the team hub with the bots standing in it.
bool GoToHubWithBots(App& app, play::BotCrew& crew, std::string& error) {
  // Each stage waits for the screen the next tap needs, and each failure leaves its own message in
  // error. The crew must already follow the app's frames, or the bots would not move on while this
  // waits.
  if (!client::GoToScene(app, "StartScreen", error)) return false;
  auto* start = app.FindObjectOfType<game::StartScreenIniter>();
  if (!start || !client::Tap(app, start->multiplayerPlayButton.Get())) {
    error = "the start screen has no Multiplayer button to tap";
    return false;
  }
  if (!PacedUntil(
          app, [&] { return play::InTeamsWindow(app); }, 30)) {
    error = "no connection to the relay at " + game::RelayAddress::Current(app);
    return false;
  }
  // The short circuit matters: without a button to tap, the 20 second wait is skipped.
  if (!TapNamed(app, "CreateTeamButton") || !PacedUntil(
                                                app, [&] { return play::InTeamHub(app); }, 20)) {
    error = "the team could not be created";
    return false;
  }
  if (!PacedUntil(
          app, [&] { return app.FindObject("AddBotsButton") != nullptr; }, 5) ||
      !TapNamed(app, "AddBotsButton")) {
    error = "the hub shows no Add bots button";
    return false;
  }
  // Before any bot is added, arriving() can already be 0, so size() must be checked too. The
  // avatar count then waits until at least four figures stand in the hub, not merely until the
  // joins are over.
  if (!PacedUntil(
          app, [&] { return crew.size() > 0 && crew.arriving() == 0 && play::HubAvatars(app) >= 4; }, 60)) {
    error = "the bots did not join the team (" + std::to_string(play::HubAvatars(app)) + " in the hub)";
    return false;
  }
  return true;
}

}  // namespace

// Returns 5 when nothing can be drawn, kNoConnection when the hub with its bots is not reached,
// and kBadInput for a bad size, profile, scene or output file.
int TakeScreenshot(const Options& o, std::ostream& err) {
  int w = 1280, h = 720;
  if (!o.size.empty() && !ParseSize(o.size, w, h)) {
    err << "shadowvorn: --size expects WxH (for example 1280x720), got \"" << o.size << "\"\n";
    return runner::kBadInput;
  }
  AppConfig cfg = DeviceConfig(o, w, h);
  App app(cfg);
  if (std::string line; !runner::ProfileOpened(app, cfg.storePath, line)) {
    err << "shadowvorn: " << line << "\n";
    return runner::kBadInput;
  }
  Register(app);
  OverrideRelay(app, o);
  // Asked before a scene is loaded, so a machine that cannot draw fails without first playing
  // through o.seconds.
  if (!client::OffscreenRenderingAvailable()) {
    err << "shadowvorn: no OpenGL 3.3 to draw the screenshot with\n";
    return 5;
  }
  client::InstallOffscreenRendering(app);
  // Declared after app, and so destroyed before it, because the crew refers to it.
  play::BotCrew crew(app, Crew(o, [](App& bot) { client::InstallOffscreenRendering(bot); }));
  crew.FollowFrames();
  std::string error;
  if (o.scene == "MultiplayerHub") {
    if (!GoToHubWithBots(app, crew, error)) {
      err << "shadowvorn: " << error << "\n";
      return runner::kNoConnection;
    }
    // A condition that is never true turns this into a plain wait of o.seconds on the wall's
    // clock, which the relay and the bots need. The false it returns is expected and ignored.
    PacedUntil(
        app, [] { return false; }, o.seconds);
  } else {
    if (!client::GoToScene(app, o.scene.empty() ? "StartScreen" : o.scene, error)) {
      err << "shadowvorn: " << error << "\n";
      return runner::kBadInput;
    }
    app.RunFor(o.seconds);
  }
  // The picture has the size asked for, while the UI was laid out 1080 high in the same
  // proportions.
  Texture shot(w, h);
  if (!client::TakeScreenshot(app, shot)) {
    err << "shadowvorn: the screenshot could not be drawn\n";
    return 5;
  }
  if (!WritePng(shot, o.screenshot, error)) {
    err << "shadowvorn: " << error << "\n";
    return runner::kBadInput;
  }
  return 0;
}

int PlayInWindow(const Options& o, std::ostream& out, std::ostream& err) {
  client::WindowOptions wo;
  wo.fullscreen = o.fullscreen;
  wo.windowed = o.windowed;
  if (!o.size.empty() && !ParseSize(o.size, wo.width, wo.height)) {
    err << "shadowvorn: --size expects WxH (for example 1280x720), got \"" << o.size << "\"\n";
    return runner::kBadInput;
  }
  // The device starts as 1920 x 1080 whatever --size says; that size goes to the window through
  // wo.
  AppConfig cfg = DeviceConfig(o, 16, 9);
  cfg.logToStderr = true;
  // A person's launch plays a new case; only a seed asked for replays one.
  if (!o.seed) cfg.seed = EntropySeed();
  if (o.profile.empty()) {
    // A person's game keeps its player, settings and window size between runs.
    const char* home = std::getenv("HOME");
    // Without HOME the folder is made under the current directory. If it cannot be created,
    // storePath keeps its default and the game starts all the same.
    std::filesystem::path dir = std::filesystem::path(home ? home : ".") / ".local/share/shadowvorn";
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (!ec) cfg.storePath = dir / "profile.db";
  }
  App app(cfg);
  // Before the window, so that a game without a display refuses it too.
  if (std::string line; !runner::ProfileOpened(app, cfg.storePath, line)) {
    err << "shadowvorn: " << line << "\n";
    return runner::kBadInput;
  }
  Register(app);
  client::PreparePlayersDevice(app);
  OverrideRelay(app, o);
  // A person watches the adverts: they stay on screen until closed, and a reward waits for its countdown.
  app.Service<game::AdSdkService>().settings.autoViewer = false;
  // The crew's picture hook below captures this window by reference, so the window must be
  // declared first and outlive the crew.
  client::GameWindow window(app);
  // The bots the player adds in the team hub play beside the window's device, a step of theirs after each
  // of its frames; they leave with the player.
  // Their photos are drawn with the window's context (they are made once it is open).
  play::BotCrew crew(app, Crew(o, [&window](App& bot) { client::InstallWindowPictures(bot, window); }));
  crew.FollowFrames();
  std::string error;
  if (!window.Open(wo, error)) {
    err << "shadowvorn: " << error
        << "; playing the example mission headless instead (--headless plays without a window; "
           "xvfb-run -a scripts/run.sh gives a virtual display)\n";
    // Only the content folder carries over; the scene, seed and profile asked for play no part in
    // the example mission.
    return TellExampleMission(o.content, out, err);
  }
  // Naming "StartScreen" is the same as naming nothing: both go through StartGame.
  if (!o.scene.empty() && o.scene != "StartScreen") {
    if (!client::GoToScene(app, o.scene, error)) {
      err << "shadowvorn: " << error << "\n";
      return runner::kBadInput;
    }
  } else {
    client::StartGame(app);
  }
  return window.Run();
}

}  // namespace sv::frontend
