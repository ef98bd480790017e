/*
 * Turns the messages between client and relay into bytes and back. Writer appends fields with the
 * low byte first, and Reader takes them back in the same order; its first failure sticks, so
 * decoding code can read on and test ok() once at the end. Encode and Decode put a type byte in
 * front and let the message's Layout drive the fields, so both directions follow one description.
 * For traffic that is only passed on, the Scan functions check a packet against that layout, and
 * the Forward functions then copy its body bytes behind a new type byte and the sender's actor
 * number. A packet must pass its scan before it is forwarded.
 */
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
  // Reached when a number outside the enum was cast to ArgType; the switch has no default.
  return "?";
}

// ---- Writer ----

void Writer::U16(uint16_t v) {
  // Low byte first whatever the machine's own order: 0x1234 goes out as 34 12.
  out_.push_back(static_cast<uint8_t>(v));
  out_.push_back(static_cast<uint8_t>(v >> 8));
}
void Writer::U32(uint32_t v) {
  for (int i = 0; i < 4; ++i) out_.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
// The low half goes first, so the eight bytes are in the same order as one little-endian 64-bit
// number; Reader::U64 relies on it.
void Writer::U64(uint64_t v) {
  U32(static_cast<uint32_t>(v));
  U32(static_cast<uint32_t>(v >> 32));
}
// Sends the bit pattern itself, so the value arrives exactly. Nothing is refused here, but
// Reader::F32 rejects NaN and infinities, so a sender must not write them.
void Writer::F32(float v) {
  uint32_t u;
  std::memcpy(&u, &v, 4);
  U32(u);
}
// The length prefix has 16 bits, so the text must stay below 65,536 bytes; LongStr is for text
// that may be longer.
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
  // Keeps the first error only, because later ones are usually its consequences. The position is
  // where the reader stands now: for a truncated field that is the field's start, but a bad flag
  // at byte 5 is reported at byte 6, since it has already been consumed.
  if (error_.empty()) error_ = std::move(what) + " (at byte " + std::to_string(pos_) + ")";
}

// The gate before bytes are taken: false after an earlier failure or when fewer than n bytes are
// left. Comparing with remaining() instead of adding n to the position means a huge length from
// the packet cannot overflow the test.
bool Reader::Need(size_t n, const char* what) {
  if (!ok()) return false;
  if (remaining() < n) {
    Fail(std::string("truncated ") + what);
    return false;
  }
  return true;
}

// A failed read gives 0 and does not move, so a 0 means something only while ok() holds. The other
// integer reads behave alike.
uint8_t Reader::U8() {
  if (!Need(1, "byte")) return 0;
  return in_[pos_++];
}
// Accepting only 0 and 1 leaves one encoding per value. After a failed U8 the 0 passes this test
// and the earlier error stands.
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
// Two separate statements fix the order of the reads; inside one expression the compiler could run
// them either way round.
uint64_t Reader::U64() {
  uint64_t lo = U32();
  uint64_t hi = U32();
  return lo | (hi << 32);
}
// Refusing NaN and infinities here keeps them out of vectors, rotations, properties and call
// arguments, which all read their numbers through this method.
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

// The result points into the packet, so it must be copied to outlive it. The limit is tested
// before the remaining size: a 64-byte name that claims 60,000 bytes is reported as too long, not
// as truncated.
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

// Str with a 32-bit length. The result is again a view into the packet.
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

// Like LongStr but without the UTF-8 check, as the bytes may be anything. The span points into the
// packet.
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
  // n is the squared length, so lengths from about 0.71 to 1.22 pass. An all-zero rotation gives 0
  // and fails; huge finite components overflow to infinity and fail too.
  if (!(n > 0.5f && n < 1.5f)) {
    Fail("a rotation that is not a unit quaternion");
    return {};
  }
  return q;
}

// Call it after the last field. Left-over bytes mean that the sender used another layout or added
// something, so the message is refused as a whole.
void Reader::End() {
  if (ok() && remaining() != 0) Fail(std::to_string(remaining()) + " bytes after the end of the message");
}

// Decodes each sequence to its code point and checks the result. For E2 82 AC the first byte gives
// length 3 and cp 0x2, then 0x82, then 0x20AC, which needs three bytes and passes. Empty text is
// valid.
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
    // The leading bits give the sequence length, and the mask keeps the payload bits. A stray
    // continuation byte (80 to BF) or a byte from F8 up matches no case and is refused.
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
// These numbers are on the wire: reordering them would make builds misread each other's
// properties.
enum PropTag : uint8_t { kPropBool, kPropInt, kPropFloat, kPropText };
}

// The count is one byte and ReadProperties takes at most kMaxProperties, so callers must stay
// within that. The map is sorted by key, so equal properties give equal bytes.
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

// All or nothing: on any failure `out` ends up empty, and the reader holds the reason.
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
    // Tested before storing, since a failed read leaves a zero or empty value that would otherwise
    // look like a real property.
    if (!r.ok()) break;
    // emplace does not replace an existing key, so a false second member means that the name came
    // twice.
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

// With a null `out` it makes the same checks and advances equally far but stores nothing, for a
// caller that only needs to know that the arguments are well formed. With a vector, a failure
// leaves it empty.
void ReadArgs(Reader& r, std::vector<RpcArg>* out) {
  if (out) out->clear();
  size_t n = r.U8();
  if (n > kMaxArgs) r.Fail("more than " + std::to_string(kMaxArgs) + " arguments");
  // Reserves only after the count has passed its limit, so a packet cannot ask for more than
  // kMaxArgs entries.
  if (out && r.ok()) out->reserve(n);
  for (size_t i = 0; i < n && r.ok(); ++i) {
    uint8_t tag = r.U8();
    // A failed U8 returns 0, which is also the tag of Bool, so stop before the switch takes it for
    // one.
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
        // The limit is that of a whole message; the tighter bound is the bytes left in the packet,
        // checked by LongStr. The text is copied below because the view ends with the packet.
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

// Writes the type byte, then the fields in the order of the held message's Layout.
template <class Variant>
void EncodeAny(const Variant& m, Bytes& out) {
  Writer w(out);
  std::visit(
      [&](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        w.U8(static_cast<uint8_t>(Layout<T>::kTag));
        wire::WriteFields<Layout<T>>(w, x);
      },
      m);
}

// Reads the message whose type byte is `type` into `out`; false when no alternative has that type.
template <class Variant, size_t... I>
bool DecodeBody(uint8_t type, Reader& r, Variant& out, std::index_sequence<I...>) {
  // The pointer is always null and only carries the type T. The message is moved into `out` even
  // if reading its fields failed, so true means that the type was known, not that the message is
  // good; the reader tells that.
  auto one = [&]<class T>(T*) {
    if (type != static_cast<uint8_t>(Layout<T>::kTag)) return false;
    T x;
    wire::ReadFields<Layout<T>>(r, x);
    out = std::move(x);
    return true;
  };
  // The fold stops at the first alternative whose tag matches.
  return (one(static_cast<std::variant_alternative_t<I, Variant>*>(nullptr)) || ...);
}

// On false `error` says why, and `out` must not be used: it may already hold a half-read message.
template <class Variant>
bool DecodeAny(std::span<const uint8_t> packet, size_t limit, Variant& out, std::string& error) {
  if (packet.size() > limit) {
    error = "message of " + std::to_string(packet.size()) + " bytes is over the limit";
    return false;
  }
  Reader r(packet);
  uint8_t type = r.U8();
  // An empty packet has failed as truncated by now, so the unknown-type error is left for a type
  // byte that was really read.
  if (!DecodeBody(type, r, out, std::make_index_sequence<std::variant_size_v<Variant>>{}) && r.ok())
    r.Fail("unknown message type " + std::to_string(type));
  r.End();
  if (!r.ok()) {
    error = r.error();
    return false;
  }
  return true;
}

// Compares every pair of tags at compile time. DecodeBody takes the first match, so with two equal
// tags the later message could never be decoded.
template <class Variant, size_t... I>
constexpr bool TagsDiffer(std::index_sequence<I...>) {
  uint8_t tags[] = {static_cast<uint8_t>(Layout<std::variant_alternative_t<I, Variant>>::kTag)...};
  for (size_t a = 0; a < sizeof...(I); ++a)
    for (size_t b = a + 1; b < sizeof...(I); ++b)
      if (tags[a] == tags[b]) return false;
  return true;
}
static_assert(TagsDiffer<ClientMessage>(std::make_index_sequence<std::variant_size_v<ClientMessage>>{}));
static_assert(TagsDiffer<RelayMessage>(std::make_index_sequence<std::variant_size_v<RelayMessage>>{}));

}  // namespace

void Encode(const ClientMessage& m, Bytes& out) {
  EncodeAny(m, out);
}
void Encode(const RelayMessage& m, Bytes& out) {
  EncodeAny(m, out);
}

bool Decode(std::span<const uint8_t> packet, ClientMessage& out, std::string& error) {
  return DecodeAny(packet, kMaxMessageBytes, out, error);
}
// Forwarded messages are the sent ones with a few bytes more in front.
bool Decode(std::span<const uint8_t> packet, RelayMessage& out, std::string& error) {
  return DecodeAny(packet, kMaxMessageBytes + 64, out, error);
}

// The same walk over the call's layout as Encode, reading the fields from the caller's values.
void EncodeSendRpc(RemoteTarget target, int32_t viewId, std::string_view name,
                   const std::vector<RpcArg>& args, Bytes& out) {
  using L = Layout<msg::SendRpc>;
  Writer w(out);
  w.U8(static_cast<uint8_t>(L::kTag));
  // Writes straight from the arguments without building a msg::SendRpc first. The last branch
  // depends on F, so it stops the build only when the layout gains a field that has no branch
  // here.
  wire::ForEachField<L>([&](const auto& field) {
    using F = std::decay_t<decltype(field)>;
    if constexpr (wire::Is<F, &msg::SendRpc::target>())
      field.codec.Write(w, target);
    else if constexpr (wire::Is<F, &msg::SendRpc::viewId>())
      field.codec.Write(w, viewId);
    else if constexpr (wire::Is<F, &msg::SendRpc::name>())
      field.codec.Write(w, name);
    else if constexpr (wire::Is<F, &msg::SendRpc::args>())
      field.codec.Write(w, args);
    else
      static_assert(sizeof(F) == 0, "a call field that EncodeSendRpc does not fill");
  });
}

// ---- relay fast path ----
// The scanners walk the same layouts as the decoder, keeping the few fields the relay needs and only
// checking the others.

bool ScanSendRpc(std::span<const uint8_t> packet, RpcHeader& out, std::string& error) {
  using L = Layout<msg::SendRpc>;
  Reader r(packet);
  // The walk goes on after a wrong type byte, but the failed reader yields no more data and the
  // first error is the one reported.
  if (r.U8() != static_cast<uint8_t>(L::kTag)) r.Fail("not a remote call");
  wire::ForEachField<L>([&](const auto& field) {
    using F = std::decay_t<decltype(field)>;
    if constexpr (wire::Is<F, &msg::SendRpc::target>()) {
      out.target = field.codec.View(r);
    } else if constexpr (wire::Is<F, &msg::SendRpc::viewId>()) {
      // Taken before the view id is read, so that ForwardRpc copies from the view id onward and
      // leaves out the type byte and the target.
      out.bodyOffset = r.position();
      out.viewId = field.codec.View(r);
    } else if constexpr (wire::Is<F, &msg::SendRpc::name>()) {
      out.name = field.codec.View(r);
    } else {
      // Fields the header has no place for are still checked, so a malformed call is refused here
      // and not at its receivers.
      field.codec.Skip(r);
    }
  });
  r.End();
  if (!r.ok()) {
    error = r.error();
    return false;
  }
  return true;
}

// Fills the header only for use after a true result; on false some fields may already have been
// written.
bool ScanPositionUpdate(std::span<const uint8_t> packet, PositionHeader& out, std::string& error) {
  using L = Layout<msg::PositionUpdate>;
  Reader r(packet);
  if (r.U8() != static_cast<uint8_t>(L::kTag)) r.Fail("not a position update");
  wire::ForEachField<L>([&](const auto& field) {
    using F = std::decay_t<decltype(field)>;
    if constexpr (wire::Is<F, &msg::PositionUpdate::viewId>())
      out.viewId = field.codec.View(r);
    else if constexpr (wire::Is<F, &msg::PositionUpdate::position>())
      out.position = field.codec.View(r);
    else if constexpr (wire::Is<F, &msg::PositionUpdate::rotation>())
      out.rotation = field.codec.View(r);
    else
      field.codec.Skip(r);
  });
  r.End();
  if (!r.ok()) {
    error = r.error();
    return false;
  }
  return true;
}

// The sender goes where the call's target was (see the static_assert beside the layouts).
void ForwardRpc(std::span<const uint8_t> sendRpc, const RpcHeader& h, int32_t sender, Bytes& out) {
  // `h` must come from a successful ScanSendRpc of this same packet, and `out` must not be the
  // buffer that `sendRpc` points into, as it is cleared first. With a one-byte target the body
  // starts at 2, so n bytes become 1 + 4 + (n - 2) = n + 3.
  out.clear();
  out.reserve(sendRpc.size() + 3);
  Writer w(out);
  w.U8(static_cast<uint8_t>(Layout<msg::RpcCall>::kTag));
  w.I32(sender);
  w.Raw(sendRpc.subspan(h.bodyOffset));
}

namespace {
// A client message passed on as the relay's `tag`: the sender's actor in front of the message's body.
void Restamp(RelayMsg tag, std::span<const uint8_t> packet, int32_t sender, Bytes& out) {
  // The packet needs at least its type byte, which a passed scan guarantees, and must not lie in
  // `out`. The old type byte is replaced and four bytes of actor added: 30 bytes become 34.
  out.clear();
  out.reserve(packet.size() + 4);
  Writer w(out);
  w.U8(static_cast<uint8_t>(tag));
  w.I32(sender);
  w.Raw(packet.subspan(1));
}
}  // namespace

// The body is copied unread, so PositionSynced must be laid out as the sender's actor followed by
// exactly the fields of PositionUpdate.
void ForwardPosition(std::span<const uint8_t> positionUpdate, int32_t sender, Bytes& out) {
  Restamp(Layout<msg::PositionSynced>::kTag, positionUpdate, sender, out);
}

bool ScanVoice(std::span<const uint8_t> packet, std::string& error) {
  using L = Layout<msg::Voice>;
  Reader r(packet);
  if (r.U8() != static_cast<uint8_t>(L::kTag)) r.Fail("not a voice packet");
  // Nothing is kept from a voice packet; the walk only proves that its fields are well formed and
  // within their limits.
  wire::ForEachField<L>([&](const auto& field) { field.codec.Skip(r); });
  r.End();
  if (!r.ok()) {
    error = r.error();
    return false;
  }
  return true;
}

// Needs a packet that passed ScanVoice. VoiceFrom must match Voice after the actor, as the body is
// copied as it is.
void ForwardVoice(std::span<const uint8_t> voice, int32_t sender, Bytes& out) {
  Restamp(Layout<msg::VoiceFrom>::kTag, voice, sender, out);
}

}  // namespace sv::net
