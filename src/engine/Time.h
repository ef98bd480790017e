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

// Turns the real time between a window's presented frames into whole fixed steps, so that the game
// runs at the pace of the wall clock whatever the display's refresh rate: a frame shorter than what is
// left of a step runs none, a long one several. Time owed beyond `maxBehind` (a stall, a dragged window)
// is given up rather than caught up in a burst.
class StepClock {
 public:
  explicit StepClock(double step = 1.0 / 60.0, double maxBehind = 0.25)
      : step_(step), maxBehind_(maxBehind) {}
  // The steps to run for `realSeconds` more of wall clock (negative or not finite counts as none).
  int Advance(double realSeconds) {
    if (realSeconds > 0 && realSeconds < 1e9) owed_ += realSeconds;
    if (owed_ > maxBehind_) owed_ = maxBehind_;
    // A frame time that is a step to within rounding (1/60 s as the display reports it) is one step.
    auto steps = static_cast<int>((owed_ + step_ * 1e-6) / step_);
    owed_ -= steps * step_;
    if (owed_ < 0) owed_ = 0;
    return steps;
  }
  double owed() const { return owed_; }  // real seconds not yet stepped
  double step() const { return step_; }

 private:
  double step_;
  double maxBehind_;
  double owed_ = 0;
};

}  // namespace sv
