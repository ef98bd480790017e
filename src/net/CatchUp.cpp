/*
 * Carries the master client's scene state to one member as a single message, and applies such a
 * message on the receiving side. Send fills the message through WriteSharedState and hands it to
 * the link; Read checks the sender against the roster and then feeds the block to ReadSharedState.
 * Neither raises an event: the caller learns the outcome from the returned value.
 */
#include "net/CatchUp.h"

#include <string>

#include "engine/App.h"
#include "net/Link.h"
#include "net/Roster.h"
#include "net/SharedState.h"

namespace sv::net {

namespace {
constexpr const char* kPrefix = "net: ";
}  // namespace

CatchUp::CatchUp(App& app, Roster& roster, Link& link) : app_(app), roster_(roster), link_(link) {}

std::optional<size_t> CatchUp::Send(int32_t actor) {
  msg::SendSharedState m;
  m.actor = actor;
  Writer w(m.state);
  WriteSharedState(app_, w);
  // A block of exactly kMaxSharedStateBytes still goes; one byte more is refused whole, as nothing
  // here splits it.
  if (m.state.size() > kMaxSharedStateBytes) {
    app_.log().Error(std::string(kPrefix) + "the shared state (" + std::to_string(m.state.size()) +
                     " bytes) is over the message bound of " + std::to_string(kMaxSharedStateBytes) +
                     "; actor " + std::to_string(actor) + " is not brought up to date");
    return std::nullopt;
  }
  size_t bytes = m.state.size();
  link_.Send(m);
  app_.log().Info(std::string(kPrefix) + "sent the shared state to actor " + std::to_string(actor) + " (" +
                  std::to_string(bytes) + " bytes)");
  return bytes;
}

std::optional<bool> CatchUp::Read(const msg::SharedStateFrom& m) {
  // The relay passes on only the master's; the check here covers a block that crossed a change of
  // master, whose sender can no longer vouch for the house.
  if (m.sender != roster_.masterActor() || m.sender == roster_.localActor()) {
    app_.log().Warning(std::string(kPrefix) + "shared state from actor " + std::to_string(m.sender) +
                       " dropped: not from the master client");
    return std::nullopt;
  }
  Reader r(m.state);
  bool whole = ReadSharedState(app_, r);
  // ok() is asked after End(), so a failure that End() records counts too. False is only a report:
  // nothing here undoes what a partly read block changed.
  if (whole) r.End();
  whole = whole && r.ok();
  app_.log().Info(std::string(kPrefix) + "caught up with the master's shared state (" +
                  std::to_string(m.state.size()) + " bytes)" + (whole ? "" : ", not all of it read"));
  return whole;
}

}  // namespace sv::net
