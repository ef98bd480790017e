// Voice in the runner, played in process as a script plays it over the shipped location: captions in the
// event log (each member's log names the sounds that matter as that member hears them, phrases with the
// speaker's name, positioned sounds with a direction), and say-audio, a WAV said into a member's microphone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "PlayScript.h"
#include "Runner.h"
#include "Script.h"
#include "client/LeakSuppressions.h"
#include "support/TempContent.h"

SV_CLIENT_LEAK_SUPPRESSIONS

namespace sv::runner {
namespace {

using nlohmann::json;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<json> Play(const std::string& text, int members) {
  RunOptions options;
  options.members = members;
  return PlayScript(text, options);
}

struct Expect {
  int member;
  std::string text;  // a part of the caption's text
  bool arrow;        // positioned sounds carry one; a member's own phrase, heard through its camera, does not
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
        {1, "hunting", true},  // the hunt's sound is drawn: a growl, a wail, or its footsteps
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
    auto ev = Play(ReadFile(std::string(SV_SOURCE_DIR "/apps/shadowvorn/examples/") + c.script), 2);
    std::set<std::tuple<int, std::string, bool>> seen;
    for (auto& e : ev)
      if (e["event"] == "caption")
        seen.insert({e["member"].get<int>(), e["text"], !e["arrow"].get<std::string>().empty()});
    for (const Expect& x : c.expected)
      EXPECT_TRUE(std::any_of(seen.begin(), seen.end(),
                              [&](const auto& s) {
                                return std::get<0>(s) == x.member &&
                                       std::get<1>(s).find(x.text) != std::string::npos &&
                                       std::get<2>(s) == x.arrow;
                              }))
          << "member " << x.member << " has no caption \"" << x.text << "\""
          << (x.arrow ? " with an arrow" : "");
    // Only captioned sounds: the hiss of a radio or a light switch makes none.
    for (auto& [member, text, arrow] : seen) EXPECT_EQ(text.find("hiss"), std::string::npos) << text;
  }
}

int Find(const std::vector<json>& ev, const std::function<bool(const json&)>& pred) {
  for (size_t i = 0; i < ev.size(); ++i)
    if (pred(ev[i])) return static_cast<int>(i);
  return -1;
}

// A member says a WAV file into its microphone by the ghost: the log shows what was heard, and the phrase
// goes out as a tap's would; a file that is not there is reported and the run goes on.
TEST(RunnerVoice, SayAudioSpeaksAFileIntoAMembersMicrophone) {
  sv::test::TempContent dir;
  auto raw = dir.dir() / "raw.wav", clean = dir.dir() / "clean.wav", noise = dir.dir() / "noise.wav";
  auto wav = dir.dir() / "sign.wav";
  // A little room noise under the voice, as a microphone hears it.
  std::string make = "espeak-ng -v en-us -s 150 -w '" + raw.string() + "' 'give me a sign' && sox '" +
                     raw.string() + "' -r 16000 -c 1 -b 16 '" + clean.string() +
                     "' pad 0.25 0.25 && sox -R '" + clean.string() + "' '" + noise.string() +
                     "' synth whitenoise vol 0.01 && sox -m '" + clean.string() + "' '" + noise.string() +
                     "' -b 16 '" + wav.string() + "'";
  ASSERT_EQ(std::system(make.c_str()), 0);
  auto ev = Play("0 1 walk ghost\n0 1 say-audio " + wav.string() + "\n0 1 wait 3\n0 1 say-audio " +
                     (dir.dir() / "missing.wav").string() + "\n0 all wait 1\n",
                 2);
  int heard = Find(ev, [](const json& e) { return e["event"] == "voice_heard" && e["member"] == 1; });
  ASSERT_GE(heard, 0);
  EXPECT_EQ(ev[static_cast<size_t>(heard)]["phrase"], "GiveMeASign") << ev[static_cast<size_t>(heard)].dump();
  int said = Find(ev, [](const json& e) {
    return e["event"] == "rpc_sent" && e["member"] == 1 && e["name"] == "OnSyncSaidPhrase";
  });
  ASSERT_GT(said, heard) << "the phrase goes out once it is heard";
  EXPECT_EQ(ev[static_cast<size_t>(said)]["args"][0], 0) << "GiveMeASign";
  EXPECT_GE(Find(ev,
                 [](const json& e) {
                   return e["event"] == "rpc_received" && e["member"] == 0 &&
                          e["name"] == "SaidPhraseToMasterGhost";
                 }),
            0);
  EXPECT_GE(Find(ev,
                 [](const json& e) {
                   return e["event"] == "action_failed" && e["member"] == 1 &&
                          e["reason"].get<std::string>().find("missing.wav") != std::string::npos;
                 }),
            0)
      << "a file that is not there is reported, and the run goes on";
}

}  // namespace
}  // namespace sv::runner
