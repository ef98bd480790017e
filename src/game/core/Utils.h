// Small static helpers: a uniform pick from a sequence, a delayed call on a worker thread, and the main
// thread's identity captured at start-up.
#pragma once

#include <cstdint>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <thread>
#include <vector>

#include "engine/App.h"

namespace sv::game {

class Utils {
 public:
  // The main thread, captured once per process after the first scene has loaded. Code that must hop back
  // to the main thread compares against it; nothing posts to it.
  static std::thread::id synchronizationContext();
  static void InitUtils();

  // One element of `sequence`, drawn uniformly from the current App's shared generator (an index from 0
  // to size - 1 inclusive), so a pick follows the team-name seed. An empty sequence is a caller's error:
  // it throws std::out_of_range rather than reading past the end.
  template <class Seq>
  static auto Random(const Seq& sequence) {
    std::vector<typename std::iterator_traits<decltype(std::begin(sequence))>::value_type> items(
        std::begin(sequence), std::end(sequence));
    if (items.empty()) throw std::out_of_range("Utils.Random: the sequence is empty");
    int i = App::Current().random().RangeInt(0, static_cast<int>(items.size()) - 1);
    return items[static_cast<size_t>(i)];
  }

  // Runs `function` once on a worker thread after `seconds` (the milliseconds truncated to a whole
  // number). It must not touch scene objects: it does not run on the main thread. An exception it throws
  // stays on the worker.
  static void InvokeDelayed(std::function<void()> function, double seconds);
  static int64_t DelayMilliseconds(double seconds) { return static_cast<int64_t>(seconds * 1000.0); }
};

}  // namespace sv::game
