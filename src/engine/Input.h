// Per-device input: touches, keys pressed this frame, the on-screen joystick's axes and a mouse's relative
// motion.
//
// Tests, bots and the desktop front end all feed it through the injection calls below; what was injected
// becomes the current frame's input in the frame's input phase. A touch injected with Began moves to
// Stationary on the following frames until it is moved or lifted; Ended and Cancelled touches are
// visible for exactly one frame. A touch put down and lifted before one frame has read it shows Began
// in that frame and Ended in the next, so a tap is never lost.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/Math.h"

namespace sv {

enum class TouchPhase : uint8_t { Began, Moved, Stationary, Ended, Cancelled };

struct Touch {
  int fingerId = 0;
  Vector2 position;       // pixels, origin at the bottom left of the screen
  Vector2 deltaPosition;  // pixels moved since the previous frame
  TouchPhase phase = TouchPhase::Began;
};

enum class KeyCode : uint16_t {
  None,
  F,
  Q,
  W,
  A,
  S,
  D,
  E,
  R,
  Space,
  Escape,
  Return,
  Tab,
  Alpha1,
  Alpha2,
  Alpha3,
  Alpha4,
  Mouse0,  // the primary pointer button, where a captured mouse clicks
  Count
};

class Input {
 public:
  // ---- injection ----
  void TouchDown(int fingerId, Vector2 position);
  void TouchMove(int fingerId, Vector2 position);
  void TouchUp(int fingerId);
  void TouchCancel(int fingerId);
  void PressKey(KeyCode key);  // counts as pressed during the next frame only
  void SetKeyHeld(KeyCode key, bool held);
  void SetJoystick(Vector2 axes);  // each axis clamped to [-1, 1]; stays until changed
  // A pointing device's raw relative motion (the desktop's captured mouse), in its own counts: right and
  // up are positive. What arrives between two frames is summed, none of it dropped, and read in the next.
  void AddLookMotion(Vector2 counts);

  // Whether the screen takes fingers (a phone, a desktop on which a finger was seen): the on-screen
  // controls show. True until the desktop front end says it is a mouse and keyboard.
  void SetTouchScreen(bool touch) { touchScreen_ = touch; }
  bool touchScreen() const { return touchScreen_; }

  // ---- reading (current frame) ----
  const std::vector<Touch>& touches() const { return touches_; }
  int touchCount() const { return static_cast<int>(touches_.size()); }
  const Touch* FindTouch(int fingerId) const;
  bool GetKeyDown(KeyCode key) const { return keysDown_[static_cast<int>(key)]; }
  bool GetKey(KeyCode key) const {
    return keysHeld_[static_cast<int>(key)] || keysDown_[static_cast<int>(key)];
  }
  Vector2 joystick() const { return joystick_; }
  Vector2 lookMotion() const { return lookMotion_; }  // this frame's summed relative motion

  // Called by the App at the input phase of each frame.
  void BeginFrame();

 private:
  struct Pending {
    int fingerId;
    Vector2 position;
    TouchPhase phase;
  };
  std::vector<Pending> pending_;
  std::vector<Pending> deferred_;  // held over to the next frame (see BeginFrame)
  std::vector<Touch> touches_;
  bool pendingKeys_[static_cast<int>(KeyCode::Count)] = {};
  bool keysDown_[static_cast<int>(KeyCode::Count)] = {};
  bool keysHeld_[static_cast<int>(KeyCode::Count)] = {};
  Vector2 joystick_;
  Vector2 pendingLook_;
  bool touchScreen_ = true;
  Vector2 lookMotion_;
};

}  // namespace sv
