// Captions in the runner's event log over the shipped examples, played in process as a script plays
// them: each member's log names the sounds that matter as that member hears them, phrases with the
// speaker's name, positioned sounds with a direction.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "Runner.h"
#include "Script.h"

namespace sv::runner {
namespace {

using nlohmann::json;

std::vector<json> Play(const std::string& path, int members) {
  std::ifstream in(path);
  std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  RunOptions options;
  options.members = members;
  ScriptNames names;
  std::string error;
  EXPECT_TRUE(CollectScriptNames({}, options.scene, names, error)) << error;
  Script script;
  ScriptError bad;
  EXPECT_TRUE(ParseScript(text, names, options.members, script, bad)) << bad.ToString();
  std::ostringstream log, errors;
  Runner runner(options, log, errors);
  EXPECT_EQ(runner.Run(script), kFinished) << errors.str();
  std::vector<json> out;
  std::istringstream lines(log.str());
  for (std::string line; std::getline(lines, line);) out.push_back(json::parse(line));
  return out;
}

struct Expect {
  int member;
  std::string text;
  bool arrow;  // positioned sounds carry one; a member's own phrase, heard through its camera, does not
};

TEST(RunnerCaptions, TheExamplesCaptionEverySoundThatMattersWithItsDirection) {
  struct Case {
    const char* script;
    std::vector<Expect> expected;
  };
  const std::vector<Case> cases = {
      {"two-hunters.txt",
       {{0, "Bot1: \"Give me a sign!\"", true},
        {1, "Bot0: \"Are you angry?\"", true},
        {1, "You: \"Give me a sign!\"", false},
        {0, "The ghost gathers itself to hunt", true},
        {1, "Footsteps of the hunting ghost", true},
        {0, "A wardrobe door", true},
        {1, "A door opens", true}}},
      {"evidence-hunt.txt",
       {{0, "Radio: a voice answers", true},
        {1, "Radio: a voice answers", true},
        {0, "EMF reader: a beep", true},
        {1, "EMF reader: beeps rising", true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    auto ev = Play(std::string(SV_SOURCE_DIR "/apps/shadowvorn/examples/") + c.script, 2);
    std::set<std::tuple<int, std::string, bool>> seen;
    for (auto& e : ev)
      if (e["event"] == "caption")
        seen.insert({e["member"].get<int>(), e["text"], !e["arrow"].get<std::string>().empty()});
    for (const Expect& x : c.expected)
      EXPECT_TRUE(seen.count({x.member, x.text, x.arrow}))
          << "member " << x.member << " has no caption \"" << x.text << "\""
          << (x.arrow ? " with an arrow" : "");
    // Only captioned sounds: the hiss of a radio or a light switch makes none.
    for (auto& [member, text, arrow] : seen) EXPECT_EQ(text.find("hiss"), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace sv::runner
