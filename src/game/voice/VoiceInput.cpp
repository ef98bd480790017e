#include "game/voice/VoiceInput.h"

#include <cmath>

#include "engine/KeyValueStore.h"
#include "engine/Object.h"
#include "engine/Scene.h"
#include "game/player/PhraseContainer.h"
#include "game/player/PlayerBehaviour.h"

namespace sv::game {

namespace {
// Voice activity: a frame is loud when its RMS stands well above the noise floor and above a fixed
// minimum; talking starts after 3 loud frames (60 ms) with the 5 frames before them, and ends after 25
// quiet ones (half a second), so the pauses between words do not cut a phrase. The 5 held frames go out
// at once, well inside the burst that the relay and the listeners allow a speaker.
constexpr float kMinVoiceRms = 300;
constexpr float kAboveFloor = 3;
constexpr int kStartFrames = 3;
constexpr int kPreRollFrames = 5;
constexpr int kHangoverFrames = 25;
}  // namespace

VoiceInput::VoiceInput(App& app) : app_(app) {
  hook_ = app_.AddPhaseHook(FramePhase::Input, [this] { Tick(); });
}

VoiceInput::~VoiceInput() {
  app_.RemovePhaseHook(FramePhase::Input, hook_);
}

TalkMode VoiceInput::talkMode() const {
  return app_.store().GetInt(kTalkModeKey, 0) == 1 ? TalkMode::VoiceActivity : TalkMode::PushToTalk;
}

void VoiceInput::SetTalkMode(TalkMode mode) {
  app_.store().SetInt(kTalkModeKey, static_cast<int>(mode));
}

void VoiceInput::TurnOff(const std::string& why) {
  note_ = "Phrases said aloud are off: " + why + ". The phrase buttons still work.";
  app_.log().Warning("Voice: " + note_);
}

void VoiceInput::SetMicrophone(std::unique_ptr<Microphone> microphone, const std::string& reason) {
  microphone_ = std::move(microphone);
  if (!microphone_) {
    recognizer_.reset();
    TurnOff(reason.empty() ? "no microphone" : reason);
    return;
  }
  if (recognizerTried_) return;
  recognizerTried_ = true;
  std::string error;
  recognizer_ = PhraseRecognizer::Create(recognizerOptions, error);
  if (!recognizer_) TurnOff(error);
}

bool VoiceInput::SayFile(const std::string& path) {
  std::string error;
  auto file = WavMicrophone::Open(path, error);
  if (!file) {
    app_.log().Error("Voice: " + error);
    return false;
  }
  std::unique_ptr<Microphone> keep = std::move(microphone_);
  SetMicrophone(std::move(file));
  if (keep && !keep->finite()) saved_ = std::move(keep);
  return true;
}

bool VoiceInput::VoiceActive(std::span<const int16_t> frame) {
  double sum = 0;
  for (int16_t s : frame) sum += static_cast<double>(s) * s;
  float rms = static_cast<float>(std::sqrt(sum / static_cast<double>(frame.size())));
  bool loud = rms > kMinVoiceRms && rms > noiseFloor_ * kAboveFloor;
  if (!loud) noiseFloor_ = noiseFloor_ * 0.95f + rms * 0.05f;
  loudFrames_ = loud ? loudFrames_ + 1 : 0;
  quietFrames_ = loud ? 0 : quietFrames_ + 1;
  return talking_ ? quietFrames_ < kHangoverFrames : loudFrames_ >= kStartFrames;
}

void VoiceInput::SetTalking(bool on) {
  if (on == talking_) return;
  talking_ = on;
  if (on) {
    if (recognizer_) recognizer_->BeginUtterance();
    return;
  }
  if (recognizer_) recognizer_->EndUtterance();
  onTalkEnded.Invoke();
}

void VoiceInput::Tick() {
  if (recognizer_)
    for (const auto& heard : recognizer_->Poll()) Deliver(heard);
  if (!microphone_) return;
  microphone_->Read(app_.time().unscaledDeltaTime, buffer_);
  const bool file = microphone_->finite();
  const bool held = file || talkButton_;
  size_t at = 0;
  for (; at + kFrameSamples <= buffer_.size(); at += kFrameSamples) {
    std::span<const int16_t> frame(buffer_.data() + at, kFrameSamples);
    bool on = held;
    if (!file && talkMode() == TalkMode::VoiceActivity) on = VoiceActive(frame) || held;
    bool starting = on && !talking_;
    SetTalking(on);
    if (starting && !held) {
      // The start of the first word was already said when activity was seen.
      for (auto& pre : preRoll_) {
        if (recognizer_) recognizer_->Feed(pre);
        onVoiceFrame.Invoke(std::span<const int16_t>(pre));
      }
    }
    if (talking_) {
      preRoll_.clear();
      if (recognizer_) recognizer_->Feed(frame);
      onVoiceFrame.Invoke(frame);
    } else {
      preRoll_.emplace_back(frame.begin(), frame.end());
      if (preRoll_.size() > kPreRollFrames) preRoll_.pop_front();
    }
  }
  buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(at));
  if (file && microphone_->finished()) {
    // The file's tail, shorter than a frame, is dropped; letting go ends the utterance.
    buffer_.clear();
    SetTalking(false);
    microphone_ = std::move(saved_);
  } else if (!held && talking_ && (file || talkMode() == TalkMode::PushToTalk)) {
    SetTalking(false);
  }
}

void VoiceInput::Deliver(const PhraseRecognizer::Heard& heard) {
  onHeard.Invoke(heard);
  if (!heard.phrase) {
    app_.log().Info(heard.words.empty() ? std::string("Voice: heard nothing")
                                        : "Voice: heard \"" + heard.words + "\", no phrase");
    return;
  }
  app_.log().Info(std::string("Voice: heard \"") + PhraseRecognizer::WordsOf(*heard.phrase) + "\"");
  // The local player's own panel; pressing its button is what a tap does, blocked the same 1.25 s.
  for (PlayerBehaviour* p : app_.FindObjectsOfType<PlayerBehaviour>()) {
    if (!p->isLocal()) continue;
    PhraseContainer* panel = p->phraseContainer.Get();
    PhraseButton* button = panel ? panel->ButtonFor(*heard.phrase) : nullptr;
    if (button && button->button && button->button->Press()) return;
    app_.log().Info("Voice: the phrase panel is blocked or hidden; the phrase is not said");
    return;
  }
}

}  // namespace sv::game
