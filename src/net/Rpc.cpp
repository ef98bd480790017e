/*
 * Checks and describes remote calls: bounds on single arguments, the per-receiver table of
 * declared calls, and the text used in errors and logs. Declaration faults, such as a bound that
 * doesn't fit its argument, throw std::logic_error, while a bad argument in a call comes back as a
 * reason string, empty meaning accepted. A receiver's table is built on first use, and Vet works
 * only on calls already added to it.
 */
#include "net/Rpc.h"

#include <cmath>
#include <stdexcept>

namespace sv::net {

const char* ToString(Sender s) {
  switch (s) {
    case Sender::Any:
      return "a team member";
    case Sender::Owner:
      return "the view's owner";
    case Sender::MasterClient:
      return "the master client";
    case Sender::Leader:
      return "the team's leader";
  }
  return "?";
}

ArgRange ArgRange::Free(const char* name) {
  ArgRange r;
  r.name = name;
  return r;
}
ArgRange ArgRange::Int(const char* name, int32_t lo, int32_t hi) {
  ArgRange r;
  r.name = name;
  r.kind = Kind::Int;
  r.lo = lo;
  r.hi = hi;
  return r;
}
ArgRange ArgRange::Index(const char* name, std::function<int32_t()> count) {
  ArgRange r;
  r.name = name;
  r.kind = Kind::Index;
  // Kept as a function and run on each Check, so whatever it captures must outlive the table
  // holding this bound.
  r.count = std::move(count);
  return r;
}
ArgRange ArgRange::Float(const char* name, float lo, float hi) {
  ArgRange r;
  r.name = name;
  r.kind = Kind::Float;
  r.lo = lo;
  r.hi = hi;
  return r;
}
ArgRange ArgRange::Text(const char* name, size_t maxBytes) {
  ArgRange r;
  r.name = name;
  r.kind = Kind::Text;
  r.maxBytes = maxBytes;
  return r;
}
ArgRange ArgRange::Bytes(const char* name, size_t maxBytes) {
  ArgRange r;
  r.name = name;
  r.kind = Kind::Bytes;
  r.maxBytes = maxBytes;
  return r;
}
ArgRange ArgRange::ViewId(const char* name) {
  ArgRange r;
  r.name = name;
  r.kind = Kind::ViewId;
  return r;
}

bool ArgRange::AppliesTo(ArgType t) const {
  switch (kind) {
    case Kind::Free:
      return true;
    case Kind::Int:
    case Kind::Index:
    case Kind::ViewId:
      // Indexes and view ids have no argument type of their own; they travel as plain ints.
      return t == ArgType::Int;
    case Kind::Float:
      return t == ArgType::Float;
    case Kind::Text:
      return t == ArgType::Text;
    case Kind::Bytes:
      return t == ArgType::Bytes;
  }
  return false;
}

namespace {
std::string Number(double v) {
  // Whole values print without decimals, so 100.0 gives "100"; the size limit keeps the cast
  // within int64_t. Others lose their trailing zeros: 0.5 becomes "0.500000", then "0.5".
  if (v == std::floor(v) && std::fabs(v) < 1e15) return std::to_string(static_cast<int64_t>(v));
  std::string s = std::to_string(v);
  while (s.size() > 1 && s.back() == '0') s.pop_back();
  return s;
}
}  // namespace

std::string ArgRange::Check(const RpcArg& a) const {
  std::string n(name);
  switch (kind) {
    case Kind::Free:
      return {};
    case Kind::Int: {
      // std::get throws when the argument holds another type, so the signature must be matched
      // before Check runs.
      int32_t v = std::get<int32_t>(a);
      if (v < lo || v > hi)
        return n + " " + std::to_string(v) + " is outside " + Number(lo) + ".." + Number(hi);
      return {};
    }
    case Kind::Index: {
      int32_t v = std::get<int32_t>(a);
      // With no count function the list counts as empty and every index is refused.
      int32_t size = count ? count() : 0;
      if (v < 0 || v >= size)
        return n + " " + std::to_string(v) + " is not an index into this member's list of " +
               std::to_string(size);
      return {};
    }
    case Kind::ViewId: {
      int32_t v = std::get<int32_t>(a);
      // A spawn id needs an owner from 1 to kMaxActorNumber and a non-zero remainder, so an exact
      // multiple of kViewIdsPerActor is refused.
      bool spawned = SpawnOwnerOf(v) >= 1 && SpawnOwnerOf(v) <= kMaxActorNumber && v % kViewIdsPerActor != 0;
      if (!IsSceneViewId(v) && !spawned) return n + " " + std::to_string(v) + " is not a view id";
      return {};
    }
    case Kind::Float: {
      float v = std::get<float>(a);
      // Written as a negated "inside" test so that NaN, which fails every comparison, is refused
      // too.
      if (!(v >= lo && v <= hi)) return n + " " + Number(v) + " is outside " + Number(lo) + ".." + Number(hi);
      return {};
    }
    case Kind::Text: {
      // Counts bytes, not characters: UTF-8 text with accents reaches the limit sooner.
      size_t size = std::get<std::string>(a).size();
      if (size > maxBytes)
        return n + " of " + std::to_string(size) + " bytes is longer than " + std::to_string(maxBytes);
      return {};
    }
    case Kind::Bytes: {
      // Qualified because the factory function Bytes hides the type's name inside ArgRange.
      size_t size = std::get<net::Bytes>(a).size();
      if (size > maxBytes)
        return n + " of " + std::to_string(size) + " bytes is larger than " + std::to_string(maxBytes);
      return {};
    }
  }
  return {};
}

std::string ArgRange::Describe() const {
  std::string n = std::string(name) + ": ";
  switch (kind) {
    case Kind::Free:
      return n + "any";
    case Kind::Int:
      return n + "int " + Number(lo) + ".." + Number(hi);
    case Kind::Index:
      return n + "index";
    case Kind::ViewId:
      return n + "view id";
    case Kind::Float:
      return n + "float " + Number(lo) + ".." + Number(hi);
    case Kind::Text:
      return n + "text up to " + std::to_string(maxBytes);
    case Kind::Bytes:
      return n + "bytes up to " + std::to_string(maxBytes);
  }
  return n;
}

void RpcTable::SetRanges(Entry& e, std::vector<ArgRange> ranges) {
  if (ranges.size() > e.signature.size())
    throw std::logic_error("call \"" + e.name + "\" declares " + std::to_string(ranges.size()) +
                           " bounds for " + std::to_string(e.signature.size()) + " arguments");
  // All bounds are tested before any is stored, so a throw leaves the entry's ranges as they were.
  for (size_t i = 0; i < ranges.size(); ++i)
    if (!ranges[i].AppliesTo(e.signature[i]))
      throw std::logic_error("call \"" + e.name + "\": bound " + ranges[i].Describe() + " does not fit a " +
                             ToString(e.signature[i]) + " argument");
  e.ranges = std::move(ranges);
}

void RpcTable::Vet(std::string_view name,
                   std::function<std::string(const std::vector<RpcArg>&, const RpcInfo&)> check) {
  for (auto& e : entries_)
    if (e.name == name) {
      // Only Sender::Any calls may be vetted; any other sender rule is rejected here.
      if (e.allowed != Sender::Any)
        throw std::logic_error("call \"" + e.name + "\" is vetted but only " + ToString(e.allowed) +
                               " may send it");
      e.vet = std::move(check);
      return;
    }
  throw std::logic_error("call \"" + std::string(name) + "\" is vetted but not declared");
}

std::string RpcTable::CheckRanges(const Entry& e, const std::vector<RpcArg>& args) {
  // Arguments past the last bound go unchecked, and the first failure ends the search.
  for (size_t i = 0; i < e.ranges.size() && i < args.size(); ++i)
    if (std::string why = e.ranges[i].Check(args[i]); !why.empty()) return why;
  return {};
}

// Defined here because destroying table_ needs the complete RpcTable, which the header only
// declares ahead of this class.
RpcReceiver::~RpcReceiver() = default;

const RpcTable& RpcReceiver::Rpcs() {
  // Waits for first use because DeclareRpcs is virtual and RpcTable::Add casts to the concrete
  // class, neither of which works while this base is being constructed.
  if (!table_) {
    table_ = std::make_unique<RpcTable>(*this);
    DeclareRpcs(*table_);
  }
  return *table_;
}

std::string DescribeSignature(const std::vector<ArgType>& types) {
  std::string s = "(";
  for (size_t i = 0; i < types.size(); ++i) {
    if (i) s += ", ";
    s += ToString(types[i]);
  }
  return s + ")";
}

std::string DescribeArgs(const std::vector<RpcArg>& args) {
  std::vector<ArgType> t;
  t.reserve(args.size());
  for (auto& a : args) t.push_back(TypeOf(a));
  return DescribeSignature(t);
}

}  // namespace sv::net
