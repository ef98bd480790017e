// What the engine asks of a sound output, and the headless output that plays nothing and records
// everything it was asked, so tests assert on sound.
//
// The interface follows a 3D sound library such as OpenAL: a voice is one clip playing (a source's own
// clip, or a one-shot over it), with a gain, a pitch, a position and distance attenuation; the listener
// is a pose. A desktop backend maps a clip to a buffer, a voice to a library source, minDistance to the
// reference distance and maxDistance to the maximum distance, and blends 2D and 3D by spatialBlend.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/Math.h"

namespace sv {

class AudioClip;

struct VoiceParams {
  float gain = 1;           // linear: the source's volume x the one-shot's scale x its mixer group's gain
  float pitch = 1;          // playback rate; 1 is the clip's own speed
  float spatialBlend = 0;   // 0 plays flat (2D), 1 fully positioned (3D)
  float minDistance = 1;    // world units within which the 3D sound is at full gain
  float maxDistance = 500;  // world units beyond which it is attenuated no further
  bool loop = false;
  // Gain of the high frequencies, 0..1: 1 leaves the sound as it is, lower muffles it (a voice heard
  // through a closed door). A backend without filters plays it unmuffled.
  float lowPass = 1;
  Vector3 position;  // world position of the source
  bool operator==(const VoiceParams&) const = default;
};

struct VoiceDesc {
  uint64_t id = 0;
  std::shared_ptr<const AudioClip> clip;  // kept alive by the engine while the voice exists
  uint64_t sourceObject = 0;              // instance id of the source's scene object
  std::string sourceName;                 // the source object's name, for logs and records
  bool oneShot = false;
  double time = 0;    // real seconds since the App started, when the play was asked
  int64_t frame = 0;  // index of that frame
  VoiceParams params;
};

// The room the listener stands in, as it colours positioned sounds: how long a sound rings on (seconds
// for a fall of 60 dB) and how loud the ringing is. No decay is open air: dry.
struct ReverbParams {
  float decaySeconds = 0;
  float gain = 0.3f;
  bool operator==(const ReverbParams&) const = default;
};

class AudioBackend {
 public:
  virtual ~AudioBackend() = default;
  // Calls run on the main thread, inside the frame. Voice ids are never reused by one App.
  virtual void Play(const VoiceDesc& voice) = 0;
  virtual void Update(uint64_t voice, const VoiceParams& params) = 0;
  // Also called for a voice that reached its end, so a backend can free its resources.
  virtual void Stop(uint64_t voice) = 0;
  virtual void SetListener(Vector3 position, Vector3 forward, Vector3 up) = 0;
  // A backend without effects plays every room dry.
  virtual void SetReverb(const ReverbParams&) {}
};

// One play as the headless backend saw it.
struct PlayRecord {
  uint64_t voice = 0;
  std::string clip;    // the clip's resource path ("GameSounds/EMF_short"), or its name if made in code
  std::string source;  // name of the source's scene object
  uint64_t sourceObject = 0;
  bool oneShot = false;
  double time = 0;     // real seconds since the App started
  int64_t frame = 0;   // index of the frame in which the play was asked
  VoiceParams params;  // as at the start
};

class HeadlessAudioBackend : public AudioBackend {
 public:
  void Play(const VoiceDesc& voice) override;
  void Update(uint64_t voice, const VoiceParams& params) override;
  void Stop(uint64_t voice) override;
  void SetListener(Vector3 position, Vector3 forward, Vector3 up) override;

  const std::vector<PlayRecord>& plays() const { return plays_; }
  // Voices stopped or ended, in order.
  const std::vector<uint64_t>& stops() const { return stops_; }
  // The latest parameters of a voice (after Update calls), or null for an unknown voice.
  const VoiceParams* Current(uint64_t voice) const;
  // Plays of a clip path (or name), in order.
  std::vector<PlayRecord> PlaysOf(std::string_view clip) const;
  Vector3 listenerPosition() const { return listenerPosition_; }
  void SetReverb(const ReverbParams& reverb) override { reverb_ = reverb; }
  const ReverbParams& reverb() const { return reverb_; }
  void Clear();
  // Keeps memory bounded in long headless runs; 0 means unbounded. The oldest half goes when full.
  void SetCapacity(size_t maxRecords) { capacity_ = maxRecords; }

 private:
  std::vector<PlayRecord> plays_;
  std::vector<uint64_t> stops_;
  size_t capacity_ = 100000;
  std::vector<std::pair<uint64_t, VoiceParams>> current_;
  Vector3 listenerPosition_;
  ReverbParams reverb_;
};

}  // namespace sv
