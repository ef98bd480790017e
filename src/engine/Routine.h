// Timed routines as C++20 coroutines.
//
// clang-format off
//   Routine IBlink(Light* light) {
//     while (true) {
//       light->SetEnabled(!light->enabled());
//       co_await WaitForSeconds(0.5f);   // game time: stops while the time scale is 0
//     }
//   }
//
//   handle = StartRoutine(IBlink(light));
// clang-format on
//
// Waits: WaitForSeconds (game time), WaitForSecondsRealtime (real time), NextFrame, WaitUntil(pred),
// WaitWhile(pred) (checked once per frame), and `co_await OtherRoutine()` to run a nested routine to its
// end. A routine belongs to the component that started it and is resumed in the routines phase of
// each frame; it ends when it returns, when stopped through its handle or StopAllRoutines, and when its
// component is destroyed or its object deactivated. Stopping destroys the coroutine frame (its locals'
// destructors run); a routine that stops itself runs on to its next wait and ends there.
#pragma once

#include <coroutine>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "engine/Ref.h"

namespace sv {

class App;
class Component;
struct RoutineState;

class Routine {
 public:
  struct promise_type;
  using Handle = std::coroutine_handle<promise_type>;

  struct FinalAwaiter {
    bool await_ready() noexcept { return false; }
    std::coroutine_handle<> await_suspend(Handle h) noexcept;
    void await_resume() noexcept {}
  };

  struct promise_type {
    RoutineState* state = nullptr;  // shared by a routine and the routines it awaits
    std::coroutine_handle<> continuation;
    Routine get_return_object() { return Routine(Handle::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    FinalAwaiter final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception();
  };

  Routine() = default;
  explicit Routine(Handle h) : h_(h) {}
  Routine(Routine&& o) noexcept : h_(std::exchange(o.h_, {})) {}
  Routine& operator=(Routine&& o) noexcept {
    if (this != &o) {
      if (h_) h_.destroy();
      h_ = std::exchange(o.h_, {});
    }
    return *this;
  }
  ~Routine() {
    if (h_) h_.destroy();
  }

  // Awaiting a routine runs it as part of the awaiting one until it returns.
  bool await_ready() const noexcept { return !h_ || h_.done(); }
  std::coroutine_handle<> await_suspend(Handle parent) noexcept;
  void await_resume() const noexcept {}

  Handle handle() const { return h_; }
  Handle Release() { return std::exchange(h_, {}); }

 private:
  Handle h_;
};

enum class WaitKind : uint8_t { None, NextFrame, GameSeconds, RealSeconds, Until, While };

struct RoutineState {
  uint64_t id = 0;
  Ref<Component> owner;
  Component* ownerRaw = nullptr;  // identity for StopAll; only compared, never dereferenced
  Routine root;
  std::coroutine_handle<> leaf;  // the innermost routine, resumed next
  WaitKind wait = WaitKind::None;
  double until = 0;
  int64_t frame = 0;
  std::function<bool()> predicate;
  bool done = false;
  bool stopRequested = false;
  bool running = false;
  App* app = nullptr;
};

// Names a started routine. Empty when the routine ended before its first wait.
class RoutineHandle {
 public:
  RoutineHandle() = default;
  explicit RoutineHandle(uint64_t id) : id_(id) {}
  uint64_t id() const { return id_; }
  explicit operator bool() const { return id_ != 0; }
  void Clear() { id_ = 0; }

 private:
  uint64_t id_ = 0;
};

// Awaitables.
struct WaitBase {
  bool await_ready() const noexcept { return false; }
  void await_resume() const noexcept {}
};
struct NextFrame : WaitBase {
  void await_suspend(Routine::Handle h) const;
};
struct WaitForSeconds : WaitBase {
  explicit WaitForSeconds(double s) : seconds(s) {}
  double seconds;
  void await_suspend(Routine::Handle h) const;
};
struct WaitForSecondsRealtime : WaitBase {
  explicit WaitForSecondsRealtime(double s) : seconds(s) {}
  double seconds;
  void await_suspend(Routine::Handle h) const;
};
// A condition that already holds does not cost a frame: the routine goes straight on.
struct WaitUntil : WaitBase {
  explicit WaitUntil(std::function<bool()> p) : predicate(std::move(p)) {}
  std::function<bool()> predicate;
  bool await_ready() const { return predicate(); }
  void await_suspend(Routine::Handle h);
};
struct WaitWhile : WaitBase {
  explicit WaitWhile(std::function<bool()> p) : predicate(std::move(p)) {}
  std::function<bool()> predicate;
  bool await_ready() const { return !predicate(); }
  void await_suspend(Routine::Handle h);
};

// The per-App list of live routines. Resumes them once per frame, in the order they were started.
class RoutineScheduler {
 public:
  explicit RoutineScheduler(App& app) : app_(app) {}
  ~RoutineScheduler();

  RoutineHandle Start(Component& owner, Routine routine);
  void Stop(uint64_t id);
  void StopAll(const Component* owner);
  void StopEverything();
  bool IsRunning(uint64_t id) const;
  size_t Count() const;

  // Resumes every routine whose wait is over. Routines started during this call wait for the next one.
  void Tick();

 private:
  void Resume(RoutineState& s);
  bool Ready(const RoutineState& s) const;
  void Compact();

  App& app_;
  std::vector<std::unique_ptr<RoutineState>> states_;
  uint64_t nextId_ = 0;
  int ticking_ = 0;
  bool dirty_ = false;
};

}  // namespace sv
