// The runner's tool actions and the event-log lines of the tools, played in process in the shipped
// location as a script plays them.
#include "ToolEvents.h"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <tuple>
#include <vector>

#include "PlayScript.h"
#include "Runner.h"
#include "engine/App.h"
#include "game/core/GameEvents.h"
#include "game/tools/EMFReader.h"
#include "support/TempContent.h"

namespace sv::runner {
namespace {

using nlohmann::json;

// Copies the matching lines in log order. Each line must have an "event" key, because reading a
// missing key from a const json is undefined; a missing "member" counts as -1, so such a line
// matches neither member 0 nor member 1.
std::vector<json> Of(const std::vector<json>& ev, const std::string& event, int member) {
  std::vector<json> out;
  for (auto& e : ev)
    if (e["event"] == event && e.value("member", -1) == member) out.push_back(e);
  return out;
}

// Returns an empty string when the file does not open, so a caller has to check the size before it
// indexes the bytes.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(RunnerTools, TheEvidenceHuntExampleFindsTheReadersLevelFourAndTheSpiritBoxsReplies) {
  RunOptions o;
  o.members = 2;
  auto ev = PlayScript(ReadFile(SV_SOURCE_DIR "/apps/shadowvorn/examples/evidence-hunt.txt"), o);
  EXPECT_EQ(Of(ev, "action_failed", 0).size() + Of(ev, "action_failed", 1).size(), 0u);
  std::vector<json> replies[2];
  for (int m = 0; m < 2; ++m) {
    SCOPED_TRACE("member " + std::to_string(m));
    bool levelFour = false;
    // The level may rise and fall during the run, so one line at level 4 anywhere in the member's
    // log is enough.
    for (auto& e : Of(ev, "emf_level", m)) levelFour = levelFour || e["level"] == 4;
    EXPECT_TRUE(levelFour) << "the reader never showed the EMF evidence";
    replies[m] = Of(ev, "radio_reply", m);
    EXPECT_FALSE(replies[m].empty()) << "the spirit box never answered";
  }
  // Has to stop the test on a mismatch, since the loop below indexes both lists with one counter.
  // Both members must log the same replies in the same order.
  ASSERT_EQ(replies[0].size(), replies[1].size());
  for (size_t k = 0; k < replies[0].size(); ++k) EXPECT_EQ(replies[0][k]["reply"], replies[1][k]["reply"]);
  // The reader was tossed toward the ghost and the radio dropped: both hands are empty at the end.
  for (int m = 0; m < 2; ++m) EXPECT_EQ(Of(ev, "summary", m).at(0)["holding"], nullptr);
}

// Member 0 uses the camera at 2, 3, 4, 5 and 6 seconds, which makes five uses for four photos.
// Member 1 uses the sedative at 2 and lights the incense after its waits.
TEST(RunnerTools, PhotosSedativeAndIncenseShowInTheLogAndTheHoldersPhotosAreSaved) {
  sv::test::TempContent dir;
  RunOptions o;
  o.members = 2;
  o.photos = dir.dir() / "photos";
  auto ev = PlayScript(R"(
0     0    look TruckPanel
0.1   0    key F
0.1   0    walk 9.6 0 -11.6
0.1   1    walk 10.6 0 -11.6
1.5   0    look PhotoCamera
1.5   1    look Sedative
1.6   all  key F
2     all  use
3     0    use
3     1    wait 2
3     1    look Incense
3     1    key F
3     1    wait 0.2
3     1    use
4     0    use
5     0    use
6     0    use
7     all  wait 8
)",
                       o);
  // Here m is the member whose log is read, not the one who acted: both logs must show the same
  // four photos, sedative and incense, and differ only in the fields that one side alone can know.
  for (int m = 0; m < 2; ++m) {
    SCOPED_TRACE("member " + std::to_string(m));
    auto photos = Of(ev, "photo", m);
    ASSERT_EQ(photos.size(), 4u) << "four photos, and nothing for the fifth use";
    for (size_t k = 0; k < photos.size(); ++k) {
      EXPECT_EQ(photos[k]["count"], k + 1);
      EXPECT_EQ(photos[k]["ghosted"], false) << "the ghost is not in the truck";
      EXPECT_EQ(photos[k].contains("file"), m == 0) << "only the holder saves its photos";
      if (m == 0) {
        std::string bytes = ReadFile(photos[k]["file"]);
        ASSERT_GT(bytes.size(), 2u);
        // The cast matters where char is signed: the byte 0xFF would otherwise compare as -1.
        EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 0xFF);
        EXPECT_EQ(static_cast<unsigned char>(bytes[1]), 0xD8) << "not a JPEG";
      }
    }
    auto sedative = Of(ev, "sedative", m);
    ASSERT_EQ(sedative.size(), 1u);
    EXPECT_EQ(sedative[0]["usesLeft"], 0);
    EXPECT_EQ(sedative[0].contains("fearAfter"), m == 0) << "only the master client changes the fear";
    auto incense = Of(ev, "incense", m);
    // One line when the smoke starts and one when it ends. The closing "wait 8" at time 7 keeps
    // the run going long enough for the second.
    ASSERT_EQ(incense.size(), 2u);
    EXPECT_EQ(incense[0]["smoking"], true);
    EXPECT_EQ(incense[1]["smoking"], false);
    EXPECT_NEAR(incense[1]["t"].get<double>() - incense[0]["t"].get<double>(), 5, 0.1);
  }
}

// The watch writes what the tools told at its own point of the frame: one line per change that still
// stands, in the order the tools stand in the scene, none for a change undone before the report.
TEST(RunnerTools, TheWatchWritesStandingChangesInSceneOrderAtItsReport) {
  // The order of creation is the scene order the cases rely on, so EMFReader must come before
  // EMFReader2.
  App app;
  auto& first = app.CreateObject("EMFReader").AddComponent<game::EMFReader>();
  auto& second = app.CreateObject("EMFReader2").AddComponent<game::EMFReader>();
  ToolWatch watch(app);
  std::vector<std::string> lines;
  // Flattens a report to text such as "emf_level EMFReader 2"; a line without a level would end in
  // "null" and fail the comparison.
  auto emit = [&](const std::string& event, json f) {
    lines.push_back(event + " " + f["tool"].get<std::string>() + " " + f.value("level", json()).dump());
  };
  struct Case {
    const char* what;
    // Reader, old level and new level, in the order they are raised.
    std::vector<std::tuple<game::EMFReader*, int32_t, int32_t>> told;
    std::vector<std::string> written;
  };
  // All cases share one app and one watch, so each goes on from the levels the last one left: the
  // first reader ends the first case at 2 and starts the second there, and the second reader goes
  // from 1 to 3 in the third. Reordering the cases would break these chains. The last case also
  // shows that an earlier report is not written again.
  const Case cases[] = {
      {"told in reverse, written in scene order",
       {{&second, 0, 1}, {&first, 0, 2}},
       {"emf_level EMFReader 2", "emf_level EMFReader2 1"}},
      {"up and back within one frame", {{&first, 2, 3}, {&first, 3, 2}}, {}},
      {"several steps: the last stands", {{&second, 1, 2}, {&second, 2, 3}}, {"emf_level EMFReader2 3"}},
      {"nothing told", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    lines.clear();
    // The test only raises events and does not operate the readers, so the levels come from what
    // was told.
    for (auto [reader, from, to] : c.told) app.events().Raise(game::EmfLevelChanged{*reader, from, to});
    // One report per case stands for one frame; reporting inside the loop above would write the
    // steps in between as well.
    watch.Report(app, emit);
    EXPECT_EQ(lines, c.written);
  }
}

}  // namespace
}  // namespace sv::runner
