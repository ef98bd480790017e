// The device's voice: reads the microphone once a frame, decides when the player is talking (the talk key
// held, or voice activity, as the settings say), hands each utterance to the phrase recogniser and each
// 20 ms frame said to whoever listens (proximity voice). A phrase that the recogniser heard is pressed on
// the local player's phrase panel, so it travels exactly as a tapped phrase does and is blocked with it.
//
// One per App (app.Service<VoiceInput>()). Without a microphone or a speech model, phrases said aloud
// are off: one line in the log, a note for the settings window, and the phrase buttons work as before.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "engine/App.h"
#include "engine/Event.h"
#include "game/voice/Microphone.h"
#include "game/voice/PhraseRecognizer.h"

namespace sv::game {

enum class TalkMode : int { PushToTalk = 0, VoiceActivity = 1 };

class VoiceInput : public AppService {
 public:
  // Key-value store settings.
  static constexpr const char* kTalkModeKey = "VoiceTalkMode";  // 0 push-to-talk (default), 1 voice activity
  static constexpr KeyCode kTalkKey = KeyCode::R;               // held to talk on a keyboard
  static constexpr int kFrameSamples = Microphone::kSampleRate / 50;  // 20 ms

  explicit VoiceInput(App& app);
  ~VoiceInput() override;

  // ---- sources ----
  // Installs the microphone and, on first use, the recogniser. Null, or a failed recogniser, turns
  // phrases said aloud off with one log line (`reason` says why a null microphone is missing).
  void SetMicrophone(std::unique_ptr<Microphone> microphone, const std::string& reason = {});
  // Says a WAV file into the microphone now, the talk key held while it plays (the runner's "say-audio").
  // False, with the reason in the log, when the file cannot be read.
  bool SayFile(const std::string& path);
  // The recogniser's options, read when the recogniser is first made.
  PhraseRecognizerOptions recognizerOptions;

  // ---- state ----
  // Whether phrases said aloud are heard; when not, `note` says why, for the settings window.
  bool phrasesAvailable() const { return recognizer_ != nullptr; }
  bool voiceAvailable() const { return microphone_ != nullptr; }
  const std::string& note() const { return note_; }
  TalkMode talkMode() const;
  void SetTalkMode(TalkMode mode);
  // Push-to-talk held down: the desktop's talk key, or the talk button on a touch screen.
  void SetTalkHeld(bool held) { talkButton_ = held; }
  bool talking() const { return talking_; }
  // Utterances handed to the recogniser and not yet answered.
  int pendingUtterances() const { return recognizer_ ? recognizer_->pending() : 0; }

  // ---- events (run now, on the main thread; the samples are transient) ----
  // Each 20 ms frame said while talking.
  Event<std::span<const int16_t>> onVoiceFrame;
  // Talking stopped (the last frame has gone out).
  Event<> onTalkEnded;
  // What the recogniser heard in an utterance, phrase or not.
  Event<const PhraseRecognizer::Heard&> onHeard;

 private:
  void Tick();
  void SetTalking(bool on);
  bool VoiceActive(std::span<const int16_t> frame);
  void Deliver(const PhraseRecognizer::Heard& heard);
  void TurnOff(const std::string& why);

  App& app_;
  ListenerHandle hook_;
  std::unique_ptr<Microphone> microphone_;
  std::unique_ptr<Microphone> saved_;  // the real microphone while a file is said
  std::unique_ptr<PhraseRecognizer> recognizer_;
  bool recognizerTried_ = false;
  std::string note_;
  std::vector<int16_t> buffer_;               // captured, not yet cut into frames
  std::deque<std::vector<int16_t>> preRoll_;  // the frames just before voice activity began
  bool talking_ = false;
  bool talkButton_ = false;
  float noiseFloor_ = 100;  // running RMS of frames without voice
  int loudFrames_ = 0;
  int quietFrames_ = 0;
};

}  // namespace sv::game
