// One state of the ghost's behaviour (idle, paranormal activity, pre-hunt, hunt). The ghost creates a
// fresh state object at every switch, so a state's fields always start anew, and drives it from its
// update routine on the master client.
#pragma once

namespace sv::game {

class Ghost;

class IGhostState {
 public:
  virtual ~IGhostState() = default;
  // Seconds the ghost's update routine waits before the next Update; read each time a wait begins (the
  // idle state draws a new period at every read).
  virtual float updatePeriod() = 0;
  // Once, when the state becomes current. May switch the state again (the paranormal burst does).
  virtual void Start(Ghost& ghost) = 0;
  // After each period while the state is current. May switch the state (a kill does).
  virtual void Update(Ghost& ghost) = 0;
  // Once, when the state is replaced.
  virtual void Stop(Ghost& ghost) = 0;
};

}  // namespace sv::game
