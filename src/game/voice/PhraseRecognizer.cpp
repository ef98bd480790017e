#include "game/voice/PhraseRecognizer.h"

#include <err.h>
#include <pocketsphinx.h>

#include <algorithm>
#include <filesystem>

namespace sv::game {

namespace {

// The other branch is a loop of short common words that between them cover most English sounds, so a
// sentence that is not a phrase finds a cheaper path through the loop than through a phrase. Words that
// rhyme with a phrase's own words ("we", "find", "hungry", "two") are left out of the loop: with them in,
// the loop wins over a clearly said phrase.
constexpr const char* kGrammar = R"(#JSGF V1.0;
grammar phrases;
public <utterance> = <phrase> | <other>;
<phrase> = give me a sign | are you angry;
<other> = <word>+;
<word> = of | and | is | it | that | was | for | on | with | they | at | be | this | have | from
  | or | one | had | but | not | what | were | when | your | can | said | there | which | how | will
  | up | out | many | then | them | so | some | would | make | like | has | look | more | go | no
  | way | could | people | my | than | first | water | call | now | long | down | day | did | get
  | come | made | may | part | hello | where | here | open | door | ghost | room | run | hide
  | house | please | help | stop | yes | okay | night | good | box | money | cold | hot | big
  | small | red | green | blue | zero | seven | ten | hundred | coin | turn | very | hungry;
)";

// The longest utterance kept: a push-to-talk key held down for longer says no phrase.
constexpr size_t kMaxUtteranceSamples = size_t{10} * PhraseRecognizer::kSampleRate;

}  // namespace

struct PhraseRecognizer::Decoder {
  ps_decoder_t* ps = nullptr;
  ~Decoder() {
    if (ps) ps_free(ps);
  }
};

const char* PhraseRecognizer::WordsOf(Phrase phrase) {
  return phrase == Phrase::GiveMeASign ? "give me a sign" : "are you angry";
}

std::optional<Phrase> PhraseRecognizer::PhraseOf(std::string_view words) {
  // A phrase counts when its words stand together, whole: a breath or a click before it is often heard
  // as a short word ("for are you angry"), while "give me a coin" never holds "give me a sign".
  std::string padded = " " + std::string(words) + " ";
  for (Phrase p : {Phrase::GiveMeASign, Phrase::AreYouAngry})
    if (padded.find(" " + std::string(WordsOf(p)) + " ") != std::string::npos) return p;
  return std::nullopt;
}

std::unique_ptr<PhraseRecognizer> PhraseRecognizer::Create(const PhraseRecognizerOptions& options,
                                                           std::string& error) {
  std::error_code ec;
  if (!std::filesystem::is_directory(options.modelDir, ec)) {
    error = "no speech model at " + options.modelDir + " (install pocketsphinx-en-us)";
    return nullptr;
  }
  if (!std::filesystem::is_regular_file(options.dictionary, ec)) {
    error = "no pronunciation dictionary at " + options.dictionary;
    return nullptr;
  }
  // The decoder's own chatter goes nowhere: the game's log says what matters.
  err_set_logfp(nullptr);
  cmd_ln_t* config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", options.modelDir.c_str(), "-dict",
                                 options.dictionary.c_str(), "-samprate", "16000",
                                 // A lower word insertion penalty than the default 0.65 makes the loop's
                                 // many short words dearer than a phrase's four.
                                 "-wip", "0.05", nullptr);
  if (!config) {
    error = "the speech decoder refused its settings";
    return nullptr;
  }
  auto decoder = std::make_unique<Decoder>();
  decoder->ps = ps_init(config);
  cmd_ln_free_r(config);  // the decoder keeps its own reference
  if (!decoder->ps) {
    error = "the speech model at " + options.modelDir + " could not be loaded";
    return nullptr;
  }
  if (ps_set_jsgf_string(decoder->ps, "phrases", kGrammar) < 0 || ps_set_search(decoder->ps, "phrases") < 0) {
    error = "the phrase grammar was refused";
    return nullptr;
  }
  return std::unique_ptr<PhraseRecognizer>(new PhraseRecognizer(std::move(decoder)));
}

PhraseRecognizer::PhraseRecognizer(std::unique_ptr<Decoder> decoder) : decoder_(std::move(decoder)) {
  thread_ = std::thread([this] { Run(); });
}

PhraseRecognizer::~PhraseRecognizer() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

void PhraseRecognizer::BeginUtterance() {
  std::lock_guard lock(mutex_);
  jobs_.push_back({Job::Begin, {}});
  wake_.notify_one();
}

void PhraseRecognizer::Feed(std::span<const int16_t> samples) {
  if (samples.empty()) return;
  std::lock_guard lock(mutex_);
  jobs_.push_back({Job::Samples, std::vector<int16_t>(samples.begin(), samples.end())});
  wake_.notify_one();
}

void PhraseRecognizer::EndUtterance() {
  std::lock_guard lock(mutex_);
  jobs_.push_back({Job::End, {}});
  ++pending_;
  wake_.notify_one();
}

std::vector<PhraseRecognizer::Heard> PhraseRecognizer::Poll() {
  std::lock_guard lock(mutex_);
  std::vector<Heard> out;
  out.swap(results_);
  return out;
}

int PhraseRecognizer::pending() const {
  std::lock_guard lock(mutex_);
  return pending_;
}

void PhraseRecognizer::Run() {
  ps_decoder_t* ps = decoder_->ps;
  // An utterance is decoded whole once it ends: the decoder then normalises the loudness over all of it,
  // which hears a short phrase far better than the running estimate does.
  bool inUtterance = false;
  std::vector<int16_t> utterance;
  for (;;) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return stop_ || !jobs_.empty(); });
      if (stop_) break;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    switch (job.kind) {
      case Job::Begin:
        // A begin without an end: the unfinished utterance is dropped.
        inUtterance = true;
        utterance.clear();
        break;
      case Job::Samples:
        if (inUtterance) {
          size_t room = kMaxUtteranceSamples - std::min(kMaxUtteranceSamples, utterance.size());
          utterance.insert(
              utterance.end(), job.samples.begin(),
              job.samples.begin() + static_cast<std::ptrdiff_t>(std::min(room, job.samples.size())));
        }
        break;
      case Job::End: {
        Heard heard;
        if (inUtterance && !utterance.empty() && ps_start_utt(ps) >= 0) {
          ps_process_raw(ps, utterance.data(), utterance.size(), FALSE, TRUE);
          ps_end_utt(ps);
          int32 score = 0;
          const char* hyp = ps_get_hyp(ps, &score);
          if (hyp) heard.words = hyp;
          heard.phrase = PhraseOf(heard.words);
        }
        inUtterance = false;
        utterance.clear();
        std::lock_guard lock(mutex_);
        results_.push_back(std::move(heard));
        --pending_;
        break;
      }
    }
  }
}

}  // namespace sv::game
