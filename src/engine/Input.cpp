#include "engine/Input.h"

#include <algorithm>

namespace sv {

void Input::TouchDown(int fingerId, Vector2 position) {
  pending_.push_back({fingerId, position, TouchPhase::Began});
}
void Input::TouchMove(int fingerId, Vector2 position) {
  pending_.push_back({fingerId, position, TouchPhase::Moved});
}
void Input::TouchUp(int fingerId) {
  pending_.push_back({fingerId, {}, TouchPhase::Ended});
}
void Input::TouchCancel(int fingerId) {
  pending_.push_back({fingerId, {}, TouchPhase::Cancelled});
}
void Input::PressKey(KeyCode key) {
  pendingKeys_[static_cast<int>(key)] = true;
}
void Input::SetKeyHeld(KeyCode key, bool held) {
  keysHeld_[static_cast<int>(key)] = held;
}
void Input::SetJoystick(Vector2 axes) {
  joystick_ = {std::clamp(axes.x, -1.0f, 1.0f), std::clamp(axes.y, -1.0f, 1.0f)};
}

void Input::AddLookMotion(Vector2 counts) {
  pendingLook_ = pendingLook_ + counts;
}

const Touch* Input::FindTouch(int fingerId) const {
  for (auto& t : touches_)
    if (t.fingerId == fingerId) return &t;
  return nullptr;
}

void Input::BeginFrame() {
  // Lifted touches lived for one frame; the others settle to Stationary until something happens.
  std::erase_if(touches_, [](const Touch& t) {
    return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Cancelled;
  });
  for (auto& t : touches_) {
    t.phase = TouchPhase::Stationary;
    t.deltaPosition = {};
  }
  // A touch lifted in the same frame as it went down (a bot's or a fast finger's tap) is lifted one
  // frame later, so that readers see its Began; whatever else that finger did afterwards waits with it.
  deferred_.clear();
  for (auto& p : pending_) {
    bool waiting = std::any_of(deferred_.begin(), deferred_.end(),
                               [&](const Pending& d) { return d.fingerId == p.fingerId; });
    if (waiting) {
      deferred_.push_back(p);
      continue;
    }
    auto it = std::find_if(touches_.begin(), touches_.end(),
                           [&](const Touch& t) { return t.fingerId == p.fingerId; });
    switch (p.phase) {
      case TouchPhase::Began:
        // Lifted in this same frame: the new touch waits for the next, or the lift would never show.
        if (it != touches_.end() && (it->phase == TouchPhase::Ended || it->phase == TouchPhase::Cancelled)) {
          deferred_.push_back(p);
          break;
        }
        if (it != touches_.end()) touches_.erase(it);
        touches_.push_back({p.fingerId, p.position, {}, TouchPhase::Began});
        break;
      case TouchPhase::Moved:
        if (it == touches_.end()) {
          touches_.push_back({p.fingerId, p.position, {}, TouchPhase::Began});
        } else {
          it->deltaPosition = it->deltaPosition + (p.position - it->position);
          it->position = p.position;
          if (it->phase != TouchPhase::Began) it->phase = TouchPhase::Moved;
        }
        break;
      case TouchPhase::Ended:
      case TouchPhase::Cancelled:
        if (it == touches_.end()) break;
        if (it->phase == TouchPhase::Began)
          deferred_.push_back(p);
        else
          it->phase = p.phase;
        break;
      case TouchPhase::Stationary:
        break;
    }
  }
  pending_.swap(deferred_);
  lookMotion_ = pendingLook_;
  pendingLook_ = {};
  for (int i = 0; i < static_cast<int>(KeyCode::Count); ++i) {
    keysDown_[i] = pendingKeys_[i];
    pendingKeys_[i] = false;
  }
}

}  // namespace sv
