/*
 * Runs timed coroutines from their start to their teardown. Start gives a coroutine a RoutineState
 * and runs it to its first wait; the wait writes into that state what it waits for and which
 * coroutine to resume, and Tick later asks Ready and calls Resume. Nested routines share the state
 * of the routine that awaits them. Stopping only sets a flag; Compact frees flagged and finished
 * states once ticking_ is back at zero, so no coroutine frame is destroyed while it runs.
 */
#include "engine/Routine.h"

#include <algorithm>
#include <exception>

#include "engine/App.h"

namespace sv {

namespace {
constexpr double kTimeEpsilon = 1e-7;  // sums of 1/60 drift below this; a frame is 1.6e-2
}

// A nested routine passes control straight to the one awaiting it, within the same resume and
// without costing a frame. A root has no continuation, so it marks the state done and stays
// suspended until its state is freed.
std::coroutine_handle<> Routine::FinalAwaiter::await_suspend(Handle h) noexcept {
  auto& p = h.promise();
  if (p.continuation) {
    if (p.state) p.state->leaf = p.continuation;
    return p.continuation;
  }
  if (p.state) p.state->done = true;
  return std::noop_coroutine();
}

void Routine::promise_type::unhandled_exception() {
  // A routine's failure is a failure of that routine alone: log it and end the routine.
  std::string what = "unknown exception";
  try {
    throw;
  } catch (const std::exception& e) {
    what = e.what();
  } catch (...) {
  }
  if (state) {
    state->done = true;
    if (state->app) state->app->log().Error("Routine failed: " + what);
  }
}

// The child starts at once, and leaf moves to it so that the next resume goes to the innermost
// routine rather than the parent.
std::coroutine_handle<> Routine::await_suspend(Handle parent) noexcept {
  auto& child = h_.promise();
  child.state = parent.promise().state;
  child.continuation = parent;
  if (child.state) child.state->leaf = h_;
  return h_;
}

void NextFrame::await_suspend(Routine::Handle h) const {
  auto* s = h.promise().state;
  s->wait = WaitKind::NextFrame;
  // Ready asks for a frameCount above this before it lets the routine go on.
  s->frame = s->app->CurrentFrameIndex();
  s->leaf = h;
}
void WaitForSeconds::await_suspend(Routine::Handle h) const {
  auto* s = h.promise().state;
  s->wait = WaitKind::GameSeconds;
  s->until = s->app->time().time + seconds;
  s->frame = s->app->CurrentFrameIndex();
  s->leaf = h;
}
void WaitForSecondsRealtime::await_suspend(Routine::Handle h) const {
  auto* s = h.promise().state;
  s->wait = WaitKind::RealSeconds;
  s->until = s->app->time().realtimeSinceStartup + seconds;
  s->frame = s->app->CurrentFrameIndex();
  s->leaf = h;
}
void WaitUntil::await_suspend(Routine::Handle h) {
  auto* s = h.promise().state;
  s->wait = WaitKind::Until;
  s->predicate = std::move(predicate);
  s->frame = s->app->CurrentFrameIndex();
  s->leaf = h;
}
void WaitWhile::await_suspend(Routine::Handle h) {
  auto* s = h.promise().state;
  s->wait = WaitKind::While;
  s->predicate = std::move(predicate);
  s->frame = s->app->CurrentFrameIndex();
  s->leaf = h;
}

RoutineScheduler::~RoutineScheduler() {
  StopEverything();
}

RoutineHandle RoutineScheduler::Start(Component& owner, Routine routine) {
  auto h = routine.handle();
  if (!h || h.done()) return {};
  auto state = std::make_unique<RoutineState>();
  state->id = ++nextId_;
  state->owner.Reset(&owner);
  state->ownerRaw = &owner;
  state->app = &app_;
  state->leaf = h;
  // Must be set before Resume, because the waits reach their state through the promise.
  h.promise().state = state.get();
  state->root = std::move(routine);
  RoutineState& s = *state;
  // The state lives on the heap, so s stays valid when routines started inside Resume make states_
  // grow.
  states_.push_back(std::move(state));
  // Runs up to the first wait now, like any call.
  Resume(s);
  if (s.done || s.stopRequested) {
    uint64_t id = s.id;
    dirty_ = true;
    if (!ticking_) Compact();
    (void)id;
    return {};
  }
  return RoutineHandle(s.id);
}

void RoutineScheduler::Resume(RoutineState& s) {
  // Cleared before resuming, because the routine records its next wait while it runs.
  s.wait = WaitKind::None;
  s.predicate = nullptr;
  s.running = true;
  ++ticking_;
  s.leaf.resume();
  --ticking_;
  s.running = false;
  if (s.done) dirty_ = true;
}

bool RoutineScheduler::Ready(const RoutineState& s) const {
  const Time& t = app_.time();
  switch (s.wait) {
    case WaitKind::None:
      return true;
    case WaitKind::NextFrame:
      return t.frameCount > s.frame;
    case WaitKind::GameSeconds:
      // Half a second begun at 1.0 gives an until of 1.5; a clock that has summed to 1.49999999
      // still counts as there, rather than costing one more frame.
      return t.time + kTimeEpsilon >= s.until;
    case WaitKind::RealSeconds:
      return t.realtimeSinceStartup + kTimeEpsilon >= s.until;
    case WaitKind::Until:
      // The frame test comes first so that the predicate, already tried by await_ready when the
      // wait began, is not called again in that frame.
      return t.frameCount > s.frame && s.predicate();
    case WaitKind::While:
      return t.frameCount > s.frame && !s.predicate();
  }
  return false;
}

void RoutineScheduler::Tick() {
  ++ticking_;
  // Fixed before the loop: routines started meanwhile are appended beyond n, and nothing is erased
  // while ticking_ is above zero.
  size_t n = states_.size();
  for (size_t i = 0; i < n; ++i) {
    RoutineState* s = states_[i].get();
    if (s->done || s->stopRequested) continue;
    if (!s->owner) {  // the owner went without telling us
      s->stopRequested = true;
      dirty_ = true;
      continue;
    }
    if (!Ready(*s)) continue;
    Resume(*s);
  }
  --ticking_;
  if (dirty_ && !ticking_) Compact();
}

void RoutineScheduler::Compact() {
  dirty_ = false;
  // Destroying a frame runs destructors that may stop other routines; take the dead ones out first.
  std::vector<std::unique_ptr<RoutineState>> dead;
  auto it = std::stable_partition(states_.begin(), states_.end(),
                                  [](auto& s) { return !(s->done || s->stopRequested) || s->running; });
  for (auto j = it; j != states_.end(); ++j) dead.push_back(std::move(*j));
  states_.erase(it, states_.end());
  dead.clear();
}

void RoutineScheduler::Stop(uint64_t id) {
  for (auto& s : states_)
    if (s->id == id && !s->done) {
      s->stopRequested = true;
      dirty_ = true;
    }
  if (!ticking_) Compact();
}

void RoutineScheduler::StopAll(const Component* owner) {
  bool any = false;
  for (auto& s : states_)
    if (s->ownerRaw == owner && !s->done && !s->stopRequested) {
      s->stopRequested = true;
      any = true;
    }
  if (any) {
    dirty_ = true;
    if (!ticking_) Compact();
  }
}

void RoutineScheduler::StopEverything() {
  for (auto& s : states_) s->stopRequested = true;
  dirty_ = true;
  if (!ticking_) Compact();
}

bool RoutineScheduler::IsRunning(uint64_t id) const {
  for (auto& s : states_)
    if (s->id == id) return !s->done && !s->stopRequested;
  return false;
}

size_t RoutineScheduler::Count() const {
  size_t n = 0;
  for (auto& s : states_) n += !s->done && !s->stopRequested;
  return n;
}

}  // namespace sv
