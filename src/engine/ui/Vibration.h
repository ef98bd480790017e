// The device's vibration motor. Game code asks for a short buzz; what makes it is a device installed by
// the front end (a controller's rumble on the desktop). Without one, asking does nothing, which is the
// normal case for headless runs and for machines with no motor.
#pragma once

#include <memory>

#include "engine/App.h"

namespace sv {

// Something that can shake. Installed once per App by the front end that owns the hardware.
class VibrationDevice {
 public:
  virtual ~VibrationDevice() = default;
  // Starts a buzz of about `seconds`; returns at once.
  virtual void Rumble(double seconds) = 0;
};

class Vibration : public AppService {
 public:
  // A phone's short tap, which is what a wheel's tick feels like.
  static constexpr double kShortSeconds = 0.05;

  explicit Vibration(App&) {}
  // Replaces the device; null removes it.
  void SetDevice(std::unique_ptr<VibrationDevice> device) { device_ = std::move(device); }
  bool hasDevice() const { return device_ != nullptr; }
  void Vibrate(double seconds = kShortSeconds) {
    if (device_) device_->Rumble(seconds);
  }

 private:
  std::unique_ptr<VibrationDevice> device_;
};

}  // namespace sv
