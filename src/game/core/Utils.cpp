#include "game/core/Utils.h"

#include <atomic>
#include <chrono>
#include <mutex>

namespace sv::game {

namespace {
// Process-wide by nature (there is one main thread per process), written once.
std::once_flag gInitOnce;
std::thread::id gMainThread;
}  // namespace

std::thread::id Utils::synchronizationContext() {
  return gMainThread;
}

void Utils::InitUtils() {
  std::call_once(gInitOnce, [] { gMainThread = std::this_thread::get_id(); });
}

void Utils::InvokeDelayed(std::function<void()> function, double seconds) {
  int64_t ms = DelayMilliseconds(seconds);
  std::thread([function = std::move(function), ms] {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    try {
      function();
    } catch (...) {
      // Stays in the background task, as the caller was promised.
    }
  }).detach();
}

}  // namespace sv::game
