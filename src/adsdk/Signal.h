// A list of listeners that may be added and removed on one thread while the list is raised on another,
// as the advertising SDK's events are. Listeners run on the raising thread, outside the list's lock, so a
// listener may remove itself or others; one removed while a raise is under way may still run that once.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

namespace sv::ads {

template <typename... Args>
class Signal {
 public:
  using Id = uint64_t;  // 0 is never a listener

  Id Add(std::function<void(Args...)> listener) {
    std::lock_guard lock(mutex_);
    listeners_.emplace_back(++next_, std::move(listener));
    return next_;
  }
  void Remove(Id id) {
    std::lock_guard lock(mutex_);
    std::erase_if(listeners_, [id](const auto& l) { return l.first == id; });
  }
  void Clear() {
    std::lock_guard lock(mutex_);
    listeners_.clear();
  }
  void Raise(Args... args) {
    std::vector<std::pair<Id, std::function<void(Args...)>>> copy;
    {
      std::lock_guard lock(mutex_);
      copy = listeners_;
    }
    for (auto& [id, fn] : copy) fn(args...);
  }

 private:
  std::mutex mutex_;
  Id next_ = 0;
  std::vector<std::pair<Id, std::function<void(Args...)>>> listeners_;
};

}  // namespace sv::ads
