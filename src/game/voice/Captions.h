// Captions: a short line for each sound that matters to play (a phrase said, by whom; the radio's
// replies; the ghost's hunt and pre-hunt sounds and its footsteps while it hunts; doors; the EMF reader's
// beeps), with an arrow pointing from the listener towards the sound. Built from what the device's audio
// system actually plays, so a caption appears exactly when, and where, the sound is heard.
//
// The option is off by default and kept in the key-value store ("Captions"); when on, the lines show on
// the local player's HUD. The lines are made either way, for the runner's event log.
//
// One per App (app.Service<Captions>()), made when the game registers.
#pragma once

#include <deque>
#include <string>

#include "engine/App.h"
#include "engine/Event.h"
#include "engine/Ref.h"
#include "engine/audio/AudioBackend.h"

namespace sv {
class Text;
class GameObject;
}  // namespace sv

namespace sv::game {

struct Caption {
  std::string text;  // "Hunter1: \"Give me a sign!\"", "A door closes"
  std::string arrow;  // towards the sound from where the listener faces: "↑" ahead ... "↖"; empty when flat
  double time = 0;    // real seconds since the App started
};

class Captions : public AppService {
 public:
  static constexpr const char* kEnabledKey = "Captions";
  static constexpr double kShowSeconds = 4;
  static constexpr size_t kMaxLines = 4;

  explicit Captions(App& app);
  ~Captions() override;

  bool enabled() const;
  void SetEnabled(bool on);
  // The lines shown now, oldest first.
  const std::deque<Caption>& lines() const { return lines_; }
  // A new caption (now; transient).
  Event<const Caption&> onCaption;

  // The caption of a play, or an empty text when the sound is not one that is captioned.
  std::string TextFor(const VoiceDesc& play) const;

 private:
  void OnPlay(const VoiceDesc& play);
  void Tick();
  std::string ArrowTowards(Vector3 position) const;

  App& app_;
  std::deque<Caption> lines_;
  Ref<Text> label_;
  bool shown_ = false;
  ListenerHandle playListener_, hook_;
};

}  // namespace sv::game
