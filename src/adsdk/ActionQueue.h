// Work handed from other threads to the main thread: any thread pushes, the main thread drains once per
// frame. Actions run on the draining thread, outside the lock, in the order pushed; an action pushed while
// the queue drains runs in the same drain.
#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <utility>

namespace sv::ads {

class ActionQueue {
 public:
  void Push(std::function<void()> action) {
    if (!action) return;
    std::lock_guard lock(mutex_);
    actions_.push_back(std::move(action));
  }
  // Takes the oldest action; false when there is none.
  bool TryPop(std::function<void()>& out) {
    std::lock_guard lock(mutex_);
    if (actions_.empty()) return false;
    out = std::move(actions_.front());
    actions_.pop_front();
    return true;
  }
  bool empty() const {
    std::lock_guard lock(mutex_);
    return actions_.empty();
  }

 private:
  mutable std::mutex mutex_;
  std::deque<std::function<void()>> actions_;
};

}  // namespace sv::ads
