// The wire format between clients and the relay: one message per packet, a type byte and then the
// fields in order, little-endian, texts as a 16-bit length and UTF-8 bytes (bytes arguments and long
// texts with a 32-bit length). Each message's layout is declared once, as a field list beside its
// struct (`Layout<M>`); the encoder, the decoder, the relay's scanners and the protocol version are all
// made from those lists, so they cannot drift apart. Every decoder checks every length against what is left
// and against the limits in Types.h, rejects non-finite numbers, invalid UTF-8, unknown tags and trailing
// bytes, and reports what was wrong; no input can make it read out of bounds or allocate more than the packet
// holds.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <variant>
#include <vector>

#include "net/core/Types.h"

namespace sv::net {

// ---- primitive encoding ----

class Writer {
 public:
  explicit Writer(Bytes& out) : out_(out) {}
  void U8(uint8_t v) { out_.push_back(v); }
  void Bool(bool v) { U8(v ? 1 : 0); }
  void U16(uint16_t v);
  void U32(uint32_t v);
  void U64(uint64_t v);
  void I16(int16_t v) { U16(static_cast<uint16_t>(v)); }
  void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
  void F32(float v);
  void Str(std::string_view s);      // 16-bit length; callers keep to the limits
  void LongStr(std::string_view s);  // 32-bit length
  void Blob(std::span<const uint8_t> b);
  void Vector(const Vec3& v);
  void Rotation(const Quat& q);
  void Raw(std::span<const uint8_t> b) { out_.insert(out_.end(), b.begin(), b.end()); }

 private:
  Bytes& out_;
};

// Reads with bounds checks. The first failure sticks: later reads return defaults, and `error()` says
// what failed first.
class Reader {
 public:
  explicit Reader(std::span<const uint8_t> in) : in_(in) {}
  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  size_t remaining() const { return in_.size() - pos_; }
  size_t position() const { return pos_; }
  void Fail(std::string what);

  uint8_t U8();
  bool Bool();
  uint16_t U16();
  uint32_t U32();
  uint64_t U64();
  int16_t I16() { return static_cast<int16_t>(U16()); }
  int32_t I32() { return static_cast<int32_t>(U32()); }
  float F32();  // fails on NaN and infinities
  // Texts: fail when longer than `maxBytes` or not UTF-8. The view points into the packet.
  std::string_view Str(size_t maxBytes, const char* what);
  std::string_view LongStr(size_t maxBytes, const char* what);
  std::span<const uint8_t> Blob(size_t maxBytes, const char* what);
  Vec3 Vector();
  Quat Rotation();  // also fails on a rotation far from unit length
  // Fails unless every byte was read.
  void End();

 private:
  bool Need(size_t n, const char* what);
  std::span<const uint8_t> in_;
  size_t pos_ = 0;
  std::string error_;
};

bool IsValidUtf8(std::string_view s);

// ---- compound values ----

struct MemberState {
  int32_t actor = 0;
  std::string nickName;
  Properties properties;
};

// One network spawn: `viewCount` views with ids viewId, viewId + 1, ... in the template's order.
struct SpawnRecord {
  int32_t owner = 0;
  int32_t viewId = 0;
  uint8_t viewCount = 1;
  std::string templatePath;
  Vec3 position;
  Quat rotation;
};

void WriteProperties(Writer& w, const Properties& p);
void ReadProperties(Reader& r, Properties& out);
void WriteArgs(Writer& w, const std::vector<RpcArg>& args);
// With `out` null the arguments are only checked (the relay forwards them unchanged).
void ReadArgs(Reader& r, std::vector<RpcArg>* out);

// ---- layouts ----
//
// A layout is a list of fields, each a member of the message struct and the codec that carries it:
//
//   template <> struct Layout<msg::DespawnView> {
//     static constexpr auto kTag = ClientMsg::DespawnView;
//     static constexpr auto kFields = std::tuple{wire::Of<&msg::DespawnView::viewId>()};
//   };
//
// `Of<&M::x>()` carries the member by its C++ type (bool, the fixed-width integers, Vec3, Quat); the
// other codecs carry texts, enums, properties, call arguments, nested records and lists of them. Each
// codec also adds itself to a layout's shape, the hash that the protocol version is made from.
//
// Beside its fields, a message's layout says how the two ends treat it, so that no handler has to know:
//   kScope      Scope::Team: it belongs to a team. From a client, the relay takes it only from a member
//               of one; from the relay, a client drops it once it has left the team (or before it is in
//               one). Scope::Link: the link itself and team requests, handled whatever the team.
//   kWhat       (team-scoped client messages) what the relay's drop line calls it.
//   kForwarded  (client messages) the relay passes it on from the sent bytes, without decoding it whole.
// None of them is part of the shape: they change how a message is handled, not what it carries.

template <class M>
struct Layout;

namespace wire {

enum class Scope : uint8_t { Link, Team };

// FNV-1a, 64-bit, over the codes and limits that describe a layout.
struct Shape {
  uint64_t hash = 14695981039346656037ull;
  constexpr void Add(uint64_t v) {
    for (int i = 0; i < 8; ++i) {
      hash ^= (v >> (8 * i)) & 0xFF;
      hash *= 1099511628211ull;
    }
  }
};

template <class T>
struct Plain {
  static constexpr uint64_t Code() {
    if constexpr (std::is_same_v<T, bool>)
      return 1;
    else if constexpr (std::is_same_v<T, uint8_t>)
      return 2;
    else if constexpr (std::is_same_v<T, uint16_t>)
      return 3;
    else if constexpr (std::is_same_v<T, int16_t>)
      return 4;
    else if constexpr (std::is_same_v<T, uint32_t>)
      return 5;
    else if constexpr (std::is_same_v<T, int32_t>)
      return 6;
    else if constexpr (std::is_same_v<T, Vec3>)
      return 7;
    else if constexpr (std::is_same_v<T, Quat>)
      return 8;
    else if constexpr (std::is_same_v<T, uint64_t>)
      return 9;
    else
      static_assert(sizeof(T) == 0, "no plain codec for this type: give the field a codec");
  }
  constexpr void AddTo(Shape& s) const { s.Add(Code()); }
  void Write(Writer& w, const T& v) const {
    if constexpr (std::is_same_v<T, bool>)
      w.Bool(v);
    else if constexpr (std::is_same_v<T, uint8_t>)
      w.U8(v);
    else if constexpr (std::is_same_v<T, uint16_t>)
      w.U16(v);
    else if constexpr (std::is_same_v<T, int16_t>)
      w.I16(v);
    else if constexpr (std::is_same_v<T, uint32_t>)
      w.U32(v);
    else if constexpr (std::is_same_v<T, int32_t>)
      w.I32(v);
    else if constexpr (std::is_same_v<T, uint64_t>)
      w.U64(v);
    else if constexpr (std::is_same_v<T, Vec3>)
      w.Vector(v);
    else
      w.Rotation(v);
  }
  T View(Reader& r) const {
    if constexpr (std::is_same_v<T, bool>)
      return r.Bool();
    else if constexpr (std::is_same_v<T, uint8_t>)
      return r.U8();
    else if constexpr (std::is_same_v<T, uint16_t>)
      return r.U16();
    else if constexpr (std::is_same_v<T, int16_t>)
      return r.I16();
    else if constexpr (std::is_same_v<T, uint32_t>)
      return r.U32();
    else if constexpr (std::is_same_v<T, int32_t>)
      return r.I32();
    else if constexpr (std::is_same_v<T, uint64_t>)
      return r.U64();
    else if constexpr (std::is_same_v<T, Vec3>)
      return r.Vector();
    else
      return r.Rotation();
  }
  void Read(Reader& r, T& v) const { v = View(r); }
  void Skip(Reader& r) const { View(r); }
};

// A 16-bit-length UTF-8 text of at most `max` bytes. `nonEmpty` refuses "", `clip` shortens an
// over-long text when writing (for texts the relay composes, such as failure messages).
struct Text {
  size_t max = 0;
  const char* what = "text";
  bool nonEmpty = false;
  bool clip = false;
  constexpr void AddTo(Shape& s) const {
    s.Add(16);
    s.Add(max);
    s.Add(nonEmpty ? 1 : 0);
  }
  void Write(Writer& w, std::string_view v) const { w.Str(clip && v.size() > max ? v.substr(0, max) : v); }
  std::string_view View(Reader& r) const {
    auto v = r.Str(max, what);
    if (nonEmpty && r.ok() && v.empty()) r.Fail(std::string("an empty ") + what);
    return v;
  }
  void Read(Reader& r, std::string& v) const { v = std::string(View(r)); }
  void Skip(Reader& r) const { View(r); }
};

// Bytes with a 32-bit length, at most `max` of them; `nonEmpty` refuses none.
struct ByteBlock {
  size_t max = 0;
  const char* what = "bytes";
  bool nonEmpty = false;
  constexpr void AddTo(Shape& s) const {
    s.Add(23);
    s.Add(max);
    s.Add(nonEmpty ? 1 : 0);
  }
  void Write(Writer& w, const Bytes& v) const { w.Blob(v); }
  std::span<const uint8_t> View(Reader& r) const {
    auto v = r.Blob(max, what);
    if (nonEmpty && r.ok() && v.empty()) r.Fail(std::string("empty ") + what);
    return v;
  }
  void Read(Reader& r, Bytes& v) const {
    auto b = View(r);
    v.assign(b.begin(), b.end());
  }
  void Skip(Reader& r) const { View(r); }
};

// An enum in one byte, refusing values past `last`.
template <class E>
struct Enum {
  E last{};
  const char* what = "value";
  constexpr void AddTo(Shape& s) const {
    s.Add(17);
    s.Add(static_cast<uint64_t>(last));
  }
  void Write(Writer& w, E v) const { w.U8(static_cast<uint8_t>(v)); }
  E View(Reader& r) const {
    uint8_t t = r.U8();
    if (t > static_cast<uint8_t>(last)) r.Fail(std::string("unknown ") + what + " " + std::to_string(t));
    return static_cast<E>(t);
  }
  void Read(Reader& r, E& v) const { v = View(r); }
  void Skip(Reader& r) const { View(r); }
};

// A port to connect to: 0 names none, so a message that must lead somewhere refuses it.
struct Port {
  constexpr void AddTo(Shape& s) const { s.Add(22); }
  void Write(Writer& w, uint16_t v) const { w.U16(v); }
  uint16_t View(Reader& r) const {
    uint16_t v = r.U16();
    if (r.ok() && v == 0) r.Fail("a redirect without a port");
    return v;
  }
  void Read(Reader& r, uint16_t& v) const { v = View(r); }
  void Skip(Reader& r) const { View(r); }
};

struct PropertyList {
  constexpr void AddTo(Shape& s) const {
    s.Add(18);
    s.Add(kMaxProperties);
    s.Add(kMaxPropertyTextBytes);
  }
  void Write(Writer& w, const Properties& v) const { WriteProperties(w, v); }
  void Read(Reader& r, Properties& v) const { ReadProperties(r, v); }
  void Skip(Reader& r) const {
    Properties p;
    ReadProperties(r, p);
  }
};

struct CallArgs {
  constexpr void AddTo(Shape& s) const {
    s.Add(19);
    s.Add(kMaxArgs);
  }
  void Write(Writer& w, const std::vector<RpcArg>& v) const { WriteArgs(w, v); }
  void Read(Reader& r, std::vector<RpcArg>& v) const { ReadArgs(r, &v); }
  void Skip(Reader& r) const { ReadArgs(r, nullptr); }  // checked, not copied
};

template <auto P, class C>
struct Field {
  static constexpr auto kMember = P;
  C codec;
};

template <class M, class T>
T MemberTypeOf(T M::*);
template <auto P>
using MemberType = decltype(MemberTypeOf(P));

template <auto P>
constexpr auto Of() {
  return Field<P, Plain<MemberType<P>>>{};
}
template <auto P, class C>
constexpr auto Of(C codec) {
  return Field<P, C>{codec};
}

// Whether field type F carries member P.
template <class F, auto P>
constexpr bool Is() {
  if constexpr (std::is_same_v<std::remove_const_t<decltype(F::kMember)>, decltype(P)>)
    return F::kMember == P;
  else
    return false;
}

// Calls `f(field)` for each field of layout L, in order.
template <class L, class F>
constexpr void ForEachField(F&& f) {
  std::apply([&](const auto&... field) { (f(field), ...); }, L::kFields);
}

template <class L, class T>
void WriteFields(Writer& w, const T& v) {
  ForEachField<L>([&](const auto& field) { field.codec.Write(w, v.*(field.kMember)); });
}
template <class L, class T>
void ReadFields(Reader& r, T& v) {
  ForEachField<L>([&](const auto& field) { field.codec.Read(r, v.*(field.kMember)); });
}

// The shape of layout L from its field `from` on.
template <class L>
constexpr uint64_t ShapeOf(size_t from = 0) {
  Shape s;
  size_t i = 0;
  ForEachField<L>([&](const auto& field) {
    if (i++ >= from) field.codec.AddTo(s);
  });
  return s.hash;
}

// A record laid out by L inside a message.
template <class L>
struct Nested {
  constexpr void AddTo(Shape& s) const {
    s.Add(20);
    s.Add(ShapeOf<L>());
  }
  template <class T>
  void Write(Writer& w, const T& v) const {
    WriteFields<L>(w, v);
  }
  template <class T>
  void Read(Reader& r, T& v) const {
    ReadFields<L>(r, v);
  }
};

// Up to `max` records laid out by L, after a one-byte count.
template <class L>
struct List {
  size_t max = 0;
  const char* what = "records";
  constexpr void AddTo(Shape& s) const {
    s.Add(21);
    s.Add(max);
    s.Add(ShapeOf<L>());
  }
  template <class T>
  void Write(Writer& w, const std::vector<T>& v) const {
    w.U8(static_cast<uint8_t>(v.size()));
    for (auto& x : v) WriteFields<L>(w, x);
  }
  template <class T>
  void Read(Reader& r, std::vector<T>& v) const {
    v.clear();
    size_t n = r.U8();
    if (n > max) r.Fail("more than " + std::to_string(max) + " " + what);
    for (size_t i = 0; i < n && r.ok(); ++i) ReadFields<L>(r, v.emplace_back());
  }
};

}  // namespace wire

struct MemberLayout {
  static constexpr auto kFields =
      std::tuple{wire::Of<&MemberState::actor>(),
                 wire::Of<&MemberState::nickName>(wire::Text{kMaxNameBytes, "nickname"}),
                 wire::Of<&MemberState::properties>(wire::PropertyList{})};
};
// A spawn as its spawner sends it: the relay, not the sender, names the owner.
struct SpawnBodyLayout {
  static constexpr auto kFields =
      std::tuple{wire::Of<&SpawnRecord::viewId>(), wire::Of<&SpawnRecord::viewCount>(),
                 wire::Of<&SpawnRecord::templatePath>(wire::Text{kMaxPathBytes, "template path"}),
                 wire::Of<&SpawnRecord::position>(), wire::Of<&SpawnRecord::rotation>()};
};
// A spawn as the relay passes it on: the owner in front of the spawner's body.
struct SpawnLayout {
  static constexpr auto kFields =
      std::tuple_cat(std::tuple{wire::Of<&SpawnRecord::owner>()}, SpawnBodyLayout::kFields);
};

// The protocol version this build speaks: made from every message's layout (below).
constexpr uint16_t ProtocolVersion();

// ---- messages from a client to the relay ----

enum class ClientMsg : uint8_t {
  Hello = 1,
  CreateTeam,
  JoinTeam,
  JoinRandomTeam,
  LeaveTeam,
  SetTeamFlags,
  UpdateMember,
  SendRpc,
  SpawnViews,
  DespawnView,
  PositionUpdate,
  Voice,
  RejoinTeam,
  SendSharedState,
  GiveUpPlace,
};

namespace msg {
// The greeting keeps this one layout in every version, so that any two builds can tell that they differ.
struct Hello {
  uint16_t version = ProtocolVersion();
};
}  // namespace msg
template <>
struct Layout<msg::Hello> {
  static constexpr auto kTag = ClientMsg::Hello;
  static constexpr auto kScope = wire::Scope::Link;
  static constexpr bool kForwarded = false;
  static constexpr auto kFields = std::tuple{wire::Of<&msg::Hello::version>()};
};

// The joining member's nickname and properties travel with every way into a team, so the others see
// them from the first moment; so does the hash of its build's vocabulary (remote calls and content),
// which must equal the team's.
namespace msg {
struct CreateTeam {
  std::string name;
  bool open = true;
  bool visible = true;
  uint8_t maxMembers = kMaxMembers;
  std::string nickName;
  Properties properties;
  uint64_t vocabulary = 0;
};
}  // namespace msg
template <>
struct Layout<msg::CreateTeam> {
  static constexpr auto kTag = ClientMsg::CreateTeam;
  static constexpr auto kScope = wire::Scope::Link;
  static constexpr bool kForwarded = false;
  static constexpr auto kFields =
      std::tuple{wire::Of<&msg::CreateTeam::name>(wire::Text{kMaxNameBytes, "team name"}),
                 wire::Of<&msg::CreateTeam::open>(),
                 wire::Of<&msg::CreateTeam::visible>(),
                 wire::Of<&msg::CreateTeam::maxMembers>(),
                 wire::Of<&msg::CreateTeam::nickName>(wire::Text{kMaxNameBytes, "nickname"}),
                 wire::Of<&msg::CreateTeam::properties>(wire::PropertyList{}),
                 wire::Of<&msg::CreateTeam::vocabulary>()};
};

namespace msg {
struct JoinTeam {
  std::string name;
  std::string nickName;
  Properties properties;
  uint64_t vocabulary = 0;
};
}  // namespace msg
template <>
struct Layout<msg::JoinTeam> {
  static constexpr auto kTag = ClientMsg::JoinTeam;
  static constexpr auto kScope = wire::Scope::Link;
  static constexpr bool kForwarded = false;
  static constexpr auto kFields = std::tuple{
      wire::Of<&msg::JoinTeam::name>(wire::Text{kMaxNameBytes, "team name"}),
      wire::Of<&msg::JoinTeam::nickName>(wire::Text{kMaxNameBytes, "nickname"}),
      wire::Of<&msg::JoinTeam::properties>(wire::PropertyList{}), wire::Of<&msg::JoinTeam::vocabulary>()};
};

namespace msg {
struct JoinRandomTeam {
  std::string nickName;
  Properties properties;
  uint64_t vocabulary = 0;
};
}  // namespace msg
template <>
struct Layout<msg::JoinRandomTeam> {
  static constexpr auto kTag = ClientMsg::JoinRandomTeam;
  static constexpr auto kScope = wire::Scope::Link;
  static constexpr bool kForwarded = false;
  static constexpr auto kFields =
      std::tuple{wire::Of<&msg::JoinRandomTeam::nickName>(wire::Text{kMaxNameBytes, "nickname"}),
                 wire::Of<&msg::JoinRandomTeam::properties>(wire::PropertyList{}),
                 wire::Of<&msg::JoinRandomTeam::vocabulary>()};
};

namespace msg {
struct LeaveTeam {};
}  // namespace msg
template <>
struct Layout<msg::LeaveTeam> {
  static constexpr auto kTag = ClientMsg::LeaveTeam;
  static constexpr auto kScope = wire::Scope::Team;
  static constexpr const char* kWhat = "leave request";
  static constexpr bool kForwarded = false;
  static constexpr auto kFields = std::tuple<>{};
};

namespace msg {
struct SetTeamFlags {
  bool open = true;
  bool visible = true;
};
}  // namespace msg
template <>
struct Layout<msg::SetTeamFlags> {
  static constexpr auto kTag = ClientMsg::SetTeamFlags;
  static constexpr auto kScope = wire::Scope::Team;
  static constexpr const char* kWhat = "team options";
  static constexpr bool kForwarded = false;
  static constexpr auto kFields =
      std::tuple{wire::Of<&msg::SetTeamFlags::open>(), wire::Of<&msg::SetTeamFlags::visible>()};
};

// Changes only: the listed properties replace or add, the others stay.
namespace msg {
struct UpdateMember {
  bool hasNickName = false;
  std::string nickName;
  Properties properties;
};
}  // namespace msg
template <>
struct Layout<msg::UpdateMember> {
  static constexpr auto kTag = ClientMsg::UpdateMember;
  static constexpr auto kScope = wire::Scope::Team;
  static constexpr const char* kWhat = "member update";
  static constexpr bool kForwarded = false;
  static constexpr auto kFields =
      std::tuple{wire::Of<&msg::UpdateMember::hasNickName>(),
                 wire::Of<&msg::UpdateMember::nickName>(wire::Text{kMaxNameBytes, "nickname"}),
                 wire::Of<&msg::UpdateMember::properties>(wire::PropertyList{})};
};

namespace msg {
struct SendRpc {
  RemoteTarget target = RemoteTarget::All;
  int32_t viewId = 0;
  std::string name;
  std::vector<RpcArg> args;
};
}  // namespace msg
template <>
struct Layout<msg::SendRpc> {
  static constexpr auto kTag = ClientMsg::SendRpc;
  static constexpr auto kScope = wire::Scope::Team;
  static constexpr const char* kWhat = "remote call";
  static constexpr bool kForwarded = true;
  static constexpr auto kFields = std::tuple{
      wire::Of<&msg::SendRpc::target>(wire::Enum<RemoteTarget>{RemoteTarget::MasterClient, "call target"}),
      wire::Of<&msg::SendRpc::viewId>(),
      wire::Of<&msg::SendRpc::name>(wire::Text{kMaxNameBytes, "call name", true}),
      wire::Of<&msg::SendRpc::args>(wire::CallArgs{})};
};

namespace msg {
struct SpawnViews {
  SpawnRecord spawn;  // owner is ignored: the relay writes the sender's actor
};
}  // namespace msg
template <>
struct Layout<msg::SpawnViews> {
  static constexpr auto kTag = ClientMsg::SpawnViews;
  static constexpr auto kScope = wire::Scope::Team;
  static constexpr const char* kWhat = "network spawn";
  static constexpr bool kForwarded = false;
  static constexpr auto kFields =
      std::tuple{wire::Of<&msg::SpawnViews::spawn>(wire::Nested<SpawnBodyLayout>{})};
};

namespace msg {
struct DespawnView {
  int32_t viewId = 0;
};
}  // namespace msg
template <>
struct Layout<msg::DespawnView> {
  static constexpr auto kTag = ClientMsg::DespawnView;
  static constexpr auto kScope = wire::Scope::Team;
  static constexpr const char* kWhat = "network removal";
  static constexpr bool kForwarded = false;
  static constexpr auto kFields = std::tuple{wire::Of<&msg::DespawnView::viewId>()};
};

namespace msg {
struct PositionUpdate {
  int32_t viewId = 0;
  uint32_t timeMs = 0;  // the sender's real time: receivers order and space snapshots by it
  Vec3 position;
  Quat rotation;
};
}  // namespace msg
template <>
struct Layout<msg::PositionUpdate> {
  static constexpr auto kTag = ClientMsg::PositionUpdate;
  static constexpr auto kScope = wire::Scope::Team;
  static constexpr const char* kWhat = "position update";
  static constexpr bool kForwarded = true;
  static constexpr auto kFields =
      std::tuple{wire::Of<&msg::PositionUpdate::viewId>(), wire::Of<&msg::PositionUpdate::timeMs>(),
                 wire::Of<&msg::PositionUpdate::position>(), wire::Of<&msg::PositionUpdate::rotation>()};
};

// One packet of the sender's voice (Opus, one 20 ms frame) for the rest of its team. Sent unreliably: a
// late frame is worth nothing, so the relay neither buffers nor resends it.
namespace msg {
struct Voice {
  uint16_t sequence = 0;  // counts frames, wrapping; receivers drop repeats and frames that come too late
  Bytes opus;
};
}  // namespace msg
template <>
struct Layout<msg::Voice> {
  static constexpr auto kTag = ClientMsg::Voice;
  static constexpr auto kScope = wire::Scope::Team;
  static constexpr const char* kWhat = "voice";
  static constexpr bool kForwarded = true;
  static constexpr auto kFields =
      std::tuple{wire::Of<&msg::Voice::sequence>(),
                 wire::Of<&msg::Voice::opus>(wire::ByteBlock{kMaxVoiceBytes, "voice frame", true})};
};

// Back into the team whose link dropped, with the token the relay handed over on entering: the member
// gets its actor number, nickname and properties back. Only within the relay's window, and only for a
// member that did not leave.
namespace msg {
struct RejoinTeam {
  std::string name;
  uint64_t token = 0;
  uint64_t vocabulary = 0;
};
}  // namespace msg
template <>
struct Layout<msg::RejoinTeam> {
  static constexpr auto kTag = ClientMsg::RejoinTeam;
  static constexpr auto kScope = wire::Scope::Link;
  static constexpr bool kForwarded = false;
  static constexpr auto kFields =
      std::tuple{wire::Of<&msg::RejoinTeam::name>(wire::Text{kMaxNameBytes, "team name"}),
                 wire::Of<&msg::RejoinTeam::token>(), wire::Of<&msg::RejoinTeam::vocabulary>()};
};

// The master client's full-state block (net/SharedState.h) for one member of its team: a member back
// from a dropped link catches up with what the calls it missed have changed. The relay passes it on only
// from the team's master client and only to another member whose link is up.
namespace msg {
struct SendSharedState {
  int32_t actor = 0;  // the member it is for
  Bytes state;
};
}  // namespace msg
template <>
struct Layout<msg::SendSharedState> {
  static constexpr auto kTag = ClientMsg::SendSharedState;
  static constexpr auto kScope = wire::Scope::Team;
  static constexpr const char* kWhat = "shared state";
  static constexpr bool kForwarded = false;
  static constexpr auto kFields = std::tuple{
      wire::Of<&msg::SendSharedState::actor>(),
      wire::Of<&msg::SendSharedState::state>(wire::ByteBlock{kMaxSharedStateBytes, "shared state"})};
};

// A member whose link dropped and who chose not to come back frees its kept place at once, with the
// token that would have got it back in, so that the others see it leave instead of waiting out the
// window. Nothing answers it: the member has gone to the start screen already.
namespace msg {
struct GiveUpPlace {
  std::string name;
  uint64_t token = 0;
};
}  // namespace msg
template <>
struct Layout<msg::GiveUpPlace> {
  static constexpr auto kTag = ClientMsg::GiveUpPlace;
  static constexpr auto kScope = wire::Scope::Link;
  static constexpr bool kForwarded = false;
  static constexpr auto kFields =
      std::tuple{wire::Of<&msg::GiveUpPlace::name>(wire::Text{kMaxNameBytes, "team name"}),
                 wire::Of<&msg::GiveUpPlace::token>()};
};

using ClientMessage =
    std::variant<msg::Hello, msg::CreateTeam, msg::JoinTeam, msg::JoinRandomTeam, msg::LeaveTeam,
                 msg::SetTeamFlags, msg::UpdateMember, msg::SendRpc, msg::SpawnViews, msg::DespawnView,
                 msg::PositionUpdate, msg::Voice, msg::RejoinTeam, msg::SendSharedState, msg::GiveUpPlace>;

// ---- messages from the relay to a client ----

enum class RelayMsg : uint8_t {
  Welcome = 64,
  TeamEntered,
  TeamRequestFailed,
  TeamLeft,
  MemberEntered,
  MemberLeft,
  MasterClientChanged,
  MemberUpdated,
  TeamFlagsChanged,
  RpcCall,
  ViewsSpawned,
  ViewDespawned,
  PositionSynced,
  Redirect,
  VoiceFrom,
  MemberAway,
  MemberBack,
  SharedStateFrom,
};

namespace msg {
struct Welcome {
  uint16_t version = ProtocolVersion();
};
}  // namespace msg
template <>
struct Layout<msg::Welcome> {
  static constexpr auto kTag = RelayMsg::Welcome;
  static constexpr auto kScope = wire::Scope::Link;
  static constexpr auto kFields = std::tuple{wire::Of<&msg::Welcome::version>()};
};

// The answer to a create or join: the whole team as the relay holds it, the new member included.
// Buffered spawns follow as ViewsSpawned messages.
namespace msg {
struct TeamEntered {
  bool created = false;
  std::string name;
  bool open = true;
  bool visible = true;
  uint8_t maxMembers = kMaxMembers;
  int32_t localActor = 0;
  int32_t masterActor = 0;
  std::vector<MemberState> members;  // in actor order; members whose link is down are not listed
  bool rejoined = false;             // the answer to a rejoin: the same actor as before
  uint64_t rejoinToken = 0;          // what a rejoin after a dropped link must bring
};
}  // namespace msg
template <>
struct Layout<msg::TeamEntered> {
  static constexpr auto kTag = RelayMsg::TeamEntered;
  static constexpr auto kScope = wire::Scope::Link;
  static constexpr auto kFields =
      std::tuple{wire::Of<&msg::TeamEntered::created>(),
                 wire::Of<&msg::TeamEntered::name>(wire::Text{kMaxNameBytes, "team name"}),
                 wire::Of<&msg::TeamEntered::open>(),
                 wire::Of<&msg::TeamEntered::visible>(),
                 wire::Of<&msg::TeamEntered::maxMembers>(),
                 wire::Of<&msg::TeamEntered::localActor>(),
                 wire::Of<&msg::TeamEntered::masterActor>(),
                 wire::Of<&msg::TeamEntered::members>(wire::List<MemberLayout>{kMaxMembers, "members"}),
                 wire::Of<&msg::TeamEntered::rejoined>(),
                 wire::Of<&msg::TeamEntered::rejoinToken>()};
};

namespace msg {
struct TeamRequestFailed {
  TeamRequest request = TeamRequest::Create;
  int16_t code = 0;
  std::string message;
};
}  // namespace msg
template <>
struct Layout<msg::TeamRequestFailed> {
  static constexpr auto kTag = RelayMsg::TeamRequestFailed;
  static constexpr auto kScope = wire::Scope::Link;
  static constexpr auto kFields =
      std::tuple{wire::Of<&msg::TeamRequestFailed::request>(
                     wire::Enum<TeamRequest>{TeamRequest::Rejoin, "team request"}),
                 wire::Of<&msg::TeamRequestFailed::code>(),
                 wire::Of<&msg::TeamRequestFailed::message>(wire::Text{512, "failure message", false, true})};
};

namespace msg {
struct TeamLeft {};
}  // namespace msg
template <>
struct Layout<msg::TeamLeft> {
  static constexpr auto kTag = RelayMsg::TeamLeft;
  static constexpr auto kScope = wire::Scope::Link;
  static constexpr auto kFields = std::tuple<>{};
};

namespace msg {
struct MemberEntered {
  MemberState member;
};
}  // namespace msg
template <>
struct Layout<msg::MemberEntered> {
  static constexpr auto kTag = RelayMsg::MemberEntered;
  static constexpr auto kScope = wire::Scope::Team;
  static constexpr auto kFields =
      std::tuple{wire::Of<&msg::MemberEntered::member>(wire::Nested<MemberLayout>{})};
};

namespace msg {
struct MemberLeft {
  int32_t actor = 0;
};
}  // namespace msg
template <>
struct Layout<msg::MemberLeft> {
  static constexpr auto kTag = RelayMsg::MemberLeft;
  static constexpr auto kScope = wire::Scope::Team;
  static constexpr auto kFields = std::tuple{wire::Of<&msg::MemberLeft::actor>()};
};

namespace msg {
struct MasterClientChanged {
  int32_t actor = 0;
};
}  // namespace msg
template <>
struct Layout<msg::MasterClientChanged> {
  static constexpr auto kTag = RelayMsg::MasterClientChanged;
  static constexpr auto kScope = wire::Scope::Team;
  static constexpr auto kFields = std::tuple{wire::Of<&msg::MasterClientChanged::actor>()};
};

namespace msg {
struct MemberUpdated {
  int32_t actor = 0;
  bool hasNickName = false;
  std::string nickName;
  Properties properties;  // the changed ones
};
}  // namespace msg
template <>
struct Layout<msg::MemberUpdated> {
  static constexpr auto kTag = RelayMsg::MemberUpdated;
  static constexpr auto kScope = wire::Scope::Team;
  static constexpr auto kFields =
      std::tuple{wire::Of<&msg::MemberUpdated::actor>(), wire::Of<&msg::MemberUpdated::hasNickName>(),
                 wire::Of<&msg::MemberUpdated::nickName>(wire::Text{kMaxNameBytes, "nickname"}),
                 wire::Of<&msg::MemberUpdated::properties>(wire::PropertyList{})};
};

namespace msg {
struct TeamFlagsChanged {
  bool open = true;
  bool visible = true;
};
}  // namespace msg
template <>
struct Layout<msg::TeamFlagsChanged> {
  static constexpr auto kTag = RelayMsg::TeamFlagsChanged;
  static constexpr auto kScope = wire::Scope::Team;
  static constexpr auto kFields =
      std::tuple{wire::Of<&msg::TeamFlagsChanged::open>(), wire::Of<&msg::TeamFlagsChanged::visible>()};
};

namespace msg {
struct RpcCall {
  int32_t sender = 0;
  int32_t viewId = 0;
  std::string name;
  std::vector<RpcArg> args;
};
}  // namespace msg
template <>
struct Layout<msg::RpcCall> {
  static constexpr auto kTag = RelayMsg::RpcCall;
  static constexpr auto kScope = wire::Scope::Team;
  static constexpr auto kFields =
      std::tuple{wire::Of<&msg::RpcCall::sender>(), wire::Of<&msg::RpcCall::viewId>(),
                 wire::Of<&msg::RpcCall::name>(wire::Text{kMaxNameBytes, "call name", true}),
                 wire::Of<&msg::RpcCall::args>(wire::CallArgs{})};
};

namespace msg {
struct ViewsSpawned {
  SpawnRecord spawn;
};
}  // namespace msg
template <>
struct Layout<msg::ViewsSpawned> {
  static constexpr auto kTag = RelayMsg::ViewsSpawned;
  static constexpr auto kScope = wire::Scope::Team;
  static constexpr auto kFields =
      std::tuple{wire::Of<&msg::ViewsSpawned::spawn>(wire::Nested<SpawnLayout>{})};
};

namespace msg {
struct ViewDespawned {
  int32_t sender = 0;
  int32_t viewId = 0;
};
}  // namespace msg
template <>
struct Layout<msg::ViewDespawned> {
  static constexpr auto kTag = RelayMsg::ViewDespawned;
  static constexpr auto kScope = wire::Scope::Team;
  static constexpr auto kFields =
      std::tuple{wire::Of<&msg::ViewDespawned::sender>(), wire::Of<&msg::ViewDespawned::viewId>()};
};

namespace msg {
struct PositionSynced {
  int32_t sender = 0;
  int32_t viewId = 0;
  uint32_t timeMs = 0;
  Vec3 position;
  Quat rotation;
};
}  // namespace msg
template <>
struct Layout<msg::PositionSynced> {
  static constexpr auto kTag = RelayMsg::PositionSynced;
  static constexpr auto kScope = wire::Scope::Team;
  static constexpr auto kFields =
      std::tuple{wire::Of<&msg::PositionSynced::sender>(), wire::Of<&msg::PositionSynced::viewId>(),
                 wire::Of<&msg::PositionSynced::timeMs>(), wire::Of<&msg::PositionSynced::position>(),
                 wire::Of<&msg::PositionSynced::rotation>()};
};

namespace msg {
// The answer to a create or join whose team lives elsewhere (another shard of this relay, or another
// relay): the client connects there, greets, and asks again for `team` (a random join becomes a join of
// the team reserved for it).
struct Redirect {
  TeamRequest request = TeamRequest::Create;
  std::string host;
  uint16_t port = 0;
  std::string team;
};
}  // namespace msg
template <>
struct Layout<msg::Redirect> {
  static constexpr auto kTag = RelayMsg::Redirect;
  static constexpr auto kScope = wire::Scope::Link;
  static constexpr auto kFields = std::tuple{
      wire::Of<&msg::Redirect::request>(wire::Enum<TeamRequest>{TeamRequest::Rejoin, "team request"}),
      wire::Of<&msg::Redirect::host>(wire::Text{kMaxHostBytes, "host", true}),
      wire::Of<&msg::Redirect::port>(wire::Port{}),
      wire::Of<&msg::Redirect::team>(wire::Text{kMaxNameBytes, "team name"})};
};

namespace msg {
struct VoiceFrom {
  int32_t sender = 0;
  uint16_t sequence = 0;
  Bytes opus;
};
}  // namespace msg
template <>
struct Layout<msg::VoiceFrom> {
  static constexpr auto kTag = RelayMsg::VoiceFrom;
  static constexpr auto kScope = wire::Scope::Team;
  static constexpr auto kFields =
      std::tuple{wire::Of<&msg::VoiceFrom::sender>(), wire::Of<&msg::VoiceFrom::sequence>(),
                 wire::Of<&msg::VoiceFrom::opus>(wire::ByteBlock{kMaxVoiceBytes, "voice frame", true})};
};

// A member's link dropped without a leave: its slot is kept for the relay's rejoin window and its
// spawns are gone. MemberBack follows if it rejoins in time, MemberLeft if not.
namespace msg {
struct MemberAway {
  int32_t actor = 0;
};
}  // namespace msg
template <>
struct Layout<msg::MemberAway> {
  static constexpr auto kTag = RelayMsg::MemberAway;
  static constexpr auto kScope = wire::Scope::Team;
  static constexpr auto kFields = std::tuple{wire::Of<&msg::MemberAway::actor>()};
};

namespace msg {
struct MemberBack {
  MemberState member;
};
}  // namespace msg
template <>
struct Layout<msg::MemberBack> {
  static constexpr auto kTag = RelayMsg::MemberBack;
  static constexpr auto kScope = wire::Scope::Team;
  static constexpr auto kFields =
      std::tuple{wire::Of<&msg::MemberBack::member>(wire::Nested<MemberLayout>{})};
};

// The master client's full-state block, passed on to the one member it was sent for.
namespace msg {
struct SharedStateFrom {
  int32_t sender = 0;
  Bytes state;
};
}  // namespace msg
template <>
struct Layout<msg::SharedStateFrom> {
  static constexpr auto kTag = RelayMsg::SharedStateFrom;
  static constexpr auto kScope = wire::Scope::Team;
  static constexpr auto kFields = std::tuple{
      wire::Of<&msg::SharedStateFrom::sender>(),
      wire::Of<&msg::SharedStateFrom::state>(wire::ByteBlock{kMaxSharedStateBytes, "shared state"})};
};

using RelayMessage =
    std::variant<msg::Welcome, msg::TeamEntered, msg::TeamRequestFailed, msg::TeamLeft, msg::MemberEntered,
                 msg::MemberLeft, msg::MasterClientChanged, msg::MemberUpdated, msg::TeamFlagsChanged,
                 msg::RpcCall, msg::ViewsSpawned, msg::ViewDespawned, msg::PositionSynced, msg::Redirect,
                 msg::VoiceFrom, msg::MemberAway, msg::MemberBack, msg::SharedStateFrom>;

// ---- the protocol version ----

namespace wire {

// A message's shape: its type byte and its fields.
template <class M>
constexpr uint64_t MessageShape() {
  Shape s;
  s.Add(static_cast<uint64_t>(Layout<M>::kTag));
  s.Add(ShapeOf<Layout<M>>());
  return s.hash;
}

template <class Variant, size_t... I>
constexpr void AddShapes(Shape& s, std::index_sequence<I...>) {
  (s.Add(MessageShape<std::variant_alternative_t<I, Variant>>()), ...);
}

// Raised by hand for a change of meaning that leaves every layout as it was.
inline constexpr uint64_t kProtocolRevision = 1;

constexpr uint16_t FoldedVersion() {
  Shape s;
  s.Add(kProtocolRevision);
  AddShapes<ClientMessage>(s, std::make_index_sequence<std::variant_size_v<ClientMessage>>{});
  AddShapes<RelayMessage>(s, std::make_index_sequence<std::variant_size_v<RelayMessage>>{});
  uint64_t h = s.hash;
  auto v = static_cast<uint16_t>(h ^ (h >> 16) ^ (h >> 32) ^ (h >> 48));
  return v == 0 ? 1 : v;  // 0 never names a version
}

}  // namespace wire

constexpr uint16_t ProtocolVersion() {
  return wire::FoldedVersion();
}
inline constexpr uint16_t kProtocolVersion = ProtocolVersion();

// The relay forwards calls and position updates by putting the sender in front of the sent bytes: the
// forwarded layouts must be the sent ones with a sender in place of the target byte.
static_assert(wire::ShapeOf<Layout<msg::RpcCall>>(1) == wire::ShapeOf<Layout<msg::SendRpc>>(1));
static_assert(wire::ShapeOf<Layout<msg::PositionSynced>>(1) == wire::ShapeOf<Layout<msg::PositionUpdate>>());
static_assert(wire::ShapeOf<Layout<msg::VoiceFrom>>(1) == wire::ShapeOf<Layout<msg::Voice>>());

// ---- encoding and decoding ----

// Appends the encoded message to `out`.
void Encode(const ClientMessage& m, Bytes& out);
void Encode(const RelayMessage& m, Bytes& out);
template <class M>
Bytes EncodeClient(const M& m) {
  Bytes b;
  Encode(ClientMessage(m), b);
  return b;
}
template <class M>
Bytes EncodeRelay(const M& m) {
  Bytes b;
  Encode(RelayMessage(m), b);
  return b;
}

// A call without building a message first (the sender keeps its arguments for running the call itself).
void EncodeSendRpc(RemoteTarget target, int32_t viewId, std::string_view name,
                   const std::vector<RpcArg>& args, Bytes& out);

// False with a reason in `error` when the packet is not a well-formed message of that direction.
bool Decode(std::span<const uint8_t> packet, ClientMessage& out, std::string& error);
bool Decode(std::span<const uint8_t> packet, RelayMessage& out, std::string& error);

// The relay forwards calls and position updates without rebuilding them: these check a packet's form
// and read the few fields the relay needs, without copying its arguments.
struct RpcHeader {
  RemoteTarget target = RemoteTarget::All;
  int32_t viewId = 0;
  std::string_view name;
  size_t bodyOffset = 0;  // where viewId starts: the forwarded call reuses the bytes from here on
};
bool ScanSendRpc(std::span<const uint8_t> packet, RpcHeader& out, std::string& error);
struct PositionHeader {
  int32_t viewId = 0;
  Vec3 position;
  Quat rotation;
};
bool ScanPositionUpdate(std::span<const uint8_t> packet, PositionHeader& out, std::string& error);
// Builds the forwarded form: RpcCall / PositionSynced with the sender's actor.
void ForwardRpc(std::span<const uint8_t> sendRpc, const RpcHeader& h, int32_t sender, Bytes& out);
void ForwardPosition(std::span<const uint8_t> positionUpdate, int32_t sender, Bytes& out);
// Checks a voice packet's form without copying its frame; VoiceFrom with the sender's actor.
bool ScanVoice(std::span<const uint8_t> packet, std::string& error);
void ForwardVoice(std::span<const uint8_t> voice, int32_t sender, Bytes& out);

}  // namespace sv::net
