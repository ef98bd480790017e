// Bringing a member up to date with the master client's shared state (net/SharedState.h): the master
// writes the scene's whole block for one member and sends it; the member reads a block from the master
// into its scene as soon as it arrives. The client says when (a member back from a dropped link) and
// raises the events.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "net/core/Wire.h"

namespace sv {
class App;
}

namespace sv::net {

class Link;
class Roster;

class CatchUp {
 public:
  CatchUp(App& app, Roster& roster, Link& link);

  // Sends the block to `actor`; its size in bytes, or none (with a log line) when it is over the bound.
  // The caller checks that this member is the master client of an online team.
  std::optional<size_t> Send(int32_t actor);
  // Reads a block into the scene; none when it is not from the master client (dropped with a warning),
  // otherwise whether every part read.
  std::optional<bool> Read(const msg::SharedStateFrom& m);

 private:
  App& app_;
  Roster& roster_;
  Link& link_;
};

}  // namespace sv::net
