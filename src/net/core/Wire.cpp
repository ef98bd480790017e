#include "net/core/Wire.h"

#include <cmath>
#include <cstring>

namespace sv::net {

const char* ToString(ArgType t) {
  switch (t) {
    case ArgType::Bool:
      return "bool";
    case ArgType::Int:
      return "int";
    case ArgType::Float:
      return "float";
    case ArgType::Text:
      return "text";
    case ArgType::Vector3:
      return "vector3";
    case ArgType::Bytes:
      return "bytes";
  }
  return "?";
}

// ---- Writer ----

void Writer::U16(uint16_t v) {
  out_.push_back(static_cast<uint8_t>(v));
  out_.push_back(static_cast<uint8_t>(v >> 8));
}
void Writer::U32(uint32_t v) {
  for (int i = 0; i < 4; ++i) out_.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void Writer::F32(float v) {
  uint32_t u;
  std::memcpy(&u, &v, 4);
  U32(u);
}
void Writer::Str(std::string_view s) {
  U16(static_cast<uint16_t>(s.size()));
  out_.insert(out_.end(), s.begin(), s.end());
}
void Writer::LongStr(std::string_view s) {
  U32(static_cast<uint32_t>(s.size()));
  out_.insert(out_.end(), s.begin(), s.end());
}
void Writer::Blob(std::span<const uint8_t> b) {
  U32(static_cast<uint32_t>(b.size()));
  Raw(b);
}
void Writer::Vector(const Vec3& v) {
  F32(v.x);
  F32(v.y);
  F32(v.z);
}
void Writer::Rotation(const Quat& q) {
  F32(q.x);
  F32(q.y);
  F32(q.z);
  F32(q.w);
}

// ---- Reader ----

void Reader::Fail(std::string what) {
  if (error_.empty()) error_ = std::move(what) + " (at byte " + std::to_string(pos_) + ")";
}

bool Reader::Need(size_t n, const char* what) {
  if (!ok()) return false;
  if (remaining() < n) {
    Fail(std::string("truncated ") + what);
    return false;
  }
  return true;
}

uint8_t Reader::U8() {
  if (!Need(1, "byte")) return 0;
  return in_[pos_++];
}
bool Reader::Bool() {
  uint8_t v = U8();
  if (v > 1) Fail("a flag that is neither 0 nor 1");
  return v == 1;
}
uint16_t Reader::U16() {
  if (!Need(2, "16-bit field")) return 0;
  uint16_t v = static_cast<uint16_t>(in_[pos_] | (in_[pos_ + 1] << 8));
  pos_ += 2;
  return v;
}
uint32_t Reader::U32() {
  if (!Need(4, "32-bit field")) return 0;
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(in_[pos_ + static_cast<size_t>(i)]) << (8 * i);
  pos_ += 4;
  return v;
}
float Reader::F32() {
  uint32_t u = U32();
  float v;
  std::memcpy(&v, &u, 4);
  if (!std::isfinite(v)) {
    Fail("a number that is not finite");
    return 0;
  }
  return v;
}

std::string_view Reader::Str(size_t maxBytes, const char* what) {
  size_t n = U16();
  if (!ok()) return {};
  if (n > maxBytes) {
    Fail(std::string(what) + " longer than " + std::to_string(maxBytes) + " bytes");
    return {};
  }
  if (!Need(n, what)) return {};
  std::string_view s(reinterpret_cast<const char*>(in_.data() + pos_), n);
  pos_ += n;
  if (!IsValidUtf8(s)) {
    Fail(std::string(what) + " that is not UTF-8");
    return {};
  }
  return s;
}

std::string_view Reader::LongStr(size_t maxBytes, const char* what) {
  size_t n = U32();
  if (!ok()) return {};
  if (n > maxBytes) {
    Fail(std::string(what) + " longer than " + std::to_string(maxBytes) + " bytes");
    return {};
  }
  if (!Need(n, what)) return {};
  std::string_view s(reinterpret_cast<const char*>(in_.data() + pos_), n);
  pos_ += n;
  if (!IsValidUtf8(s)) {
    Fail(std::string(what) + " that is not UTF-8");
    return {};
  }
  return s;
}

std::span<const uint8_t> Reader::Blob(size_t maxBytes, const char* what) {
  size_t n = U32();
  if (!ok()) return {};
  if (n > maxBytes) {
    Fail(std::string(what) + " longer than " + std::to_string(maxBytes) + " bytes");
    return {};
  }
  if (!Need(n, what)) return {};
  auto b = in_.subspan(pos_, n);
  pos_ += n;
  return b;
}

Vec3 Reader::Vector() {
  Vec3 v;
  v.x = F32();
  v.y = F32();
  v.z = F32();
  return v;
}

Quat Reader::Rotation() {
  Quat q;
  q.x = F32();
  q.y = F32();
  q.z = F32();
  q.w = F32();
  if (!ok()) return {};
  // Senders normalise; a rotation this far from unit length is garbage that would skew the receiver.
  float n = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
  if (!(n > 0.5f && n < 1.5f)) {
    Fail("a rotation that is not a unit quaternion");
    return {};
  }
  return q;
}

void Reader::End() {
  if (ok() && remaining() != 0) Fail(std::to_string(remaining()) + " bytes after the end of the message");
}

bool IsValidUtf8(std::string_view s) {
  size_t i = 0, n = s.size();
  while (i < n) {
    uint8_t c = static_cast<uint8_t>(s[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t len;
    uint32_t cp;
    if ((c & 0xE0) == 0xC0) {
      len = 2;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      len = 3;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      len = 4;
      cp = c & 0x07;
    } else {
      return false;
    }
    if (i + len > n) return false;
    for (size_t k = 1; k < len; ++k) {
      uint8_t cc = static_cast<uint8_t>(s[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Overlong forms, surrogates and code points past U+10FFFF are not UTF-8.
    if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) || cp > 0x10FFFF ||
        (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += len;
  }
  return true;
}

// ---- compound values ----

namespace {
enum PropTag : uint8_t { kPropBool, kPropInt, kPropFloat, kPropText };
}

void WriteProperties(Writer& w, const Properties& p) {
  w.U8(static_cast<uint8_t>(p.size()));
  for (auto& [key, value] : p) {
    w.Str(key);
    std::visit(
        [&](auto& v) {
          using T = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<T, bool>) {
            w.U8(kPropBool);
            w.Bool(v);
          } else if constexpr (std::is_same_v<T, int32_t>) {
            w.U8(kPropInt);
            w.I32(v);
          } else if constexpr (std::is_same_v<T, float>) {
            w.U8(kPropFloat);
            w.F32(v);
          } else {
            w.U8(kPropText);
            w.Str(v);
          }
        },
        value);
  }
}

void ReadProperties(Reader& r, Properties& out) {
  out.clear();
  size_t n = r.U8();
  if (n > kMaxProperties) r.Fail("more than " + std::to_string(kMaxProperties) + " properties");
  for (size_t i = 0; i < n && r.ok(); ++i) {
    std::string key(r.Str(kMaxNameBytes, "property name"));
    if (r.ok() && key.empty()) r.Fail("an empty property name");
    uint8_t tag = r.U8();
    PropertyValue v;
    switch (tag) {
      case kPropBool:
        v = r.Bool();
        break;
      case kPropInt:
        v = r.I32();
        break;
      case kPropFloat:
        v = r.F32();
        break;
      case kPropText:
        v = std::string(r.Str(kMaxPropertyTextBytes, "property text"));
        break;
      default:
        r.Fail("unknown property type " + std::to_string(tag));
    }
    if (!r.ok()) break;
    if (!out.emplace(std::move(key), std::move(v)).second) r.Fail("a property listed twice");
  }
  if (!r.ok()) out.clear();
}

void WriteArgs(Writer& w, const std::vector<RpcArg>& args) {
  w.U8(static_cast<uint8_t>(args.size()));
  for (auto& a : args) {
    w.U8(static_cast<uint8_t>(a.index()));
    std::visit(
        [&](auto& v) {
          using T = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<T, bool>)
            w.Bool(v);
          else if constexpr (std::is_same_v<T, int32_t>)
            w.I32(v);
          else if constexpr (std::is_same_v<T, float>)
            w.F32(v);
          else if constexpr (std::is_same_v<T, std::string>)
            w.LongStr(v);
          else if constexpr (std::is_same_v<T, Vec3>)
            w.Vector(v);
          else
            w.Blob(v);
        },
        a);
  }
}

void ReadArgs(Reader& r, std::vector<RpcArg>* out) {
  if (out) out->clear();
  size_t n = r.U8();
  if (n > kMaxArgs) r.Fail("more than " + std::to_string(kMaxArgs) + " arguments");
  if (out && r.ok()) out->reserve(n);
  for (size_t i = 0; i < n && r.ok(); ++i) {
    uint8_t tag = r.U8();
    if (!r.ok()) break;
    switch (static_cast<ArgType>(tag)) {
      case ArgType::Bool: {
        bool v = r.Bool();
        if (out) out->emplace_back(v);
        break;
      }
      case ArgType::Int: {
        int32_t v = r.I32();
        if (out) out->emplace_back(v);
        break;
      }
      case ArgType::Float: {
        float v = r.F32();
        if (out) out->emplace_back(v);
        break;
      }
      case ArgType::Text: {
        auto v = r.LongStr(kMaxMessageBytes, "text argument");
        if (out) out->emplace_back(std::string(v));
        break;
      }
      case ArgType::Vector3: {
        Vec3 v = r.Vector();
        if (out) out->emplace_back(v);
        break;
      }
      case ArgType::Bytes: {
        auto v = r.Blob(kMaxMessageBytes, "bytes argument");
        if (out) out->emplace_back(Bytes(v.begin(), v.end()));
        break;
      }
      default:
        r.Fail("unknown argument type " + std::to_string(tag));
    }
  }
  if (!r.ok() && out) out->clear();
}

namespace {

void WriteMember(Writer& w, const MemberState& m) {
  w.I32(m.actor);
  w.Str(m.nickName);
  WriteProperties(w, m.properties);
}
void ReadMember(Reader& r, MemberState& m) {
  m.actor = r.I32();
  m.nickName = std::string(r.Str(kMaxNameBytes, "nickname"));
  ReadProperties(r, m.properties);
}

void WriteSpawnBody(Writer& w, const SpawnRecord& s) {
  w.I32(s.viewId);
  w.U8(s.viewCount);
  w.Str(s.templatePath);
  w.Vector(s.position);
  w.Rotation(s.rotation);
}
void ReadSpawnBody(Reader& r, SpawnRecord& s) {
  s.viewId = r.I32();
  s.viewCount = r.U8();
  s.templatePath = std::string(r.Str(kMaxPathBytes, "template path"));
  s.position = r.Vector();
  s.rotation = r.Rotation();
}

RemoteTarget ReadTarget(Reader& r) {
  uint8_t t = r.U8();
  if (t > static_cast<uint8_t>(RemoteTarget::MasterClient))
    r.Fail("unknown call target " + std::to_string(t));
  return static_cast<RemoteTarget>(t);
}

constexpr size_t kMaxMessageText = 512;

}  // namespace

// ---- client -> relay ----

void Encode(const ClientMessage& m, Bytes& out) {
  Writer w(out);
  std::visit(
      [&](auto& x) {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, msg::Hello>) {
          w.U8(static_cast<uint8_t>(ClientMsg::Hello));
          w.U16(x.version);
        } else if constexpr (std::is_same_v<T, msg::CreateTeam>) {
          w.U8(static_cast<uint8_t>(ClientMsg::CreateTeam));
          w.Str(x.name);
          w.Bool(x.open);
          w.Bool(x.visible);
          w.U8(x.maxMembers);
          w.Str(x.nickName);
          WriteProperties(w, x.properties);
        } else if constexpr (std::is_same_v<T, msg::JoinTeam>) {
          w.U8(static_cast<uint8_t>(ClientMsg::JoinTeam));
          w.Str(x.name);
          w.Str(x.nickName);
          WriteProperties(w, x.properties);
        } else if constexpr (std::is_same_v<T, msg::JoinRandomTeam>) {
          w.U8(static_cast<uint8_t>(ClientMsg::JoinRandomTeam));
          w.Str(x.nickName);
          WriteProperties(w, x.properties);
        } else if constexpr (std::is_same_v<T, msg::LeaveTeam>) {
          w.U8(static_cast<uint8_t>(ClientMsg::LeaveTeam));
        } else if constexpr (std::is_same_v<T, msg::SetTeamFlags>) {
          w.U8(static_cast<uint8_t>(ClientMsg::SetTeamFlags));
          w.Bool(x.open);
          w.Bool(x.visible);
        } else if constexpr (std::is_same_v<T, msg::UpdateMember>) {
          w.U8(static_cast<uint8_t>(ClientMsg::UpdateMember));
          w.Bool(x.hasNickName);
          w.Str(x.nickName);
          WriteProperties(w, x.properties);
        } else if constexpr (std::is_same_v<T, msg::SendRpc>) {
          EncodeSendRpc(x.target, x.viewId, x.name, x.args, out);
        } else if constexpr (std::is_same_v<T, msg::SpawnViews>) {
          w.U8(static_cast<uint8_t>(ClientMsg::SpawnViews));
          WriteSpawnBody(w, x.spawn);
        } else if constexpr (std::is_same_v<T, msg::DespawnView>) {
          w.U8(static_cast<uint8_t>(ClientMsg::DespawnView));
          w.I32(x.viewId);
        } else if constexpr (std::is_same_v<T, msg::PositionUpdate>) {
          w.U8(static_cast<uint8_t>(ClientMsg::PositionUpdate));
          w.I32(x.viewId);
          w.U32(x.timeMs);
          w.Vector(x.position);
          w.Rotation(x.rotation);
        }
      },
      m);
}

void EncodeSendRpc(RemoteTarget target, int32_t viewId, std::string_view name,
                   const std::vector<RpcArg>& args, Bytes& out) {
  Writer w(out);
  w.U8(static_cast<uint8_t>(ClientMsg::SendRpc));
  w.U8(static_cast<uint8_t>(target));
  w.I32(viewId);
  w.Str(name);
  WriteArgs(w, args);
}

bool Decode(std::span<const uint8_t> packet, ClientMessage& out, std::string& error) {
  if (packet.size() > kMaxMessageBytes) {
    error = "message of " + std::to_string(packet.size()) + " bytes is over the limit";
    return false;
  }
  Reader r(packet);
  uint8_t type = r.U8();
  switch (static_cast<ClientMsg>(type)) {
    case ClientMsg::Hello: {
      msg::Hello x;
      x.version = r.U16();
      out = x;
      break;
    }
    case ClientMsg::CreateTeam: {
      msg::CreateTeam x;
      x.name = std::string(r.Str(kMaxNameBytes, "team name"));
      x.open = r.Bool();
      x.visible = r.Bool();
      x.maxMembers = r.U8();
      x.nickName = std::string(r.Str(kMaxNameBytes, "nickname"));
      ReadProperties(r, x.properties);
      out = std::move(x);
      break;
    }
    case ClientMsg::JoinTeam: {
      msg::JoinTeam x;
      x.name = std::string(r.Str(kMaxNameBytes, "team name"));
      x.nickName = std::string(r.Str(kMaxNameBytes, "nickname"));
      ReadProperties(r, x.properties);
      out = std::move(x);
      break;
    }
    case ClientMsg::JoinRandomTeam: {
      msg::JoinRandomTeam x;
      x.nickName = std::string(r.Str(kMaxNameBytes, "nickname"));
      ReadProperties(r, x.properties);
      out = std::move(x);
      break;
    }
    case ClientMsg::LeaveTeam:
      out = msg::LeaveTeam{};
      break;
    case ClientMsg::SetTeamFlags: {
      msg::SetTeamFlags x;
      x.open = r.Bool();
      x.visible = r.Bool();
      out = x;
      break;
    }
    case ClientMsg::UpdateMember: {
      msg::UpdateMember x;
      x.hasNickName = r.Bool();
      x.nickName = std::string(r.Str(kMaxNameBytes, "nickname"));
      ReadProperties(r, x.properties);
      out = std::move(x);
      break;
    }
    case ClientMsg::SendRpc: {
      msg::SendRpc x;
      x.target = ReadTarget(r);
      x.viewId = r.I32();
      x.name = std::string(r.Str(kMaxNameBytes, "call name"));
      if (r.ok() && x.name.empty()) r.Fail("an empty call name");
      ReadArgs(r, &x.args);
      out = std::move(x);
      break;
    }
    case ClientMsg::SpawnViews: {
      msg::SpawnViews x;
      ReadSpawnBody(r, x.spawn);
      out = std::move(x);
      break;
    }
    case ClientMsg::DespawnView: {
      msg::DespawnView x;
      x.viewId = r.I32();
      out = x;
      break;
    }
    case ClientMsg::PositionUpdate: {
      msg::PositionUpdate x;
      x.viewId = r.I32();
      x.timeMs = r.U32();
      x.position = r.Vector();
      x.rotation = r.Rotation();
      out = x;
      break;
    }
    default:
      if (r.ok()) r.Fail("unknown message type " + std::to_string(type));
  }
  r.End();
  if (!r.ok()) {
    error = r.error();
    return false;
  }
  return true;
}

// ---- relay -> client ----

void Encode(const RelayMessage& m, Bytes& out) {
  Writer w(out);
  std::visit(
      [&](auto& x) {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, msg::Welcome>) {
          w.U8(static_cast<uint8_t>(RelayMsg::Welcome));
          w.U16(x.version);
        } else if constexpr (std::is_same_v<T, msg::TeamEntered>) {
          w.U8(static_cast<uint8_t>(RelayMsg::TeamEntered));
          w.Bool(x.created);
          w.Str(x.name);
          w.Bool(x.open);
          w.Bool(x.visible);
          w.U8(x.maxMembers);
          w.I32(x.localActor);
          w.I32(x.masterActor);
          w.U8(static_cast<uint8_t>(x.members.size()));
          for (auto& mem : x.members) WriteMember(w, mem);
        } else if constexpr (std::is_same_v<T, msg::TeamRequestFailed>) {
          w.U8(static_cast<uint8_t>(RelayMsg::TeamRequestFailed));
          w.U8(static_cast<uint8_t>(x.request));
          w.I16(x.code);
          w.Str(x.message.size() > kMaxMessageText ? std::string_view(x.message).substr(0, kMaxMessageText)
                                                   : std::string_view(x.message));
        } else if constexpr (std::is_same_v<T, msg::TeamLeft>) {
          w.U8(static_cast<uint8_t>(RelayMsg::TeamLeft));
        } else if constexpr (std::is_same_v<T, msg::MemberEntered>) {
          w.U8(static_cast<uint8_t>(RelayMsg::MemberEntered));
          WriteMember(w, x.member);
        } else if constexpr (std::is_same_v<T, msg::MemberLeft>) {
          w.U8(static_cast<uint8_t>(RelayMsg::MemberLeft));
          w.I32(x.actor);
        } else if constexpr (std::is_same_v<T, msg::MasterClientChanged>) {
          w.U8(static_cast<uint8_t>(RelayMsg::MasterClientChanged));
          w.I32(x.actor);
        } else if constexpr (std::is_same_v<T, msg::MemberUpdated>) {
          w.U8(static_cast<uint8_t>(RelayMsg::MemberUpdated));
          w.I32(x.actor);
          w.Bool(x.hasNickName);
          w.Str(x.nickName);
          WriteProperties(w, x.properties);
        } else if constexpr (std::is_same_v<T, msg::TeamFlagsChanged>) {
          w.U8(static_cast<uint8_t>(RelayMsg::TeamFlagsChanged));
          w.Bool(x.open);
          w.Bool(x.visible);
        } else if constexpr (std::is_same_v<T, msg::RpcCall>) {
          w.U8(static_cast<uint8_t>(RelayMsg::RpcCall));
          w.I32(x.sender);
          w.I32(x.viewId);
          w.Str(x.name);
          WriteArgs(w, x.args);
        } else if constexpr (std::is_same_v<T, msg::ViewsSpawned>) {
          w.U8(static_cast<uint8_t>(RelayMsg::ViewsSpawned));
          w.I32(x.spawn.owner);
          WriteSpawnBody(w, x.spawn);
        } else if constexpr (std::is_same_v<T, msg::ViewDespawned>) {
          w.U8(static_cast<uint8_t>(RelayMsg::ViewDespawned));
          w.I32(x.sender);
          w.I32(x.viewId);
        } else if constexpr (std::is_same_v<T, msg::PositionSynced>) {
          w.U8(static_cast<uint8_t>(RelayMsg::PositionSynced));
          w.I32(x.sender);
          w.I32(x.viewId);
          w.U32(x.timeMs);
          w.Vector(x.position);
          w.Rotation(x.rotation);
        } else if constexpr (std::is_same_v<T, msg::Redirect>) {
          w.U8(static_cast<uint8_t>(RelayMsg::Redirect));
          w.U8(static_cast<uint8_t>(x.request));
          w.Str(x.host);
          w.U16(x.port);
          w.Str(x.team);
        }
      },
      m);
}

bool Decode(std::span<const uint8_t> packet, RelayMessage& out, std::string& error) {
  if (packet.size() > kMaxMessageBytes + 64) {
    error = "message of " + std::to_string(packet.size()) + " bytes is over the limit";
    return false;
  }
  Reader r(packet);
  uint8_t type = r.U8();
  switch (static_cast<RelayMsg>(type)) {
    case RelayMsg::Welcome: {
      msg::Welcome x;
      x.version = r.U16();
      out = x;
      break;
    }
    case RelayMsg::TeamEntered: {
      msg::TeamEntered x;
      x.created = r.Bool();
      x.name = std::string(r.Str(kMaxNameBytes, "team name"));
      x.open = r.Bool();
      x.visible = r.Bool();
      x.maxMembers = r.U8();
      x.localActor = r.I32();
      x.masterActor = r.I32();
      size_t n = r.U8();
      if (n > static_cast<size_t>(kMaxMembers))
        r.Fail("more than " + std::to_string(kMaxMembers) + " members");
      for (size_t i = 0; i < n && r.ok(); ++i) ReadMember(r, x.members.emplace_back());
      out = std::move(x);
      break;
    }
    case RelayMsg::TeamRequestFailed: {
      msg::TeamRequestFailed x;
      uint8_t req = r.U8();
      if (req > static_cast<uint8_t>(TeamRequest::JoinRandom))
        r.Fail("unknown team request " + std::to_string(req));
      x.request = static_cast<TeamRequest>(req);
      x.code = r.I16();
      x.message = std::string(r.Str(kMaxMessageText, "failure message"));
      out = std::move(x);
      break;
    }
    case RelayMsg::TeamLeft:
      out = msg::TeamLeft{};
      break;
    case RelayMsg::MemberEntered: {
      msg::MemberEntered x;
      ReadMember(r, x.member);
      out = std::move(x);
      break;
    }
    case RelayMsg::MemberLeft: {
      msg::MemberLeft x;
      x.actor = r.I32();
      out = x;
      break;
    }
    case RelayMsg::MasterClientChanged: {
      msg::MasterClientChanged x;
      x.actor = r.I32();
      out = x;
      break;
    }
    case RelayMsg::MemberUpdated: {
      msg::MemberUpdated x;
      x.actor = r.I32();
      x.hasNickName = r.Bool();
      x.nickName = std::string(r.Str(kMaxNameBytes, "nickname"));
      ReadProperties(r, x.properties);
      out = std::move(x);
      break;
    }
    case RelayMsg::TeamFlagsChanged: {
      msg::TeamFlagsChanged x;
      x.open = r.Bool();
      x.visible = r.Bool();
      out = x;
      break;
    }
    case RelayMsg::RpcCall: {
      msg::RpcCall x;
      x.sender = r.I32();
      x.viewId = r.I32();
      x.name = std::string(r.Str(kMaxNameBytes, "call name"));
      if (r.ok() && x.name.empty()) r.Fail("an empty call name");
      ReadArgs(r, &x.args);
      out = std::move(x);
      break;
    }
    case RelayMsg::ViewsSpawned: {
      msg::ViewsSpawned x;
      x.spawn.owner = r.I32();
      ReadSpawnBody(r, x.spawn);
      out = std::move(x);
      break;
    }
    case RelayMsg::ViewDespawned: {
      msg::ViewDespawned x;
      x.sender = r.I32();
      x.viewId = r.I32();
      out = x;
      break;
    }
    case RelayMsg::PositionSynced: {
      msg::PositionSynced x;
      x.sender = r.I32();
      x.viewId = r.I32();
      x.timeMs = r.U32();
      x.position = r.Vector();
      x.rotation = r.Rotation();
      out = x;
      break;
    }
    case RelayMsg::Redirect: {
      msg::Redirect x;
      uint8_t req = r.U8();
      if (req > static_cast<uint8_t>(TeamRequest::JoinRandom))
        r.Fail("unknown team request " + std::to_string(req));
      x.request = static_cast<TeamRequest>(req);
      x.host = std::string(r.Str(kMaxHostBytes, "host"));
      x.port = r.U16();
      if (r.ok() && (x.host.empty() || x.port == 0)) r.Fail("a redirect without an address");
      x.team = std::string(r.Str(kMaxNameBytes, "team name"));
      out = std::move(x);
      break;
    }
    default:
      if (r.ok()) r.Fail("unknown message type " + std::to_string(type));
  }
  r.End();
  if (!r.ok()) {
    error = r.error();
    return false;
  }
  return true;
}

// ---- relay fast path ----

bool ScanSendRpc(std::span<const uint8_t> packet, RpcHeader& out, std::string& error) {
  Reader r(packet);
  if (r.U8() != static_cast<uint8_t>(ClientMsg::SendRpc)) r.Fail("not a remote call");
  out.target = ReadTarget(r);
  out.bodyOffset = r.position();
  out.viewId = r.I32();
  out.name = r.Str(kMaxNameBytes, "call name");
  if (r.ok() && out.name.empty()) r.Fail("an empty call name");
  ReadArgs(r, nullptr);
  r.End();
  if (!r.ok()) {
    error = r.error();
    return false;
  }
  return true;
}

bool ScanPositionUpdate(std::span<const uint8_t> packet, PositionHeader& out, std::string& error) {
  Reader r(packet);
  if (r.U8() != static_cast<uint8_t>(ClientMsg::PositionUpdate)) r.Fail("not a position update");
  out.viewId = r.I32();
  r.U32();
  out.position = r.Vector();
  out.rotation = r.Rotation();
  r.End();
  if (!r.ok()) {
    error = r.error();
    return false;
  }
  return true;
}

void ForwardRpc(std::span<const uint8_t> sendRpc, const RpcHeader& h, int32_t sender, Bytes& out) {
  out.clear();
  out.reserve(sendRpc.size() + 3);
  Writer w(out);
  w.U8(static_cast<uint8_t>(RelayMsg::RpcCall));
  w.I32(sender);
  w.Raw(sendRpc.subspan(h.bodyOffset));
}

void ForwardPosition(std::span<const uint8_t> positionUpdate, int32_t sender, Bytes& out) {
  out.clear();
  out.reserve(positionUpdate.size() + 4);
  Writer w(out);
  w.U8(static_cast<uint8_t>(RelayMsg::PositionSynced));
  w.I32(sender);
  w.Raw(positionUpdate.subspan(1));
}

}  // namespace sv::net
