// The sound under everything else, on a device whose sound someone hears: the night outside or the
// room's tone inside, the house creaking now and then, the sting as a hunt begins, the theme on the
// start screen and the character menu, the reverb of the room the listener stands in, and every walker's
// footsteps by what the floor is made of.
//
// None of it is game state: its chance comes from its own generator, never the mission's, so a creak
// changes nothing a team agrees on. A headless run, which hears nothing, has no sound bed, and its
// record of sounds stays what the game itself asked for.
//
// The house is not this library's to read: the front end tells it where a point stands (`placeAt`) and
// who walks (`walkers`).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/EventBus.h"
#include "engine/Math.h"
#include "engine/Object.h"
#include "engine/Random.h"
#include "engine/audio/AudioBackend.h"
#include "engine/audio/AudioSource.h"

namespace sv::game {

enum class FloorMaterial : uint8_t { Wood, Tiles, Carpet, Gravel };

// Where a point stands: outside (no room), or in a room of that name and size.
struct Place {
  bool inside = false;
  std::string room;
  float volume = 0;  // cubic metres of the room
  bool operator==(const Place&) const = default;
};

class SoundBed : public Component {
  SV_COMPONENT(SoundBed, Component)
 public:
  static constexpr const char* outsideClip = "GameSounds/Ambience/Outside";
  static constexpr const char* roomToneClip = "GameSounds/Ambience/RoomTone";
  static constexpr const char* creaksFolder = "GameSounds/Ambience/Creaks/";
  static constexpr const char* stingClip = "GameSounds/Ambience/HuntSting";
  static constexpr const char* themeClip = "GameSounds/Ambience/Theme";
  static constexpr const char* footstepsFolder = "GameSounds/Footsteps/";
  static constexpr const char* ghostBreathClip = "GameSounds/Ghost/Breath";
  static constexpr const char* ghostWhisperPrefix = "GameSounds/Ghost/Whisper_";
  // The screens before a mission, where the theme plays instead of the night.
  static bool IsMenuScene(std::string_view scene) {
    return scene == "StartScreen" || scene == "CharacterMenu";
  }
  // A stride: a walker who covered this much ground on the floor takes a step.
  static constexpr float strideMetres = 0.75f;
  // Seconds between creaks, at random within these bounds.
  static constexpr float creakMinSeconds = 6, creakMaxSeconds = 20;

  std::function<Place(Vector3)> placeAt;
  struct Walker {
    uint64_t id;  // the same walker keeps the same id frame after frame
    Vector3 feet;
  };
  std::function<std::vector<Walker>()> walkers;
  // Where the ghost is, while there is one.
  std::function<std::optional<Vector3>()> ghostAt;
  // Seconds between the hunting ghost's whispers, at random within these bounds.
  static constexpr float whisperMinSeconds = 3, whisperMaxSeconds = 8;

  // A room's floor by the room's name (the house names its rooms for what they are); outside is gravel.
  static FloorMaterial FloorOf(const Place& place);
  static const char* MaterialName(FloorMaterial material);
  // How a room rings: longer the larger it is, dry outside.
  static ReverbParams ReverbOf(const Place& place);

  void Awake() override;
  void Update() override;
  void OnDestroy() override;

 private:
  AudioSource& MakeSource(const char* name, const char* group, float spatialBlend);
  void PlayBed(const char* clip, AudioSource& source);
  void StepWalkers();
  void BreatheWhileHunting(double now);

  Random random_{0};
  AudioSource* bed_ = nullptr;    // the outside or the room tone, looping
  AudioSource* music_ = nullptr;  // the theme
  AudioSource* creak_ = nullptr;  // placed about the listener
  AudioSource* sting_ = nullptr;
  AudioSource* ghost_ = nullptr;  // follows the hunting ghost
  double nextWhisper_ = 0;
  std::string bedClip_;
  Place place_;
  bool placeKnown_ = false;
  double nextCreak_ = 0;
  bool hunting_ = false;
  Subscription huntStarted_, huntEnded_;
  struct Feet {
    Vector3 last;
    float walked = 0;
    int step = 0;
    AudioSource* source = nullptr;
    bool seen = false;
  };
  std::map<uint64_t, Feet> feet_;
};

}  // namespace sv::game
