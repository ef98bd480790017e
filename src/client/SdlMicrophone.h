// The desktop's microphone through SDL2's audio capture, 16 kHz mono 16-bit. SDL's audio thread fills a
// buffer of at most one second (older samples go first when the game falls behind); the main thread
// drains it once a frame.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/App.h"
#include "game/voice/Microphone.h"

namespace sv::client {

class SdlMicrophone : public game::Microphone {
 public:
  // Null with the reason when there is no capture device or it refuses the format.
  static std::unique_ptr<SdlMicrophone> Open(std::string& error);
  ~SdlMicrophone() override;
  void Read(double seconds, std::vector<int16_t>& out) override;

 private:
  SdlMicrophone() = default;
  static void Captured(void* self, uint8_t* stream, int length);
  uint32_t device_ = 0;
  std::mutex mutex_;
  std::vector<int16_t> captured_;
};

// Gives the App's voice the default capture device; without one, phrases said aloud and proximity voice
// turn themselves off with one log line.
void InstallMicrophone(App& app);

}  // namespace sv::client
