// Hears the game's phrases in a microphone's samples: a pocketsphinx decoder restricted by a grammar to
// "give me a sign", "are you angry" and a loop of other words that soaks up everything else, so a sentence
// that is not a phrase comes out as other words and is dropped.
//
// Decoding runs on the recogniser's own thread; the main thread hands it utterances (BeginUtterance,
// Feed, EndUtterance, all cheap: they only queue) and collects what was heard with Poll.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "game/core/Phrase.h"

namespace sv::game {

struct PhraseRecognizerOptions {
  // The acoustic model folder and the pronunciation dictionary of Debian's pocketsphinx-en-us.
  std::string modelDir = "/usr/share/pocketsphinx/model/en-us/en-us";
  std::string dictionary = "/usr/share/pocketsphinx/model/en-us/cmudict-en-us.dict";
};

class PhraseRecognizer {
 public:
  static constexpr int kSampleRate = 16000;  // mono 16-bit samples, as the model was trained

  struct Heard {
    std::optional<Phrase> phrase;  // empty when the utterance was something else or nothing
    std::string words;             // the decoder's best guess, for the log
  };

  // Null with the reason in `error` when the model or the dictionary is missing or refused.
  static std::unique_ptr<PhraseRecognizer> Create(const PhraseRecognizerOptions& options, std::string& error);
  ~PhraseRecognizer();
  PhraseRecognizer(const PhraseRecognizer&) = delete;
  PhraseRecognizer& operator=(const PhraseRecognizer&) = delete;

  // ---- main thread: queue work ----
  void BeginUtterance();
  void Feed(std::span<const int16_t> samples);
  void EndUtterance();

  // ---- main thread: results, oldest first ----
  std::vector<Heard> Poll();
  // Utterances queued or being decoded; 0 once every ended utterance has a result in Poll.
  int pending() const;

  // The grammar's words for a phrase ("give me a sign"), and the phrase for a decoder's words.
  static const char* WordsOf(Phrase phrase);
  static std::optional<Phrase> PhraseOf(std::string_view words);

 private:
  struct Decoder;
  explicit PhraseRecognizer(std::unique_ptr<Decoder> decoder);
  void Run();

  struct Job {
    enum Kind { Begin, Samples, End } kind;
    std::vector<int16_t> samples;
  };
  std::unique_ptr<Decoder> decoder_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> jobs_;
  std::vector<Heard> results_;
  int pending_ = 0;  // ended utterances without a result yet
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace sv::game
