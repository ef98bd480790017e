// Remote calls: how a component declares the calls it receives, and how typed arguments become wire
// values and back.
//
// clang-format off
//   class Door : public Component, public net::RpcReceiver {
//     void DeclareRpcs(net::RpcTable& t) override {
//       t.Add("SyncAction", &Door::SyncAction, net::Sender::Any);
//     }
//     void SyncAction(int32_t id);  // or (int32_t id, const net::RpcInfo& info)
//   };
//
//   networkView->RPC("SyncAction", net::RemoteTarget::All, 3);
// clang-format on
//
// Argument types: bool, 32-bit integers (and enums, sent as their value), float, text (std::string or
// std::string_view; a view is valid during the call only), sv::Vector3, and bytes (net::Bytes or a
// span of const bytes). A handler's parameters name what it accepts; a call whose arguments differ in
// number or type is dropped with a log line, as is a call from a sender the declaration does not allow.
//
// A declaration may also bound its arguments, in order (fewer bounds than arguments leave the rest free):
//
// clang-format off
//   t.Add("SyncSetFearValue", &GhostSync::SyncSetFearValue, net::Sender::MasterClient,
//         {net::ArgRange::Int("fear", 0, 100)});
//   t.Add("SyncPlayHuntSound", &GhostSync::SyncPlayHuntSound, net::Sender::MasterClient,
//         {net::ArgRange::Index("sound", [this] { return int32_t(sounds.size()); })});
// clang-format on
//
// A call with an argument outside its bounds is dropped on every member, with a log line naming it.
//
// A call that any member may send can be vetted by the master client, which alone knows the whole
// state of the mission (who holds what, who stands where):
//
// clang-format off
//   t.Vet("SyncKillGhost", [this](const std::vector<net::RpcArg>&, const net::RpcInfo& info) {
//     return CouldPhotograph(info.senderActor);  // empty when plausible, else why not
//   });
// clang-format on
//
// Another member's call then goes to the master client only; the master runs the check and, when it
// passes, sends the call to every member as its own. Members apply a vetted call only from the master
// client, so a refused call changes nothing anywhere and every member applies the same ones.
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/Math.h"
#include "net/core/Types.h"

namespace sv::net {

// Who may send a call. Checked by every receiver against the team as it sees it.
enum class Sender : uint8_t {
  Any,           // any member of the team
  Owner,         // the owner of the view the call names
  MasterClient,  // the team's master client
  Leader,        // the team's leader: the member with actor number 1, who created it
};
const char* ToString(Sender s);

// About the call being handled. Transient: copy what you keep.
struct RpcInfo {
  int32_t senderActor = 0;
  bool local = false;  // the call runs on the device that sent it (All, or MasterClient on the master)
};

// Bounds on one remote-call argument. `name` is what log lines call the argument.
struct ArgRange {
  enum class Kind : uint8_t { Free, Int, Index, Float, Text, Bytes, ViewId };
  const char* name = "";
  Kind kind = Kind::Free;
  double lo = 0, hi = 0;           // Int and Float, both inclusive
  size_t maxBytes = 0;             // Text and Bytes
  std::function<int32_t()> count;  // Index: 0 .. count() - 1, read when the call arrives

  static ArgRange Free(const char* name);
  static ArgRange Int(const char* name, int32_t lo, int32_t hi);
  // A position in a list whose length only the receiver knows.
  static ArgRange Index(const char* name, std::function<int32_t()> count);
  static ArgRange Float(const char* name, float lo, float hi);
  static ArgRange Text(const char* name, size_t maxBytes);
  static ArgRange Bytes(const char* name, size_t maxBytes);
  // A view id inside the scene range or a member's spawn range (Types.h).
  static ArgRange ViewId(const char* name);

  // The argument type the bound applies to, or false for Free (any type).
  bool AppliesTo(ArgType t) const;
  // Empty when `a` is inside; otherwise why not, naming the argument ("fear 140 is outside 0..100").
  std::string Check(const RpcArg& a) const;
  // The bounds in words, for the vocabulary and log lines ("fear: int 0..100").
  std::string Describe() const;
};

class RpcTable;

// Mixin for components that receive remote calls.
class RpcReceiver {
 public:
  virtual ~RpcReceiver();
  virtual void DeclareRpcs(RpcTable& table) = 0;
  // Built from DeclareRpcs on first use.
  const RpcTable& Rpcs();

 private:
  std::unique_ptr<RpcTable> table_;
};

namespace detail {

template <class T>
struct ArgIn;  // how a handler parameter of type T reads its argument

template <>
struct ArgIn<bool> {
  static constexpr ArgType kType = ArgType::Bool;
  static bool Get(RpcArg& a) { return std::get<bool>(a); }
};
template <class T>
requires(std::is_integral_v<T> && !std::is_same_v<T, bool> && sizeof(T) <= 4) struct ArgIn<T> {
  static constexpr ArgType kType = ArgType::Int;
  static T Get(RpcArg& a) { return static_cast<T>(std::get<int32_t>(a)); }
};
template <class T>
requires std::is_enum_v<T>
struct ArgIn<T> {
  static constexpr ArgType kType = ArgType::Int;
  static T Get(RpcArg& a) { return static_cast<T>(std::get<int32_t>(a)); }
};
template <>
struct ArgIn<float> {
  static constexpr ArgType kType = ArgType::Float;
  static float Get(RpcArg& a) { return std::get<float>(a); }
};
template <>
struct ArgIn<std::string> {
  static constexpr ArgType kType = ArgType::Text;
  static std::string& Get(RpcArg& a) { return std::get<std::string>(a); }
};
template <>
struct ArgIn<std::string_view> {
  static constexpr ArgType kType = ArgType::Text;
  static std::string_view Get(RpcArg& a) { return std::get<std::string>(a); }
};
template <>
struct ArgIn<Vector3> {
  static constexpr ArgType kType = ArgType::Vector3;
  static Vector3 Get(RpcArg& a) {
    auto& v = std::get<Vec3>(a);
    return {v.x, v.y, v.z};
  }
};
template <>
struct ArgIn<Bytes> {
  static constexpr ArgType kType = ArgType::Bytes;
  static Bytes& Get(RpcArg& a) { return std::get<Bytes>(a); }
};
template <>
struct ArgIn<std::span<const uint8_t>> {
  static constexpr ArgType kType = ArgType::Bytes;
  static std::span<const uint8_t> Get(RpcArg& a) { return std::get<Bytes>(a); }
};

template <class T>
inline constexpr bool kIsInfo = std::is_same_v<std::remove_cvref_t<T>, RpcInfo>;
// Whether a handler's last parameter is the call's RpcInfo.
template <class... A>
struct LastIsInfo : std::false_type {};
template <class A0, class... A>
struct LastIsInfo<A0, A...>
    : std::bool_constant<kIsInfo<std::tuple_element_t<sizeof...(A), std::tuple<A0, A...>>>> {};

template <class T>
RpcArg ArgOut(T&& v) {
  using D = std::remove_cvref_t<T>;
  // The wire's own types go as they are.
  if constexpr (std::is_same_v<D, bool> || std::is_same_v<D, float> || std::is_same_v<D, Vec3>) {
    return RpcArg(v);
  } else if constexpr (std::is_enum_v<D>) {
    return RpcArg(static_cast<int32_t>(v));
  } else if constexpr (std::is_integral_v<D>) {
    static_assert(sizeof(D) < 4 || (sizeof(D) == 4 && std::is_signed_v<D>),
                  "remote-call integers are 32-bit signed: cast wider or unsigned values to int32_t");
    return RpcArg(static_cast<int32_t>(v));
  } else if constexpr (std::is_same_v<D, double>) {
    static_assert(!std::is_same_v<D, double>, "remote-call numbers are 32-bit floats: pass a float (1.5f)");
    return RpcArg(static_cast<float>(v));
  } else if constexpr (std::is_convertible_v<const D&, std::string_view>) {
    return RpcArg(std::string(std::string_view(v)));
  } else if constexpr (std::is_same_v<D, Vector3>) {
    return RpcArg(Vec3{v.x, v.y, v.z});
  } else if constexpr (std::is_same_v<D, Bytes>) {
    return RpcArg(Bytes(std::forward<T>(v)));
  } else if constexpr (std::is_convertible_v<const D&, std::span<const uint8_t>>) {
    std::span<const uint8_t> s(v);
    return RpcArg(Bytes(s.begin(), s.end()));
  } else {
    static_assert(sizeof(D) == 0, "unsupported remote-call argument type");
    return RpcArg(false);
  }
}

}  // namespace detail

// Packs call arguments for sending.
template <class... A>
std::vector<RpcArg> MakeArgs(A&&... args) {
  std::vector<RpcArg> out;
  out.reserve(sizeof...(A));
  (out.push_back(detail::ArgOut(std::forward<A>(args))), ...);
  return out;
}

// The calls one receiver accepts, by name.
class RpcTable {
 public:
  struct Entry {
    std::string name;
    Sender allowed = Sender::Any;
    std::vector<ArgType> signature;
    std::vector<ArgRange> ranges;  // by position; may be shorter than the signature
    // Run by the master client on another member's call; empty when plausible, else the reason.
    std::function<std::string(const std::vector<RpcArg>&, const RpcInfo&)> vet;
    // Arguments are checked against `signature` before this runs.
    std::function<void(std::vector<RpcArg>&, const RpcInfo&)> invoke;
  };

  explicit RpcTable(RpcReceiver& self) : self_(self) {}

  template <class C, class... A>
  void Add(std::string_view name, void (C::*method)(A...), Sender allowed, std::vector<ArgRange> ranges) {
    Add(name, method, allowed);
    try {
      SetRanges(entries_.back(), std::move(ranges));
    } catch (...) {
      entries_.pop_back();  // a faulty declaration leaves no call behind
      throw;
    }
  }
  template <class C, class... A>
  void Add(std::string_view name, void (C::*method)(A...), Sender allowed = Sender::Any) {
    C* obj = dynamic_cast<C*>(&self_);
    static_assert(std::is_base_of_v<RpcReceiver, C>, "the class must derive from net::RpcReceiver");
    constexpr bool hasInfo = detail::LastIsInfo<A...>::value;
    constexpr size_t n = sizeof...(A) - (hasInfo ? 1 : 0);
    Entry e;
    e.name = std::string(name);
    e.allowed = allowed;
    AddSignature<A...>(e.signature, std::make_index_sequence<n>{});
    e.invoke = [obj, method](std::vector<RpcArg>& args, const RpcInfo& info) {
      Invoke<hasInfo, C, A...>(obj, method, args, info, std::make_index_sequence<n>{});
    };
    entries_.push_back(std::move(e));
  }

  // Makes the master client vet a declared call that any member may send. Throws std::logic_error for
  // an undeclared call or one that only some members may send (those are already checked).
  void Vet(std::string_view name,
           std::function<std::string(const std::vector<RpcArg>&, const RpcInfo&)> check);

  const Entry* Find(std::string_view name) const {
    for (auto& e : entries_)
      if (e.name == name) return &e;
    return nullptr;
  }
  const std::vector<Entry>& entries() const { return entries_; }

  // Empty when every bounded argument is inside its bounds; otherwise the first that is not, named.
  static std::string CheckRanges(const Entry& e, const std::vector<RpcArg>& args);

 private:
  // Throws std::logic_error when a bound does not fit its argument's type: a declaration fault.
  static void SetRanges(Entry& e, std::vector<ArgRange> ranges);
  template <class... A, size_t... I>
  static void AddSignature(std::vector<ArgType>& sig, std::index_sequence<I...>) {
    using Tuple = std::tuple<A...>;
    (sig.push_back(detail::ArgIn<std::remove_cvref_t<std::tuple_element_t<I, Tuple>>>::kType), ...);
  }
  template <bool hasInfo, class C, class... A, size_t... I>
  static void Invoke(C* obj, void (C::*method)(A...), std::vector<RpcArg>& args, const RpcInfo& info,
                     std::index_sequence<I...>) {
    using Tuple = std::tuple<A...>;
    if constexpr (hasInfo)
      (obj->*method)(detail::ArgIn<std::remove_cvref_t<std::tuple_element_t<I, Tuple>>>::Get(args[I])...,
                     info);
    else
      (obj->*method)(detail::ArgIn<std::remove_cvref_t<std::tuple_element_t<I, Tuple>>>::Get(args[I])...);
  }

  RpcReceiver& self_;
  std::vector<Entry> entries_;
};

// "(int, text)" for log lines.
std::string DescribeSignature(const std::vector<ArgType>& types);
std::string DescribeArgs(const std::vector<RpcArg>& args);

}  // namespace sv::net
