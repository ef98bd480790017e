// What a networked component's calls have changed, written whole: the one way to bring a member up to
// date that was not there for those calls (a member back from a dropped connection, a member that takes
// over as master client, a record of the mission). Each component writes only its own part, with the
// project's byte writer, and reads back exactly what it wrote; a reader that fails leaves the component
// as it was and says why through the reader's error.
#pragma once

#include <cstdint>

#include "net/core/Wire.h"

namespace sv {
class App;
}

namespace sv::net {

class SharedState {
 public:
  virtual ~SharedState() = default;
  // Names the component among those of its class, alike on every member (a view id, an interactable's
  // id; 0 for the one of its kind in a scene).
  virtual int32_t stateId() const = 0;
  // Parts are written, and read, by this rank first (lower first), then in the scene's order. A part whose
  // reading makes components that other parts name (the location's set-up making the tools and loot for
  // a member that missed it) ranks before them.
  virtual int32_t stateOrder() const { return 0; }
  virtual void WriteState(Writer& w) const = 0;
  virtual void ReadState(Reader& r) = 0;
};

// Every SharedState component of the scene, in the scene's order, each under its class's name and its
// id: the whole shared state of a mission as one block.
void WriteSharedState(App& app, Writer& w);
// Applies such a block to the matching components here, in the block's order; each part is matched when
// it is reached, so it finds what the parts before it made. A part that names no component here, or that
// does not read, is skipped with a warning; the others still apply. False when the block itself is
// malformed.
bool ReadSharedState(App& app, Reader& r);

}  // namespace sv::net
