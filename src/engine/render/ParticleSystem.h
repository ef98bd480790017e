// A particle effect (sparks, the ghost's death burst). Headless runs draw nothing; the component keeps
// whether it plays and how often it was started, so tests can see that an effect went off. The desktop
// front end draws the emission while isPlaying() holds.
#pragma once

#include <cstdint>

#include "engine/Object.h"
#include "engine/Reflect.h"

namespace sv {

class ParticleSystem : public Component {
  SV_COMPONENT(ParticleSystem, Component)

 public:
  bool playOnAwake = false;

  void Reflect(Reflector& r) override { r.Field("playOnAwake", playOnAwake); }
  void Awake() override {
    if (playOnAwake) Play();
  }

  void Play() {
    playing_ = true;
    ++plays_;
  }
  void Stop() { playing_ = false; }
  bool isPlaying() const { return playing_ && isActiveAndEnabled(); }
  // How many times Play was called since creation.
  int32_t playCount() const { return plays_; }

 private:
  bool playing_ = false;
  int32_t plays_ = 0;
};

}  // namespace sv
