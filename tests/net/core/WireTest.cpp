/*
 * Drives the wire codec from both ends: sample messages are encoded and decoded again, then cut
 * short or extended, and packets written by hand each break one rule. The sample builders feed the
 * round-trip and truncation tests, while the malformed cases go through Packet, CallWith or a
 * local lambda and are matched on a fragment of the error text. Further tests follow a client
 * packet through the relay's scan and forward step into the relay-message decoder. The rest check
 * UTF-8 validation, view id ranges and the layout shapes behind the protocol version.
 */
#include "net/core/Wire.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

namespace sv::net {
namespace {

// One property of each value type. The literals are typed (int32_t, float, std::string) so that
// each entry holds the intended alternative.
Properties SampleProps() {
  return {
      {"Difficulty", int32_t{2}}, {"IsInGame", true}, {"PlayerSex", std::string("Male")}, {"Volume", 0.5f}};
}

// The blob holds a zero byte in the middle, so a codec that stopped at a zero would lose its last
// byte and fail the comparison.
std::vector<RpcArg> SampleArgs() {
  return {RpcArg(true),          RpcArg(int32_t{-7}),
          RpcArg(1.25f),         RpcArg(std::string("Give me a sign!")),
          RpcArg(Vec3{1, 2, 3}), RpcArg(Bytes{0xFF, 0xD8, 0x00, 0xD9})};
}

// The list is kept by hand: a new client message is covered by the round-trip and truncation tests
// once it is added here. Values must pass the decoder's own checks, so rotations have unit length,
// as in 0.7071068² + 0.7071068² ≈ 1. The 64-bit numbers use both halves, so a decoder that kept 32
// bits would re-encode to different bytes.
std::vector<ClientMessage> ClientSamples() {
  return {msg::Hello{},
          msg::CreateTeam{"ABC12", true, false, 4, "Ann", SampleProps()},
          msg::JoinTeam{"ABC12", "Bob", {}},
          msg::JoinRandomTeam{"Cy", SampleProps()},
          msg::LeaveTeam{},
          msg::SetTeamFlags{false, true},
          msg::UpdateMember{true, "Dee", SampleProps()},
          msg::SendRpc{RemoteTarget::MasterClient, 15, "Use", SampleArgs()},
          msg::SpawnViews{{0, 100001, 2, "Prefabs/Player", {1, 0, 2}, {0, 0.7071068f, 0, 0.7071068f}}},
          msg::DespawnView{100001},
          msg::PositionUpdate{100001, 123456, {4, 5, 6}, {0, 0, 0, 1}},
          msg::RejoinTeam{"ABC12", 0x0123456789abcdefULL, 42},
          msg::SendSharedState{3, Bytes{1, 0, 0, 0, 0xFF}},
          msg::GiveUpPlace{"ABC12", 0xfedcba9876543210ULL}};
}

// Counterpart of ClientSamples for the other direction, with the same duty to add new messages and
// keep their values acceptable to the decoder.
std::vector<RelayMessage> RelaySamples() {
  msg::TeamEntered entered{true, "ABC12", true, true, 4, 2, 1, {{1, "Ann", SampleProps()}, {2, "Bob", {}}}};
  return {msg::Welcome{},
          entered,
          msg::TeamRequestFailed{TeamRequest::JoinRandom, ErrorCode::NoOpenTeam, "none"},
          msg::TeamLeft{},
          msg::MemberEntered{{3, "Cy", SampleProps()}},
          msg::MemberLeft{3},
          msg::MasterClientChanged{2},
          msg::MemberUpdated{2, false, "", SampleProps()},
          msg::TeamFlagsChanged{false, false},
          msg::RpcCall{1, 15, "Use", SampleArgs()},
          msg::ViewsSpawned{{2, 200001, 1, "Prefabs/Player", {1, 2, 3}, {0, 0, 0, 1}}},
          msg::ViewDespawned{2, 200001},
          msg::PositionSynced{2, 200001, 99, {1, 2, 3}, {0, 0, 0, 1}},
          msg::Redirect{TeamRequest::JoinRandom, "relay-2.example", 47512, "QWE12"},
          msg::MemberAway{2},
          msg::MemberBack{{2, "Bob", SampleProps()}},
          msg::SharedStateFrom{1, Bytes{1, 0, 0, 0, 0xFF}}};
}

// Starts from an empty buffer on each call, so the result holds exactly one message. Message is
// deduced, so a caller with a single struct wraps it in ClientMessage first to encode it as the
// variant.
template <class Message>
Bytes Encoded(const Message& m) {
  Bytes b;
  Encode(m, b);
  return b;
}

TEST(Wire, EveryMessageSurvivesARoundTripUnchanged) {
  // Re-encoding the decoded message gives the same bytes, so every field came back as it went in.
  for (auto& m : ClientSamples()) {
    Bytes b = Encoded(m);
    ClientMessage back;
    std::string error;
    // A failed decode has to stop the test here, because the comparisons below would otherwise run
    // on a message that was not filled in.
    ASSERT_TRUE(Decode(b, back, error)) << "client message " << m.index() << ": " << error;
    EXPECT_EQ(back.index(), m.index());
    EXPECT_EQ(Encoded(back), b) << "client message " << m.index();
  }
  for (auto& m : RelaySamples()) {
    Bytes b = Encoded(m);
    RelayMessage back;
    std::string error;
    ASSERT_TRUE(Decode(b, back, error)) << "relay message " << m.index() << ": " << error;
    EXPECT_EQ(back.index(), m.index());
    EXPECT_EQ(Encoded(back), b) << "relay message " << m.index();
  }
  // And the values themselves, for one message with every kind of argument and property.
  ClientMessage back;
  std::string error;
  ASSERT_TRUE(
      Decode(Encoded(ClientMessage(msg::SendRpc{RemoteTarget::Others, 7, "X", SampleArgs()})), back, error));
  // std::get throws if the decoder chose another alternative, which also fails the test.
  auto& call = std::get<msg::SendRpc>(back);
  EXPECT_EQ(call.target, RemoteTarget::Others);
  EXPECT_EQ(call.viewId, 7);
  EXPECT_EQ(call.args, SampleArgs());
}

TEST(Wire, EveryTruncationAndEveryExtraByteIsRejected) {
  for (auto& m : ClientSamples()) {
    Bytes b = Encoded(m);
    // Tries each proper prefix, from the empty one to one byte short. This holds only while no
    // message has an optional tail: a trailing field that could be left out would make a shorter
    // prefix valid.
    for (size_t n = 0; n < b.size(); ++n) {
      ClientMessage out;
      std::string error;
      EXPECT_FALSE(Decode(std::span(b.data(), n), out, error))
          << "client message " << m.index() << " cut at " << n;
      EXPECT_FALSE(error.empty());
    }
    b.push_back(0);
    ClientMessage out;
    std::string error;
    EXPECT_FALSE(Decode(b, out, error));
    // The fragment shows that the message itself was read to its end and that the surplus byte was
    // the reason for the refusal.
    EXPECT_NE(error.find("after the end"), std::string::npos) << error;
  }
  for (auto& m : RelaySamples()) {
    Bytes b = Encoded(m);
    for (size_t n = 0; n < b.size(); ++n) {
      RelayMessage out;
      std::string error;
      EXPECT_FALSE(Decode(std::span(b.data(), n), out, error))
          << "relay message " << m.index() << " cut at " << n;
    }
  }
}

// Hand-made packets that break one rule each.
struct BadPacket {
  const char* name;
  Bytes bytes;
  const char* expect;  // a fragment of the error
};

// Takes ints so that enum values cast to int and plain literals can share one list. Each is cut to
// its low 8 bits, so values should stay within 0 to 255.
Bytes Packet(std::initializer_list<int> bytes) {
  Bytes b;
  for (int v : bytes) b.push_back(static_cast<uint8_t>(v));
  return b;
}

// Writes a valid SendRpc up to its arguments: type, target, view id, name. The callback must
// continue with the argument count and then a type byte and value for each argument. A change to
// the order of SendRpc's fields has to be repeated here, or the cases fail before they reach the
// argument they test.
Bytes CallWith(const std::function<void(Writer&)>& args) {
  Bytes b;
  Writer w(b);
  w.U8(static_cast<uint8_t>(ClientMsg::SendRpc));
  w.U8(0);
  w.I32(5);
  w.Str("Use");
  args(w);
  return b;
}

TEST(Wire, MalformedClientPacketsAreRejectedWithTheReason) {
  float nan = std::numeric_limits<float>::quiet_NaN();
  // Bytes ahead of the broken spot must be valid, or an earlier check would answer with another
  // error. Text is a two-byte length, low byte first, then its bytes: in the "not UTF-8" case 2, 0
  // announces 0xC3 0x28, where 0x28 is no continuation byte. The zeros after it are an empty
  // second text and a property count of 0.
  std::vector<BadPacket> cases = {
      {"empty", {}, "truncated"},
      {"unknown type", Packet({200}), "unknown message type"},
      {"flag neither 0 nor 1", Packet({static_cast<int>(ClientMsg::SetTeamFlags), 2, 0}), "neither 0 nor 1"},
      {"unknown target", Packet({static_cast<int>(ClientMsg::SendRpc), 9, 0, 0, 0, 0, 0, 0, 0}),
       "call target"},
      {"text not UTF-8", Packet({static_cast<int>(ClientMsg::JoinTeam), 2, 0, 0xC3, 0x28, 0, 0, 0}),
       "not UTF-8"},
      {"overlong UTF-8", Packet({static_cast<int>(ClientMsg::JoinTeam), 2, 0, 0xC0, 0xAF, 0, 0, 0}),
       "not UTF-8"},
      {"team name too long",
       [] {
         // The writer carries on after the type byte already in the buffer. The packet ends with
         // the overlong name, so the length limit has to be reported before the absent fields are.
         Bytes b{static_cast<uint8_t>(ClientMsg::JoinTeam)};
         Writer w(b);
         w.Str(std::string(kMaxNameBytes + 1, 'A'));
         return b;
       }(),
       "longer than"},
      {"unknown argument type", CallWith([](Writer& w) {
         w.U8(1);
         w.U8(17);
       }),
       "unknown argument type"},
      {"too many arguments", CallWith([](Writer& w) { w.U8(kMaxArgs + 1); }), "more than"},
      {"NaN argument", CallWith([&](Writer& w) {
         w.U8(1);
         w.U8(static_cast<uint8_t>(ArgType::Float));
         w.F32(nan);
       }),
       "not finite"},
      {"bytes longer than the packet", CallWith([](Writer& w) {
         w.U8(1);
         w.U8(static_cast<uint8_t>(ArgType::Bytes));
         // Announces 1000 bytes and supplies one. The length is within the limit, so the shortage
         // is what gets reported.
         w.U32(1000);
         w.U8(1);
       }),
       "truncated"},
      {"bytes longer than any message", CallWith([](Writer& w) {
         w.U8(1);
         w.U8(static_cast<uint8_t>(ArgType::Bytes));
         // The largest 32-bit length, with no data behind it. Expecting "longer than" instead of
         // "truncated" pins the order: the limit is checked before the bytes that remain.
         w.U32(0xFFFFFFFF);
       }),
       "longer than"},
      {"zero rotation",
       [] {
         Bytes b;
         Writer w(b);
         w.U8(static_cast<uint8_t>(ClientMsg::PositionUpdate));
         w.I32(100001);
         w.U32(0);
         w.Vector({0, 0, 0});
         // A rotation of length zero has no direction and cannot be scaled to a unit quaternion,
         // so it must be refused, not normalised.
         w.Rotation({0, 0, 0, 0});
         return b;
       }(),
       "unit quaternion"},
      {"property listed twice",
       [] {
         Bytes b;
         Writer w(b);
         w.U8(static_cast<uint8_t>(ClientMsg::UpdateMember));
         w.Bool(false);
         w.Str("");
         // Two entries with the same key but the values 0 and 1, so the repeat has to be found by
         // key and not by comparing whole entries.
         w.U8(2);
         for (int i = 0; i < 2; ++i) {
           w.Str("SkinID");
           w.U8(1);
           w.I32(i);
         }
         return b;
       }(),
       "twice"},
      {"too many properties",
       [] {
         Bytes b;
         Writer w(b);
         w.U8(static_cast<uint8_t>(ClientMsg::UpdateMember));
         w.Bool(false);
         w.Str("");
         // No entries follow, so the count must be refused before the first one is read. The limit
         // plus one has to fit in a byte; with a limit of 255 it would wrap to 0 and test an empty
         // list.
         w.U8(kMaxProperties + 1);
         return b;
       }(),
       "more than"},
      {"over the size limit", Bytes(kMaxMessageBytes + 1, static_cast<uint8_t>(ClientMsg::LeaveTeam)),
       "over the limit"},
  };
  for (auto& c : cases) {
    ClientMessage out;
    std::string error;
    EXPECT_FALSE(Decode(c.bytes, out, error)) << c.name;
    // Matching the reason matters where a packet breaks several rules. The oversized one also has
    // bytes after the end of LeaveTeam, so its fragment shows that the size is checked first.
    EXPECT_NE(error.find(c.expect), std::string::npos) << c.name << ": " << error;
  }
}

// A client connects wherever a redirect points, so one that points nowhere is refused before it is followed.
TEST(Wire, RedirectsWithoutAnAddressAreRejected) {
  // Builds the packet field by field in wire order, so that each case can spoil one value and
  // leave the others valid.
  auto redirect = [](uint8_t request, std::string_view host, uint16_t port) {
    Bytes b;
    Writer w(b);
    w.U8(static_cast<uint8_t>(RelayMsg::Redirect));
    w.U8(request);
    w.Str(host);
    w.U16(port);
    w.Str("QWE12");
    return b;
  };
  std::vector<BadPacket> cases = {
      {"no host", redirect(0, "", 47501), "an empty host"},
      {"no port", redirect(0, "127.0.0.1", 0), "without a port"},
      {"host too long", redirect(0, std::string(kMaxHostBytes + 1, 'h'), 47501), "longer than"},
      {"unknown request", redirect(4, "127.0.0.1", 47501), "team request"},
  };
  for (auto& c : cases) {
    RelayMessage out;
    std::string error;
    EXPECT_FALSE(Decode(c.bytes, out, error)) << c.name;
    EXPECT_NE(error.find(c.expect), std::string::npos) << c.name << ": " << error;
  }
  RelayMessage out;
  std::string error;
  // The same builder with good values must decode, which shows that the refusals above came from
  // the changed field and not from the packet's form.
  ASSERT_TRUE(Decode(redirect(1, "127.0.0.1", 47501), out, error)) << error;
  EXPECT_EQ(std::get<msg::Redirect>(out).port, 47501);
}

TEST(Wire, RelayForwardsCallsAndPositionsAsTheClientDecodesThem) {
  msg::SendRpc call{RemoteTarget::All, 42, "SyncSetPhoto", SampleArgs()};
  Bytes sent = Encoded(ClientMessage(call));
  // The scan checks the packet and fills the header that ForwardRpc then uses, so both calls must
  // get the same bytes.
  RpcHeader h;
  std::string error;
  ASSERT_TRUE(ScanSendRpc(sent, h, error)) << error;
  EXPECT_EQ(h.viewId, 42);
  EXPECT_EQ(h.name, "SyncSetPhoto");
  Bytes fwd;
  // The sender, 3, is passed in by the caller and is not read from the client's packet. The
  // forwarded call carries it where the client's message had a target; view id, name and arguments
  // must arrive unchanged.
  ForwardRpc(sent, h, 3, fwd);
  RelayMessage m;
  ASSERT_TRUE(Decode(fwd, m, error)) << error;
  // Refers into m, so it must not be used after m is decoded into again below.
  auto& rc = std::get<msg::RpcCall>(m);
  EXPECT_EQ(rc.sender, 3);
  EXPECT_EQ(rc.viewId, 42);
  EXPECT_EQ(rc.name, "SyncSetPhoto");
  EXPECT_EQ(rc.args, SampleArgs());

  Bytes pos = Encoded(ClientMessage(msg::PositionUpdate{300002, 77, {1, 2, 3}, {0, 1, 0, 0}}));
  PositionHeader ph;
  ASSERT_TRUE(ScanPositionUpdate(pos, ph, error)) << error;
  // The buffer still holds the forwarded call. ForwardPosition has to replace that content: if it
  // appended, the decode below would meet the old message with extra bytes behind it and fail.
  ForwardPosition(pos, 3, fwd);
  ASSERT_TRUE(Decode(fwd, m, error)) << error;
  auto& ps = std::get<msg::PositionSynced>(m);
  EXPECT_EQ(ps.sender, 3);
  EXPECT_EQ(ps.viewId, 300002);
  EXPECT_EQ(ps.timeMs, 77u);
  EXPECT_EQ(ps.position, (Vec3{1, 2, 3}));

  // The scanner refuses what the full decoder refuses.
  Bytes bad = sent;
  bad.push_back(1);
  EXPECT_FALSE(ScanSendRpc(bad, h, error));
  EXPECT_FALSE(ScanSendRpc(std::span(sent.data(), sent.size() - 1), h, error));
}

TEST(Wire, Utf8Validation) {
  struct Case {
    const char* text;
    bool valid;
  };
  // The invalid sequences worked out: ED A0 80 gives U+D800, the first surrogate; F4 90 80 80
  // gives 0x110000, one past the last code point; E0 80 AF spells 0x2F in three bytes where one is
  // enough.
  for (auto [text, valid] : std::vector<Case>{{"", true},
                                              {"Give me a sign!", true},
                                              {"\xC3\xA9t\xC3\xA9", true},  // été
                                              {"\xF0\x9F\x91\xBB", true},   // a ghost emoji
                                              {"\xED\xA0\x80", false},      // a surrogate
                                              {"\xF4\x90\x80\x80", false},  // past U+10FFFF
                                              {"\xE0\x80\xAF", false},      // overlong
                                              {"\xC3", false},              // cut short
                                              {"\x80", false}}) {           // a lone continuation
    EXPECT_EQ(IsValidUtf8(text), valid) << text;
  }
}

TEST(Wire, ViewIdRangesNeverMeet) {
  // Fixed ids the game uses, and the top of the scene range, belong to nobody's spawn range.
  for (int32_t id : {1, 15, 22, 100, 999, 5000, kMaxSceneViewId}) {
    EXPECT_TRUE(IsSceneViewId(id)) << id;
    // 0 means that no actor owns the id, so actor numbers have to start at 1.
    EXPECT_EQ(SpawnOwnerOf(id), 0) << id;
  }
  // An actor's ids start at its number times kViewIdsPerActor. The offsets 1 and 99,999 test both
  // ends of a range, and the product for the highest actor must still fit in int32_t.
  EXPECT_EQ(SpawnOwnerOf(1 * kViewIdsPerActor + 1), 1);
  EXPECT_EQ(SpawnOwnerOf(4 * kViewIdsPerActor + 99'999), 4);
  EXPECT_EQ(SpawnOwnerOf(kMaxActorNumber * kViewIdsPerActor + 99'999), kMaxActorNumber);
  // The first id past the scene range is already outside it, so scene ids and actor 1's ids cannot
  // overlap.
  EXPECT_FALSE(IsSceneViewId(kViewIdsPerActor));
}

// The protocol version is made from the layouts' shapes: any change a peer would misread (a field
// moved, a codec or a limit changed, a field added) must change the shape; the field names must not.
struct Probe {
  int32_t a = 0;
  std::string b;
  int32_t c = 0;
};
// The order in the tuple is the order on the wire, and a member left out of it is not sent. Text
// takes a length limit, which belongs to the shape, and a label, which does not.
struct ProbeLayout {
  static constexpr auto kFields = std::tuple{wire::Of<&Probe::a>(), wire::Of<&Probe::b>(wire::Text{16, "b"})};
};
struct ProbeRenamed {  // the same layout over other members
  static constexpr auto kFields =
      std::tuple{wire::Of<&Probe::c>(), wire::Of<&Probe::b>(wire::Text{16, "bee"})};
};
// Only the limit differs. Short texts would encode to the same bytes, but a peer with limit 16
// would refuse one of 17, so the shape has to change.
struct ProbeLonger {
  static constexpr auto kFields = std::tuple{wire::Of<&Probe::a>(), wire::Of<&Probe::b>(wire::Text{17, "b"})};
};
struct ProbeSwapped {
  static constexpr auto kFields = std::tuple{wire::Of<&Probe::b>(wire::Text{16, "b"}), wire::Of<&Probe::a>()};
};
// ProbeLayout without its first field, for comparison with a shape taken from field 1 onwards.
struct ProbeTail {
  static constexpr auto kFields = std::tuple{wire::Of<&Probe::b>(wire::Text{16, "b"})};
};
struct ProbeLonger2 {
  static constexpr auto kFields =
      std::tuple{wire::Of<&Probe::a>(), wire::Of<&Probe::b>(wire::Text{16, "b"}), wire::Of<&Probe::c>()};
};

TEST(Wire, LayoutShapesChangeWithWhatAPeerWouldMisread) {
  // constexpr makes the compiler work the shape out, so a layout that could not be evaluated at
  // compile time would not build.
  constexpr uint64_t base = wire::ShapeOf<ProbeLayout>();
  EXPECT_EQ(wire::ShapeOf<ProbeRenamed>(), base);
  for (uint64_t other :
       {wire::ShapeOf<ProbeLonger>(), wire::ShapeOf<ProbeSwapped>(), wire::ShapeOf<ProbeLonger2>()})
    EXPECT_NE(other, base);
  // A tail shape skips the leading fields, as the relay's forwarding relies on.
  EXPECT_EQ(wire::ShapeOf<ProbeLayout>(1), wire::ShapeOf<ProbeTail>());
  EXPECT_NE(wire::ShapeOf<ProbeLayout>(1), base);

  Probe p{7, "boo", 9};
  Bytes b;
  Writer w(b);
  wire::WriteFields<ProbeLayout>(w, p);
  // Four bytes for a, two for the text's length and three for "boo".
  EXPECT_EQ(b.size(), 4u + 2u + 3u);  // c is not in the layout
  Probe back;
  Reader r(b);
  wire::ReadFields<ProbeLayout>(r, back);
  // The reader keeps its error instead of returning one from each read, so End, which looks for
  // unread bytes, must come before ok is asked.
  r.End();
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(back.a, 7);
  EXPECT_EQ(back.b, "boo");
  // Still the default and not 9, because reading leaves members outside the layout alone.
  EXPECT_EQ(back.c, 0);

  EXPECT_NE(kProtocolVersion, 0);
  // Default-constructed greetings already carry the version, so neither side has to fill it in.
  EXPECT_EQ(msg::Hello{}.version, kProtocolVersion);
  EXPECT_EQ(msg::Welcome{}.version, kProtocolVersion);
}

}  // namespace
}  // namespace sv::net
