// The runner's tutorial: its verbs as the script reader takes them, and the example that plays the whole
// tutorial, run by the executable as a user runs it, twice.
#include <gtest/gtest.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "Script.h"

namespace sv::runner {
namespace {

using nlohmann::json;

// The name list is empty and the team has one member, so the tutorial's windows and verbs must be
// accepted without being looked up among the location's objects or buttons.
TEST(TutorialScript, ReadsTheTutorialVerbsAndNamesWhatIsWrong) {
  ScriptNames names;
  Script s;
  ScriptError e;
  ASSERT_TRUE(ParseScript("0 0 tutorial close Welcome\n0 0 tutorial stage 19\n0 0 tutorial photograph\n",
                          names, 1, s, e))
      << e.ToString();
  ASSERT_EQ(s.actions.size(), 3u);
  EXPECT_EQ(std::get<play::CloseTutorialWindow>(s.actions[0].action).window, "Welcome");
  // 19 is the last of the stages 0 to 19; the bad lines below try 20, the first number past the
  // end.
  EXPECT_EQ(std::get<play::AwaitTutorialStage>(s.actions[1].action).stage, 19);
  EXPECT_TRUE(std::holds_alternative<play::PhotographGhost>(s.actions[2].action));
  // The verb and its subcommand together form the target, and the stage number is logged as a
  // string.
  EXPECT_EQ(Describe(s.actions[1].action),
            (json{{"action", "tutorial"}, {"target", "tutorial stage"}, {"argument", "19"}}));
  // Covers an unknown window, a stage out of range, a stage that is no number, a missing
  // subcommand and an extra word. The last two share the general message that lists the forms.
  struct Bad {
    const char* line;
    const char* says;
  } bad[] = {
      {"0 0 tutorial close Gallery", "tutorial close expects a window"},
      {"0 0 tutorial stage 20", "from 0 to 19"},
      {"0 0 tutorial stage two", "from 0 to 19"},
      {"0 0 tutorial", "tutorial expects close WINDOW"},
      {"0 0 tutorial photograph now", "tutorial expects close WINDOW"},
  };
  // These lines have no newline at the end, so the parser must also take a last line that simply
  // stops.
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.line);
    EXPECT_FALSE(ParseScript(b.line, names, 1, s, e));
    EXPECT_NE(e.message.find(b.says), std::string::npos) << e.message;
  }
}

// Runs the executable through the shell and returns its standard output, with the error stream
// dropped so that it cannot mix with the log. If the process cannot be started, exitCode keeps the
// caller's value, which is why the caller sets it to -1 first.
std::string PlayRaw(int& exitCode) {
  std::string command = std::string(SV_SHADOWVORN_BIN) + " --headless --scene Tutorial --script " +
                        SV_SOURCE_DIR +
                        "/apps/shadowvorn/examples/tutorial.txt --omit SyncSetGhostVisibility 2>/dev/null";
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) return out;
  // Reads to the end before closing, or a long log could fill the pipe and be cut off. The int
  // keeps a byte of 0xFF distinct from EOF.
  for (int c; (c = std::fgetc(p)) != EOF;) out += static_cast<char>(c);
  int status = ::pclose(p);
  // An end other than a normal exit becomes -1, so it can never pass for success.
  exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return out;
}

// Splits the log into lines and returns those of one event in order. Parsing is told not to throw,
// so a line that is not JSON is skipped instead of ending the test.
std::vector<json> OfEvent(const std::string& log, const std::string& event) {
  std::vector<json> out;
  size_t from = 0;
  while (from < log.size()) {
    size_t end = log.find('\n', from);
    // On a last line without a newline, end is npos and the length is huge; substr cuts it to what
    // is left, and the loop then breaks below.
    json j = json::parse(log.substr(from, end - from), nullptr, false);
    if (j.is_object() && j.value("event", "") == event) out.push_back(j);
    if (end == std::string::npos) break;
    from = end + 1;
  }
  return out;
}

TEST(TutorialRun, TheExamplePlaysEveryStageToASolvedCaseTheSameOnEveryRun) {
  int code = -1, again = -1;
  std::string first = PlayRaw(code);
  ASSERT_EQ(code, 0);
  // Reports each failed action and goes on, so one run shows them all along with the stage they
  // held up.
  for (auto& f : OfEvent(first, "action_failed")) ADD_FAILURE() << f.dump();

  std::vector<int> stages;
  for (auto& s : OfEvent(first, "tutorial_stage")) stages.push_back(s["stage"]);
  // Builds 0 to 19. Comparing the whole list catches a stage that is skipped, repeated or out of
  // order.
  std::vector<int> all(20);
  for (int i = 0; i < 20; ++i) all[static_cast<size_t>(i)] = i;
  EXPECT_EQ(stages, all);

  std::vector<std::string> tasks, prompts, cursor;
  for (auto& t : OfEvent(first, "tutorial_task")) tasks.push_back(t["text"]);
  for (auto& p : OfEvent(first, "tutorial_prompt")) {
    prompts.push_back(p["text"]);
    EXPECT_EQ(p["color"], json({1.0, 0.0, 0.0, 1.0})) << "every prompt is red";
  }
  // A null target means the pointer marks nothing; those lines are dropped, leaving just the
  // things pointed at.
  for (auto& c : OfEvent(first, "tutorial_cursor"))
    if (!c["target"].is_null()) cursor.push_back(c["target"]);
  // Order and repeats count: "Call the ghost." is expected twice, as the seventh and the
  // fourteenth task. There are sixteen tasks for twenty stages, so the two lists do not pair one
  // to one.
  EXPECT_EQ(tasks, (std::vector<std::string>{
                       "Take the EMF detector.", "Enable the EMF detector.", "Open truck doors.",
                       "Find the ghost room.", "Go back to the truck and take the notebook.",
                       "Drop the notebook in the ghost room.", "Call the ghost.", "Check the book.",
                       "Mark the evidence.", "Be quiet.", "Attack is over. Come out of the closet.",
                       "Go back to the truck and take the camera.", "Go to the ghost room.",
                       "Call the ghost.", "Take the picture now!", "Go to the truck to end the game."}));
  EXPECT_EQ(prompts, (std::vector<std::string>{"The ghost is here!",
                                               "The ghost wrote in the notebook. You got the evidence!",
                                               "Hide in the closet", "RUN!"}));
  // The pointer marks the things in the world to take or use and the places to reach, as well as the
  // HUD's controls.
  const std::vector<std::string> pointed{"EMFReader",
                                         "UseButton",
                                         "TruckPanel",
                                         "GhostBody",
                                         "ToolsTableBounds",
                                         "DropButton",
                                         "Note",
                                         "DropNoteBounds",
                                         "DropButton",
                                         "PhraseSwitchButton",
                                         "GiveMeASign",
                                         "Note",
                                         "DashboardButton",
                                         "EvidenceSlot",
                                         "EvidenceSlot",
                                         "GhostSlot",
                                         "CloseButton",
                                         "HidingCinematic",
                                         "ComeOutOfCloset",
                                         "PhotoCamera",
                                         "GhostBody",
                                         "PhraseSwitchButton",
                                         "AreYouAngry",
                                         "TakePictureCinematic",
                                         "TruckPanel"};
  // Repeats are not merged: EvidenceSlot stands twice in a row because the pointer was logged on
  // it twice.
  EXPECT_EQ(cursor, pointed);

  // A range-for extends the life of a vector returned straight to it, as in the loops above, but
  // before C++23 not of one that is indexed further within the same expression.
  const auto results = OfEvent(first, "results");  // kept: the loop below walks into it
  // Stops here unless there is exactly one result, since the next line indexes the first.
  ASSERT_EQ(results.size(), 1u);
  for (auto& line : results[0]["lines"]) EXPECT_TRUE(line["complete"]) << line.dump();

  // A new process, so nothing held in memory carries over from the first run.
  std::string second = PlayRaw(again);
  EXPECT_EQ(again, 0);
  // Compares every byte of the output, so a clock time, a memory address or an unseeded random
  // number in any log line would fail it. Comparing as a bool keeps both full logs out of the
  // failure message.
  EXPECT_TRUE(first == second) << "two runs of the same script differ";
}

}  // namespace
}  // namespace sv::runner
