// One state of the ghost's behaviour (idle, paranormal activity, pre-hunt, hunt). The ghost creates a
// fresh state object at every switch, so a state's fields always start anew, and drives it from its
// update routine on the master client.
#pragma once

#include "game/core/GhostStateKind.h"
#include "net/core/Wire.h"

namespace sv::game {

class Ghost;

class IGhostState {
 public:
  virtual ~IGhostState() = default;
  // Which of the ghost's states this is, for the take-over message and for whoever listens to the
  // ghost's switches (None: a test's stand-in).
  virtual GhostStateKind kind() const { return GhostStateKind::None; }
  // Seconds the ghost's update routine waits before the next Update; read each time a wait begins (the
  // idle state draws a new period at every read).
  virtual float updatePeriod() = 0;
  // Once, when the state becomes current. May switch the state again (the paranormal burst does).
  virtual void Start(Ghost& ghost) = 0;
  // After each period while the state is current. May switch the state (a kill does).
  virtual void Update(Ghost& ghost) = 0;
  // Once, when the state is replaced.
  virtual void Stop(Ghost& ghost) = 0;

  // ---- taking over from another master client ----
  // What a successor needs, beyond the ghost's own fields, to carry this state on where it stands.
  virtual void WriteState(net::Writer&, const Ghost&) const {}
  // The successor's side, in place of Start: the state began `elapsed` game seconds ago on the old
  // master, whose entry effects every member has already seen, so only its timers and plans go on here.
  // A state with neither (a test's stand-in) needs nothing.
  virtual void Resume(Ghost&, net::Reader&, double) {}
};

}  // namespace sv::game
