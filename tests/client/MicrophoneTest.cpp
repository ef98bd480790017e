// The desktop microphone through SDL2's capture: on SDL's dummy driver (a capture device that hears
// silence, so no sound card is needed) it opens and delivers 16 kHz samples as time passes; where capture
// cannot be had, voice turns itself off with one line and a note for the settings.
#include "client/SdlMicrophone.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "game/voice/VoiceInput.h"

namespace sv::client {
namespace {

TEST(SdlMicrophone, TheDummyCaptureDeviceDeliversSamplesAndNoDeviceTurnsVoiceOff) {
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  std::string error;
  auto mic = SdlMicrophone::Open(error);
  ASSERT_TRUE(mic) << error;
  std::vector<int16_t> got;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (got.size() < 1600 && std::chrono::steady_clock::now() < deadline) {
    mic->Read(0, got);
    std::this_thread::yield();
  }
  EXPECT_GE(got.size(), 1600u) << "a tenth of a second of capture did not arrive";
  mic.reset();

  ::setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  App app;
  InstallMicrophone(app);
  auto& voice = app.Service<game::VoiceInput>();
  EXPECT_FALSE(voice.voiceAvailable());
  EXPECT_FALSE(voice.phrasesAvailable());
  EXPECT_FALSE(voice.note().empty());
  EXPECT_EQ(app.log().Count("Phrases said aloud are off"), 1);
  ::unsetenv("SDL_AUDIODRIVER");
}

}  // namespace
}  // namespace sv::client
