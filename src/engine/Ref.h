// Non-owning handles that know when their target is gone.
//
// Every GameObject and Component owns a life token; a Ref holds the target's address and a weak view
// of its token, so a routine, a queued call or a listener that outlives its target reads null instead
// of freed memory. Refs are cheap to copy and compare.
#pragma once

#include <memory>

namespace sv {

// The token an object hands out to its Refs. Reset when the object is destroyed.
class LifeToken {
 public:
  LifeToken() : token_(std::make_shared<char>(0)) {}
  LifeToken(const LifeToken&) : LifeToken() {}  // a copy is a new life
  LifeToken& operator=(const LifeToken&) { return *this; }
  void Kill() { token_.reset(); }
  bool Alive() const { return token_ != nullptr; }
  std::weak_ptr<char> Watch() const { return token_; }

 private:
  std::shared_ptr<char> token_;
};

template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* target) { Reset(target); }
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  Ref(const Ref<U>& other) : ptr_(other.ptr_), watch_(other.watch_) {}

  void Reset(T* target = nullptr) {
    ptr_ = target;
    watch_ = target ? target->Life().Watch() : std::weak_ptr<char>{};
  }
  // The target, or null when it was never set or has been destroyed.
  T* Get() const { return (ptr_ && !watch_.expired()) ? ptr_ : nullptr; }
  T* operator->() const { return Get(); }
  T& operator*() const { return *Get(); }
  explicit operator bool() const { return Get() != nullptr; }
  bool operator==(const Ref& o) const { return Get() == o.Get(); }
  bool operator==(const T* p) const { return Get() == p; }

 private:
  template <class U>
  friend class Ref;
  T* ptr_ = nullptr;
  std::weak_ptr<char> watch_;
};

}  // namespace sv
