// The game executable run as a person or a script runs it: a screenshot from the command line, the
// runner's "screenshot" action, and what happens without a display.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include "ShotCheck.h"
#include "engine/image/Texture.h"
#include "support/ChildProcess.h"
#include "support/RelayProcess.h"
#include "support/TempContent.h"

namespace sv::client {
namespace {

using namespace sv::client::test;

std::string Slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs the game with arguments (already quoted) and no display; returns the exit code.
int RunGame(const std::string& args, const std::filesystem::path& out, const std::filesystem::path& err) {
  std::string cmd = "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER '" SV_SHADOWVORN_BIN "' " + args +
                    " >'" + out.string() + "' 2>'" + err.string() + "'";
  int status = std::system(cmd.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

Texture ReadPng(const std::filesystem::path& p) {
  std::string bytes = Slurp(p);
  Texture t;
  std::string error;
  EXPECT_TRUE(t.LoadImage({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, &error)) << error;
  return t;
}

TEST(CommandTest, ScreenshotsAreDrawnWithoutADisplay) {
  sv::test::TempContent tmp;
  auto png = tmp.dir() / "menu.png";
  ASSERT_EQ(RunGame("--screenshot '" + png.string() + "' --scene CharacterMenu --size 640x360",
                    tmp.dir() / "o", tmp.dir() / "e"),
            0)
      << Slurp(tmp.dir() / "e");
  Texture t = ReadPng(png);
  ASSERT_EQ(t.width(), 640);
  ASSERT_EQ(t.height(), 360);
  EXPECT_GT(InkPixels(t, {0, 0, 640, 60}), 100) << "the menu's title is drawn";

  EXPECT_EQ(RunGame("--screenshot '" + png.string() + "' --size 640by360", tmp.dir() / "o", tmp.dir() / "e"),
            1);
  EXPECT_NE(Slurp(tmp.dir() / "e").find("--size expects WxH"), std::string::npos);
}

// The desktop game's hub after the leader's "Add bots": the device steps its bots after each of its own
// frames, they join over the relay, and the picture shows four avatars, each under a name. (Without the
// bots in the hub the run ends with an error instead.)
TEST(CommandTest, TheHubScreenshotShowsTheBotsTheLeaderAdded) {
  // Nobody's link is cut: a silent peer is dropped after 5 s, not 1, so that a bot stalled on a loaded
  // machine still joins.
  sv::test::RelayProcess relay(SV_RELAY_BIN, 5000);
  ASSERT_GT(relay.port, 0) << relay.process->Unread();
  sv::test::TempContent tmp;
  auto png = tmp.dir() / "hub.png";
  ASSERT_EQ(RunGame("--screenshot '" + png.string() + "' --scene MultiplayerHub --relay " + relay.address(),
                    tmp.dir() / "o", tmp.dir() / "e"),
            0)
      << Slurp(tmp.dir() / "e");
  Texture t = ReadPng(png);
  ASSERT_EQ(t.width(), 1280);
  // The four spots' name labels, from the left: the leader's, then its three bots'.
  for (int spot = 0; spot < 4; ++spot) {
    int centre = 330 + spot * 206;
    EXPECT_GT(InkPixels(t, {centre - 60, 190, centre + 60, 245}), 150) << "no name above spot " << spot;
  }
}

TEST(CommandTest, AScriptTakesScreenshotsOfAMembersView) {
  sv::test::TempContent tmp;
  auto shot = tmp.dir() / "truck.png";
  auto script = tmp.Write("shots.txt",
                          "0 0 screenshot " + shot.string() + "\n0.5 0 screenshot /no/such/folder/x.png\n");
  ASSERT_EQ(RunGame("--headless --script '" + script.string() + "'", tmp.dir() / "o", tmp.dir() / "e"), 0)
      << Slurp(tmp.dir() / "e");
  std::string log = Slurp(tmp.dir() / "o");
  EXPECT_NE(log.find("\"event\":\"screenshot\""), std::string::npos);
  EXPECT_NE(log.find("cannot write /no/such/folder/x.png"), std::string::npos)
      << "a failed picture is an action_failed";
  Texture t = ReadPng(shot);
  ASSERT_EQ(t.width(), 1280);
  EXPECT_GT(MeanLuma(t, {0, 0, 1280, 720}), 10) << "the member's view inside the truck is drawn";
}

TEST(CommandTest, WithoutADisplayTheGameSaysSoOnceAndTellsTheExampleMission) {
  sv::test::TempContent tmp;
  ASSERT_EQ(RunGame("--profile '" + (tmp.dir() / "p.db").string() + "'", tmp.dir() / "o", tmp.dir() / "e"),
            0);
  std::string err = Slurp(tmp.dir() / "e"), out = Slurp(tmp.dir() / "o");
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_NE(err.find("no display"), std::string::npos);
  EXPECT_NE(err.find("--headless"), std::string::npos);
  EXPECT_NE(err.find("xvfb-run"), std::string::npos);
  EXPECT_NE(out.find("the ghost is HUNTING"), std::string::npos) << out;
  EXPECT_NE(out.find("the mission is over"), std::string::npos);
  EXPECT_EQ(out.find("{\""), std::string::npos) << "a person reads lines, not the JSON event log";
}

// What a launch of the window really does, under SDL's off-screen driver: the game drives to the house
// through single play and says which mission it plays. Two launches play different cases (the device's
// generator comes from its entropy); two launches with the same --seed play the same one.
TEST(CommandTest, EachLaunchOfTheWindowPlaysANewCaseAndASeedReplaysOne) {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  auto launch = [](const std::vector<std::string>& extra) {
    sv::test::TempContent tmp;
    std::vector<std::string> args = {
        "--profile", (tmp.dir() / "p.db").string(), "--scene", "ShadowVORN", "--size", "320x180"};
    args.insert(args.end(), extra.begin(), extra.end());
    sv::test::ChildProcess game(SV_SHADOWVORN_BIN, args, {.errors = true});
    const std::string mark = "The mission of team ";
    std::string line;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (line.empty() && game.running() && std::chrono::steady_clock::now() < end) {
      game.Pump();
      game.Poll();
      if (size_t at = game.errors().find(mark); at != std::string::npos)
        line = game.errors().substr(at, game.errors().find('\n', at) - at);
      else
        ::usleep(20000);
    }
    EXPECT_FALSE(line.empty()) << "no mission began:\n" << game.errors();
    game.Signal(SIGTERM);
    EXPECT_GE(game.WaitExit(30), 0);
    return line;
  };
  const std::string first = launch({}), second = launch({});
  EXPECT_NE(first, second) << "two launches played the same case";
  EXPECT_EQ(launch({"--seed", "7"}), launch({"--seed", "7"}));
}

}  // namespace
}  // namespace sv::client
