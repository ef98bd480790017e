// The wire format between clients and the relay: one message per packet, a type byte and then the
// fields in order, little-endian, texts as a 16-bit length and UTF-8 bytes (bytes arguments and long
// texts with a 32-bit length). Every decoder checks every length against what is left and against the
// limits in Types.h, rejects non-finite numbers, invalid UTF-8, unknown tags and trailing bytes, and
// reports what was wrong; no input can make it read out of bounds or allocate more than the packet holds.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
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
};

namespace msg {

struct Hello {
  uint16_t version = kProtocolVersion;
};
// The joining member's nickname and properties travel with every way into a team, so the others see
// them from the first moment.
struct CreateTeam {
  std::string name;
  bool open = true;
  bool visible = true;
  uint8_t maxMembers = kMaxMembers;
  std::string nickName;
  Properties properties;
};
struct JoinTeam {
  std::string name;
  std::string nickName;
  Properties properties;
};
struct JoinRandomTeam {
  std::string nickName;
  Properties properties;
};
struct LeaveTeam {};
struct SetTeamFlags {
  bool open = true;
  bool visible = true;
};
// Changes only: the listed properties replace or add, the others stay.
struct UpdateMember {
  bool hasNickName = false;
  std::string nickName;
  Properties properties;
};
struct SendRpc {
  RemoteTarget target = RemoteTarget::All;
  int32_t viewId = 0;
  std::string name;
  std::vector<RpcArg> args;
};
struct SpawnViews {
  SpawnRecord spawn;  // owner is ignored: the relay writes the sender's actor
};
struct DespawnView {
  int32_t viewId = 0;
};
struct PositionUpdate {
  int32_t viewId = 0;
  uint32_t timeMs = 0;  // the sender's real time: receivers order and space snapshots by it
  Vec3 position;
  Quat rotation;
};

}  // namespace msg

using ClientMessage = std::variant<msg::Hello, msg::CreateTeam, msg::JoinTeam, msg::JoinRandomTeam,
                                   msg::LeaveTeam, msg::SetTeamFlags, msg::UpdateMember, msg::SendRpc,
                                   msg::SpawnViews, msg::DespawnView, msg::PositionUpdate>;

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
};

namespace msg {

struct Welcome {
  uint16_t version = kProtocolVersion;
};
// The answer to a create or join: the whole team as the relay holds it, the new member included.
// Buffered spawns follow as ViewsSpawned messages.
struct TeamEntered {
  bool created = false;
  std::string name;
  bool open = true;
  bool visible = true;
  uint8_t maxMembers = kMaxMembers;
  int32_t localActor = 0;
  int32_t masterActor = 0;
  std::vector<MemberState> members;  // in actor order
};
struct TeamRequestFailed {
  TeamRequest request = TeamRequest::Create;
  int16_t code = 0;
  std::string message;
};
struct TeamLeft {};
struct MemberEntered {
  MemberState member;
};
struct MemberLeft {
  int32_t actor = 0;
};
struct MasterClientChanged {
  int32_t actor = 0;
};
struct MemberUpdated {
  int32_t actor = 0;
  bool hasNickName = false;
  std::string nickName;
  Properties properties;  // the changed ones
};
struct TeamFlagsChanged {
  bool open = true;
  bool visible = true;
};
struct RpcCall {
  int32_t sender = 0;
  int32_t viewId = 0;
  std::string name;
  std::vector<RpcArg> args;
};
struct ViewsSpawned {
  SpawnRecord spawn;
};
struct ViewDespawned {
  int32_t sender = 0;
  int32_t viewId = 0;
};
struct PositionSynced {
  int32_t sender = 0;
  int32_t viewId = 0;
  uint32_t timeMs = 0;
  Vec3 position;
  Quat rotation;
};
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

using RelayMessage =
    std::variant<msg::Welcome, msg::TeamEntered, msg::TeamRequestFailed, msg::TeamLeft, msg::MemberEntered,
                 msg::MemberLeft, msg::MasterClientChanged, msg::MemberUpdated, msg::TeamFlagsChanged,
                 msg::RpcCall, msg::ViewsSpawned, msg::ViewDespawned, msg::PositionSynced, msg::Redirect>;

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

}  // namespace sv::net
