// The phrase recogniser over speech made by espeak-ng and sox: each phrase in several voices, speeds and
// noise levels is heard as that phrase; other sentences and silence are heard as nothing.
#include "game/voice/PhraseRecognizer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <thread>

#include "SpeechSamples.h"
#include "client/LeakSuppressions.h"

SV_CLIENT_LEAK_SUPPRESSIONS

namespace sv::game::test {
namespace {

// Waits for the recogniser's thread, with a generous bound; decoding a second of speech takes well
// under one on this machine even beside a build.
std::vector<PhraseRecognizer::Heard> WaitForResults(PhraseRecognizer& r, size_t count) {
  std::vector<PhraseRecognizer::Heard> all;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (all.size() < count && std::chrono::steady_clock::now() < deadline) {
    for (auto& h : r.Poll()) all.push_back(std::move(h));
    if (all.size() < count) std::this_thread::yield();
  }
  return all;
}

struct Case {
  SpeechSample sample;
  std::optional<Phrase> expected;
};

std::vector<Case> Table() {
  std::vector<Case> cases;
  const std::vector<std::pair<std::string, int>> voices = {
      {"en-us", 150}, {"en-us", 190}, {"en-us+f3", 160}, {"en-us+m3", 130}, {"en", 170}, {"en-us+f2", 210}};
  const std::vector<double> noise = {0, 0.01, 0.02, 0.05};
  for (Phrase p : {Phrase::GiveMeASign, Phrase::AreYouAngry})
    for (auto& [voice, speed] : voices)
      for (double n : noise) cases.push_back({{PhraseRecognizer::WordsOf(p), voice, speed, n}, p});
  const std::vector<std::string> others = {"open the door",        "where is the ghost", "give me a coin",
                                           "are you hungry",       "turn on the light",  "hello there",
                                           "it is very cold here", "what was that"};
  for (auto& text : others)
    for (size_t v = 0; v < voices.size(); v += 2)
      cases.push_back({{text, voices[v].first, voices[v].second, v == 2 ? 0.02 : 0}, std::nullopt});
  for (double n : noise) cases.push_back({{"", "", 0, n}, std::nullopt});
  return cases;
}

TEST(PhraseRecognizer, HearsEachPhraseAndNothingElse) {
  std::string error;
  auto recognizer = PhraseRecognizer::Create({}, error);
  ASSERT_TRUE(recognizer) << error;
  auto cases = Table();
  for (size_t i = 0; i < cases.size(); ++i) {
    auto path = MakeSpeechWav(cases[i].sample, "case" + std::to_string(i));
    ASSERT_FALSE(path.empty()) << "espeak-ng or sox failed on \"" << cases[i].sample.text << "\"";
    auto samples = ReadSamples(path);
    recognizer->BeginUtterance();
    // In 20 ms pieces, as a microphone delivers them.
    for (size_t at = 0; at < samples.size(); at += 320)
      recognizer->Feed(std::span(samples).subspan(at, std::min<size_t>(320, samples.size() - at)));
    recognizer->EndUtterance();
  }
  auto heard = WaitForResults(*recognizer, cases.size());
  ASSERT_EQ(heard.size(), cases.size());
  EXPECT_EQ(recognizer->pending(), 0);

  // Synthetic voices are far from the speech the model learned, so not every one is heard; what must
  // hold is that most are, and that nothing else is ever taken for a phrase (a phrase the player did
  // not say would stir the ghost).
  std::map<std::string, std::pair<int, int>> rate;  // heard right, of
  for (size_t i = 0; i < cases.size(); ++i) {
    const auto& c = cases[i];
    std::string group = c.expected              ? PhraseRecognizer::WordsOf(*c.expected)
                        : c.sample.text.empty() ? "silence"
                                                : "other sentences";
    bool right = heard[i].phrase == c.expected;
    rate[group].second++;
    if (right) rate[group].first++;
    if (!right)
      std::printf("  \"%s\" voice %s speed %d noise %.2f was heard as \"%s\"\n", c.sample.text.c_str(),
                  c.sample.voice.c_str(), c.sample.speed, c.sample.noise, heard[i].words.c_str());
  }
  for (auto& [group, r] : rate) std::printf("%s: %d of %d right\n", group.c_str(), r.first, r.second);
  EXPECT_EQ(rate["other sentences"].first, rate["other sentences"].second)
      << "a sentence was taken for a phrase";
  EXPECT_EQ(rate["silence"].first, rate["silence"].second) << "silence was taken for a phrase";
  for (Phrase p : {Phrase::GiveMeASign, Phrase::AreYouAngry}) {
    auto r = rate[PhraseRecognizer::WordsOf(p)];
    EXPECT_GE(r.first * 2, r.second) << PhraseRecognizer::WordsOf(p) << " heard in only " << r.first << " of "
                                     << r.second;
  }
}

TEST(PhraseRecognizer, PhraseWordsMustStandTogether) {
  const std::vector<std::pair<std::string, std::optional<Phrase>>> table = {
      {"give me a sign", Phrase::GiveMeASign},
      {"for are you angry", Phrase::AreYouAngry},
      {"are you angry please", Phrase::AreYouAngry},
      {"give me a", std::nullopt},
      {"give me a signal", std::nullopt},
      {"are you", std::nullopt},
      {"", std::nullopt},
      {"me a sign give", std::nullopt}};
  for (auto& [words, expected] : table) EXPECT_EQ(PhraseRecognizer::PhraseOf(words), expected) << words;
}

TEST(PhraseRecognizer, MissingModelIsReportedNotFatal) {
  std::string error;
  EXPECT_FALSE(PhraseRecognizer::Create({.modelDir = "/nonexistent/model"}, error));
  EXPECT_NE(error.find("/nonexistent/model"), std::string::npos) << error;
  error.clear();
  EXPECT_FALSE(PhraseRecognizer::Create({.dictionary = "/nonexistent/dict"}, error));
  EXPECT_NE(error.find("dictionary"), std::string::npos) << error;
}

TEST(PhraseRecognizer, AnUtteranceLeftOpenIsDroppedByTheNext) {
  std::string error;
  auto recognizer = PhraseRecognizer::Create({}, error);
  ASSERT_TRUE(recognizer) << error;
  auto sign = ReadSamples(MakeSpeechWav({"give me a sign", "en-us", 160, 0}, "open"));
  auto angry = ReadSamples(MakeSpeechWav({"are you angry", "en-us", 160, 0}, "next"));
  recognizer->BeginUtterance();
  recognizer->Feed(sign);
  recognizer->BeginUtterance();  // the push-to-talk key pressed again without a release seen
  recognizer->Feed(angry);
  recognizer->EndUtterance();
  auto heard = WaitForResults(*recognizer, 1);
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].phrase, Phrase::AreYouAngry) << heard[0].words;
}

}  // namespace
}  // namespace sv::game::test
