// The runner's journal: its verbs as the script reader takes them, and the two example scripts that end
// a mission, played by the executable as a user runs them.
#include <gtest/gtest.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "Script.h"

namespace sv::runner {
namespace {

using nlohmann::json;

// The checks below pick actions by position: entry i of the parsed script is line i of the text,
// so actions[3] is "journal choose Lantern Child". A verb added or moved in the text shifts the
// targets table and the indices after it.
TEST(JournalScript, ReadsTheJournalVerbsAndNamesWhatIsWrong) {
  ScriptNames names;
  names.objects = {"TruckPanel"};
  const char* text = R"(0 0 journal open
0 0 journal mark Sign
0 0 journal unmark EMFReader
0 0 journal choose Lantern Child
0 0 journal clear
0 0 journal close
0 0 camera amplitude 25
0 0 camera frequency 40.5
0 0 camera close
0 0 gallery close
0 0 results close
)";
  Script s;
  ScriptError e;
  ASSERT_TRUE(ParseScript(text, names, 1, s, e)) << e.ToString();
  // Asserted, not expected: the loop below indexes targets, which has eleven entries, by the size
  // of s.actions, and later checks reach actions[10].
  ASSERT_EQ(s.actions.size(), 11u);
  // Each reads back as the event log names it: its verb, what it works and with what.
  const char* targets[] = {"journal open",  "journal mark",  "journal unmark",   "journal choose",
                           "journal clear", "journal close", "camera amplitude", "camera frequency",
                           "camera close",  "gallery close", "results close"};
  for (size_t i = 0; i < s.actions.size(); ++i) {
    // Camera, gallery and results verbs also describe themselves as action "journal"; only the
    // target tells them apart.
    json said = Describe(s.actions[i].action);
    EXPECT_EQ(said["action"], "journal") << s.actions[i].line;
    EXPECT_EQ(said["target"], targets[i]) << s.actions[i].line;
  }
  // std::get throws if the action holds another type, so these lines check which type each verb
  // parses to as well as its fields.
  EXPECT_EQ(std::get<play::MarkEvidence>(s.actions[1].action).evidence, game::EvidenceType::Sign);
  EXPECT_TRUE(std::get<play::MarkEvidence>(s.actions[1].action).mark);
  EXPECT_FALSE(std::get<play::MarkEvidence>(s.actions[2].action).mark);
  EXPECT_EQ(std::get<play::ChooseKind>(s.actions[3].action).kind, "Lantern Child")
      << "a kind's name may hold spaces";
  EXPECT_EQ(Describe(s.actions[3].action)["argument"], "Lantern Child");
  EXPECT_EQ(std::get<play::DialCamera>(s.actions[7].action).wheel, play::CameraWheel::Frequency);
  EXPECT_DOUBLE_EQ(std::get<play::DialCamera>(s.actions[7].action).value, 40.5);
  // The argument is text with no padding: 25 reads back as "25", not "25.000000".
  EXPECT_EQ(Describe(s.actions[6].action)["argument"], "25");
  EXPECT_EQ(Describe(s.actions[7].action)["argument"], "40.5");
  EXPECT_EQ(std::get<play::CloseWindow>(s.actions[10].action).window, play::JournalWindow::Results);

  // Each row pairs a one-line script with a fragment its message must contain. "None" is refused
  // like an unknown evidence, and 1e999, too large for a double, like a word that is no number.
  struct Bad {
    const char* line;
    const char* says;
  } bad[] = {
      {"0 0 journal mark Ectoplasm", "journal mark expects an evidence"},
      {"0 0 journal mark None", "journal mark expects an evidence"},
      {"0 0 journal choose", "journal expects open, close"},
      {"0 0 journal open now", "journal expects open, close"},
      {"0 0 camera amplitude loud", "camera expects amplitude VALUE"},
      {"0 0 camera frequency 1e999", "camera expects amplitude VALUE"},
      {"0 0 gallery open", "gallery expects close"},
      {"0 0 dance", "journal, camera, gallery, results"},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.line);
    EXPECT_FALSE(ParseScript(b.line, names, 1, s, e));
    EXPECT_EQ(e.line, 1);
    EXPECT_NE(e.message.find(b.says), std::string::npos) << e.message;
  }
}

// Runs the executable on an example script and returns its event log.
std::vector<json> Play(const std::string& example, int& exitCode) {
  std::string command = std::string(SV_SHADOWVORN_BIN) + " --headless --script " + SV_SOURCE_DIR +
                        "/apps/shadowvorn/examples/" + example + " --omit SyncSetGhostVisibility 2>/dev/null";
  std::vector<json> out;
  FILE* p = ::popen(command.c_str(), "r");
  // Leaves exitCode as the caller set it; both callers start it at -1, so a run that never began
  // fails their check for 0.
  if (!p) return out;
  std::string line;
  // c is an int so that EOF stays distinct from every byte. An event is stored when its newline
  // arrives.
  for (int c; (c = std::fgetc(p)) != EOF;) {
    if (c != '\n') {
      line += static_cast<char>(c);
      continue;
    }
    // With exceptions off, a line that is not JSON becomes a discarded value, which OfEvent passes
    // over, instead of ending the test.
    out.push_back(json::parse(line, nullptr, false));
    line.clear();
  }
  // Reached only after the output is read to its end, so the child cannot be stuck on a full pipe
  // while pclose waits for it. A child ended by a signal gives -1.
  int status = ::pclose(p);
  exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return out;
}

// Keeps the log's order, which the search for the first EMF reading relies on. The is_object test
// comes first because value() throws on anything else.
std::vector<json> OfEvent(const std::vector<json>& log, const std::string& event) {
  std::vector<json> out;
  for (auto& e : log)
    if (e.is_object() && e.value("event", "") == event) out.push_back(e);
  return out;
}

// Folds each results line into one string, title, description, then + for complete or x for not:
// "Ghost photo: " and "Not taken" become "Ghost photo: Not taken x". Titles bring their own
// spacing.
std::vector<std::string> Lines(const json& results) {
  std::vector<std::string> out;
  for (auto& l : results["lines"])
    out.push_back(l["title"].get<std::string>() + l["description"].get<std::string>() +
                  (l["complete"].get<bool>() ? " +" : " x"));
  return out;
}

TEST(JournalRun, TheTruckDrivesAwayAndTheResultsShowWhatTheJournalGot) {
  int code = -1;
  std::vector<json> log = Play("drive-away.txt", code);
  ASSERT_EQ(code, 0);
  // The size is asserted before element 0 is taken, here and for the events below.
  ASSERT_EQ(OfEvent(log, "journal").size(), 1u);
  json journal = OfEvent(log, "journal")[0];
  EXPECT_EQ(journal["evidence"], json({"EMFReader", "Sign"})) << "in slot order, whatever the marking order";
  EXPECT_TRUE(journal["ghost"].is_null());
  EXPECT_EQ(journal["amplitude"], 50);

  ASSERT_EQ(OfEvent(log, "gallery").size(), 1u) << "the drive-away opens the shipped gallery";
  EXPECT_EQ(OfEvent(log, "gallery")[0]["count"], "0/4");
  ASSERT_EQ(OfEvent(log, "results").size(), 1u);
  std::vector<json> summary = OfEvent(log, "summary");
  ASSERT_EQ(summary.size(), 1u);
  // The kind is read from the run's own results, so the check on lines[3] tests the title, the
  // position after three evidence lines and the x, not which kind was drawn.
  std::string kind = OfEvent(log, "results")[0]["lines"][3]["description"];
  std::vector<std::string> lines = Lines(OfEvent(log, "results")[0]);
  ASSERT_EQ(lines.size(), 5u) << "the drawn kind has three evidences";
  EXPECT_EQ(lines[3], "Ghost type: " + kind + " x");
  EXPECT_EQ(lines[4], "Ghost photo: Not taken x");
  ASSERT_EQ(OfEvent(log, "difficulty").size(), 1u);
  EXPECT_EQ(OfEvent(log, "difficulty")[0]["stored"], "Easy");
}

TEST(JournalRun, ASolvedCaseInTheShippedHouseUnlocksTheNextDifficulty) {
  int code = -1;
  std::vector<json> log = Play("solved-case.txt", code);
  ASSERT_EQ(code, 0);
  // Each failed action becomes a failure of its own with its event text, and the test carries on,
  // so the cause shows beside whatever it upsets later.
  for (auto& f : OfEvent(log, "action_failed")) ADD_FAILURE() << f.dump();
  double foundAt = -1;
  // Only the first level 4 reading sets foundAt; -1 means none yet.
  for (auto& e : OfEvent(log, "emf_level"))
    if (e["level"] == 4 && foundAt < 0) foundAt = e["t"];
  EXPECT_GE(foundAt, 0) << "the EMF reader shows level 4 by the ghost";
  ASSERT_EQ(OfEvent(log, "journal").size(), 1u);
  json journal = OfEvent(log, "journal")[0];
  // With foundAt still -1 this would hold for any time, so the check for a reading above has to
  // stand beside it.
  EXPECT_GT(journal["t"].get<double>(), foundAt) << "the journal is marked after the reader found it";
  EXPECT_EQ(journal["evidence"], json({"EMFReader", "Sign", "Radio"}));
  EXPECT_EQ(journal["ghost"], "Lantern Child");
  EXPECT_EQ(journal["amplitude"], 25) << "the wheel was dragged to the kind's value";
  EXPECT_EQ(journal["frequency"], 40);
  int kills = 0;
  for (auto& c : OfEvent(log, "rpc_sent")) kills += c["name"] == "SyncKillGhost" ? 1 : 0;
  EXPECT_GE(kills, 1) << "a tuned photo of the visible ghost kills it";

  ASSERT_EQ(OfEvent(log, "gallery").size(), 1u);
  json gallery = OfEvent(log, "gallery")[0];
  EXPECT_EQ(gallery["count"], "4/4");
  EXPECT_GE(gallery["ghosted"], 1);
  ASSERT_EQ(OfEvent(log, "results").size(), 1u);
  // Comparing whole vectors fixes the number of lines, their order and every + at once.
  EXPECT_EQ(Lines(OfEvent(log, "results")[0]),
            (std::vector<std::string>{"Evidence 1:EMF Red +", "Evidence 2:Ghost Writing +",
                                      "Evidence 3:Spirit Box +", "Ghost type: Lantern Child +",
                                      "Ghost photo: Taken +"}));
  ASSERT_EQ(OfEvent(log, "difficulty").size(), 1u);
  EXPECT_EQ(OfEvent(log, "difficulty")[0]["stored"], "Normal") << "Easy, solved on an Easy kind";
}

}  // namespace
}  // namespace sv::runner
