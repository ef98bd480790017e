// A device's typed events: what happened in the game, told by the code that did it to whoever listens,
// one channel per event type (any copyable struct).
//
// Raise runs the listeners of that type now, synchronously, in the order they were added, and returns
// when the last one has run. The event is transient: a listener gets a reference valid during its call
// only, and copies whatever it wants to keep (the runner's log queues its lines and writes them at its
// own point of the frame). As with Event, a listener added during a raise is not called by that raise
// (nor by a raise nested in it), and one removed during a raise is not called after its removal. Raising
// with nobody listening costs a lookup and allocates nothing; raising never allocates.
//
// Listen returns a Subscription that removes the listener when it goes (or on Reset). It may outlive the
// bus: it then removes nothing.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace sv {

class EventBus;

namespace detail {
struct EventChannelBase {
  virtual ~EventChannelBase() = default;
  virtual void Remove(uint64_t id) = 0;
  virtual void Settle() = 0;  // the walk is over: the removed go, the added join
  virtual size_t LiveCount() const = 0;
  int depth = 0;
};
template <class T>
struct EventChannel final : EventChannelBase {
  struct Listener {
    uint64_t id;
    std::function<void(const T&)> fn;
    bool live = true;
  };
  std::vector<Listener> listeners, added;
  void Remove(uint64_t id) override {
    std::erase_if(added, [id](const Listener& l) { return l.id == id; });
    for (auto& l : listeners)
      if (l.id == id) l.live = false;
    if (depth == 0) Settle();
  }
  void Settle() override {
    std::erase_if(listeners, [](const Listener& l) { return !l.live; });
    for (auto& l : added) listeners.push_back(std::move(l));
    added.clear();
  }
  size_t LiveCount() const override {
    size_t n = added.size();
    for (auto& l : listeners) n += l.live;
    return n;
  }
};

struct EventBusCore {
  std::vector<std::unique_ptr<EventChannelBase>> channels;
  uint64_t nextId = 0;
};
}  // namespace detail

class Subscription {
 public:
  Subscription() = default;
  Subscription(Subscription&& o) noexcept { *this = std::move(o); }
  Subscription& operator=(Subscription&& o) noexcept;
  Subscription(const Subscription&) = delete;
  Subscription& operator=(const Subscription&) = delete;
  ~Subscription() { Reset(); }

  // Removes the listener now (it is not called again, even later in a raise that is running).
  void Reset();
  explicit operator bool() const { return id_ != 0; }

 private:
  friend class EventBus;
  Subscription(std::weak_ptr<detail::EventBusCore> core, size_t type, uint64_t id)
      : core_(std::move(core)), type_(type), id_(id) {}
  std::weak_ptr<detail::EventBusCore> core_;
  size_t type_ = 0;
  uint64_t id_ = 0;
};

class EventBus {
 public:
  EventBus();
  EventBus(const EventBus&) = delete;
  EventBus& operator=(const EventBus&) = delete;

  template <class T>
  [[nodiscard]] Subscription Listen(std::function<void(const T&)> fn) {
    auto& ch = Get<T>();
    uint64_t id = ++core_->nextId;
    // Adding to the list being walked would move the listener that is running; it joins after the walk.
    (ch.depth > 0 ? ch.added : ch.listeners).push_back({id, std::move(fn)});
    return Subscription(core_, TypeId<T>(), id);
  }

  template <class T>
  void Raise(const T& event) {
    size_t type = TypeId<T>();
    if (type >= core_->channels.size() || !core_->channels[type]) return;
    auto& ch = static_cast<detail::EventChannel<T>&>(*core_->channels[type]);
    // Walked by index over a list that does not change during the walk: additions wait in `added`,
    // removals only clear the listener's flag, so the running function is never moved or destroyed.
    struct Depth {
      detail::EventChannelBase& ch;
      explicit Depth(detail::EventChannelBase& c) : ch(c) { ++ch.depth; }
      ~Depth() {
        if (--ch.depth == 0) ch.Settle();
      }
      Depth(const Depth&) = delete;
      Depth& operator=(const Depth&) = delete;
    } depth(ch);
    size_t n = ch.listeners.size();
    for (size_t i = 0; i < n; ++i)
      if (ch.listeners[i].live) ch.listeners[i].fn(event);
  }

  template <class T>
  size_t ListenerCount() const {
    size_t type = TypeId<T>();
    if (type >= core_->channels.size() || !core_->channels[type]) return 0;
    return core_->channels[type]->LiveCount();
  }

 private:
  // A small dense number per event type, the same in every bus of the process.
  static size_t NextTypeId();
  template <class T>
  static size_t TypeId() {
    static const size_t id = NextTypeId();
    return id;
  }

  template <class T>
  detail::EventChannel<T>& Get() {
    size_t type = TypeId<T>();
    if (type >= core_->channels.size()) core_->channels.resize(type + 1);
    if (!core_->channels[type]) core_->channels[type] = std::make_unique<detail::EventChannel<T>>();
    return static_cast<detail::EventChannel<T>&>(*core_->channels[type]);
  }

  std::shared_ptr<detail::EventBusCore> core_;
};

inline EventBus::EventBus() : core_(std::make_shared<detail::EventBusCore>()) {}

inline size_t EventBus::NextTypeId() {
  static std::atomic<size_t> next{0};
  return next.fetch_add(1, std::memory_order_relaxed);
}

inline Subscription& Subscription::operator=(Subscription&& o) noexcept {
  if (this != &o) {
    Reset();
    core_ = std::move(o.core_);
    type_ = o.type_;
    id_ = std::exchange(o.id_, 0);
  }
  return *this;
}

inline void Subscription::Reset() {
  if (id_ == 0) return;
  if (auto core = core_.lock(); core && type_ < core->channels.size() && core->channels[type_])
    core->channels[type_]->Remove(id_);
  core_.reset();
  id_ = 0;
}

}  // namespace sv
