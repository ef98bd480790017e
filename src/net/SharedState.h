// What a networked component's calls have changed, written whole: the one way to bring a member up to
// date that was not there for those calls (a member back from a dropped connection, a member that takes
// over as master client, a record of the mission). Each component writes only its own part, with the
// project's byte writer, and reads back exactly what it wrote; a reader that fails leaves the component
// as it was and says why through the reader's error.
#pragma once

#include "net/core/Wire.h"

namespace sv::net {

class SharedState {
 public:
  virtual ~SharedState() = default;
  virtual void WriteState(Writer& w) const = 0;
  virtual void ReadState(Reader& r) = 0;
};

}  // namespace sv::net
