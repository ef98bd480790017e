// Clocks of one device. Game time follows the time scale; real time does not.
#pragma once

#include <cstdint>

namespace sv {

struct Time {
  double time = 0;                  // game seconds since the App started
  float deltaTime = 0;              // game seconds of the current frame (real delta times the scale)
  double realtimeSinceStartup = 0;  // real seconds since the App started
  float unscaledDeltaTime = 0;      // real seconds of the current frame
  float timeScale = 1;              // 0 pauses game time; real-time waits still run
  int64_t frameCount = 0;           // frames completed before the current one
  double fixedStep = 1.0 / 60.0;    // the real delta of one headless step
};

}  // namespace sv
