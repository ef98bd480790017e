// Players hear each other where they stand. What this device's microphone says while talking goes out as
// Opus (one 20 ms frame of 16 kHz mono per packet) over the relay to the team; what the others say is
// decoded and played on each speaker's avatar as a positioned sound, so distance fades it, and a voice
// with anything solid between speaker and listener (a closed door) is muffled with a low-pass. A dead
// player's voice reaches only the dead.
//
// Frames that do not decode, are not 20 ms, repeat or come late, or come faster than a voice can speak
// are dropped and counted; a speaker's unplayed voice is held for at most kMaxHeldSeconds.
//
// One per App (app.Service<ProximityVoice>()), made when the game registers.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <vector>

#include "engine/App.h"
#include "engine/Event.h"
#include "engine/Ref.h"
#include "game/voice/VoiceDecoder.h"

struct OpusEncoder;

namespace sv {
class AudioSource;
}

namespace sv::game {

class PlayerBehaviour;

class ProximityVoice : public AppService {
 public:
  static constexpr int kSampleRate = 16000;
  static constexpr int kFrameSamples = kSampleRate / 50;  // 20 ms
  static constexpr int kBitrate = 16000;                  // bits per second: clear speech, ~40 bytes a frame
  static constexpr double kChunkSeconds = 0.1;            // decoded voice is played in pieces this long
  static constexpr double kMaxHeldSeconds = 0.3;
  static constexpr double kFrameBurst = VoiceDecoder::kFrameBurst;
  // The positioned voice: full within kNearDistance, fading as kNearDistance / distance beyond it.
  static constexpr float kNearDistance = 1;
  static constexpr float kFarDistance = 30;
  static constexpr float kMuffled = 0.15f;  // high-frequency gain through a door or a wall

  explicit ProximityVoice(App& app);
  ~ProximityVoice() override;

  uint64_t dropped(VoiceDrop d) const { return dropped_[static_cast<size_t>(d)]; }
  uint64_t sent() const { return sent_; }
  uint64_t played() const { return played_; }  // frames played on an avatar

  // For tests and fuzzing: one frame as it came from the network.
  void Receive(int32_t actor, uint16_t sequence, std::span<const uint8_t> opus);
  // Raised for each frame dropped (transient; now).
  Event<int32_t, VoiceDrop> onDropped;

 private:
  struct Speaker {
    VoiceDecoder decoder;
    std::vector<int16_t> pending;  // decoded, not yet played
    double lastFrame = 0;          // real time of the last frame received
    Ref<AudioSource> source;       // on the avatar
  };
  void Send(std::span<const int16_t> frame);
  void Tick();
  void Drop(int32_t actor, VoiceDrop d);
  PlayerBehaviour* Avatar(int32_t actor) const;
  PlayerBehaviour* LocalPlayer() const;
  AudioSource* VoiceSourceOf(Speaker& s, PlayerBehaviour& avatar);
  void Flush(Speaker& s, PlayerBehaviour* avatar);

  App& app_;
  OpusEncoder* encoder_ = nullptr;
  uint16_t sequence_ = 0;
  std::map<int32_t, Speaker> speakers_;
  std::array<uint64_t, static_cast<size_t>(VoiceDrop::Count)> dropped_{};
  uint64_t sent_ = 0;
  uint64_t played_ = 0;
  ListenerHandle frameListener_, voiceListener_, hook_;
};

}  // namespace sv::game
