// Events: lists of listeners with a handle to remove one.
//
// Invoke runs every listener now, synchronously, in the order they were added. Listeners added during
// an Invoke are not called by that Invoke; listeners removed during it are not called after removal.
// Arguments are passed by reference and are transient: a listener must copy what it wants to keep.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace sv {

struct ListenerHandle {
  uint64_t id = 0;
  explicit operator bool() const { return id != 0; }
};

template <class... Args>
class Event {
 public:
  using Fn = std::function<void(Args...)>;

  ListenerHandle AddListener(Fn fn) {
    listeners_.push_back({++nextId_, std::move(fn)});
    return {listeners_.back().id};
  }
  void RemoveListener(ListenerHandle h) {
    for (auto& l : listeners_)
      if (l.id == h.id) l.fn = nullptr;
    if (depth_ == 0) Compact();
  }
  void RemoveAllListeners() {
    for (auto& l : listeners_) l.fn = nullptr;
    if (depth_ == 0) Compact();
  }
  size_t ListenerCount() const {
    size_t n = 0;
    for (auto& l : listeners_) n += l.fn != nullptr;
    return n;
  }

  void Invoke(Args... args) {
    size_t n = listeners_.size();
    ++depth_;
    for (size_t i = 0; i < n; ++i) {
      if (listeners_[i].fn) {
        auto fn = listeners_[i].fn;  // the listener may remove itself while running
        fn(args...);
      }
    }
    if (--depth_ == 0) Compact();
  }

 private:
  struct Listener {
    uint64_t id;
    Fn fn;
  };
  void Compact() {
    std::erase_if(listeners_, [](const Listener& l) { return !l.fn; });
  }
  std::vector<Listener> listeners_;
  uint64_t nextId_ = 0;
  int depth_ = 0;
};

}  // namespace sv
