#include "net/core/Relay.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace sv::net {
namespace {

// Captures what the relay sends, decoded per receiving peer.
struct FakeLink : RelayLink {
  std::map<PeerId, std::vector<RelayMessage>> inbox;
  std::map<PeerId, int> unreliable;
  std::vector<std::string> log;
  std::vector<PeerId> disconnected;
  void Send(std::span<const PeerId> peers, std::span<const uint8_t> packet, bool reliable) override {
    RelayMessage m;
    std::string error;
    EXPECT_TRUE(Decode(packet, m, error)) << "the relay sent a packet clients cannot read: " << error;
    for (PeerId p : peers) {
      inbox[p].push_back(m);
      if (!reliable) ++unreliable[p];
    }
  }
  void Disconnect(PeerId peer) override { disconnected.push_back(peer); }
  void Log(std::string_view line) override { log.emplace_back(line); }
};

class RelayTest : public ::testing::Test {
 protected:
  FakeLink link;
  RelaySettings settings;
  std::unique_ptr<Relay> relay = std::make_unique<Relay>(link, settings);
  double now = 0;
  PeerId nextPeer = 1;

  void Reset(RelaySettings s) {
    relay = std::make_unique<Relay>(link, s);
    link = FakeLink{};
  }

  PeerId Connect() {
    PeerId p = nextPeer++;
    relay->OnConnect(p, now);
    Send(p, msg::Hello{});
    EXPECT_EQ(Take<msg::Welcome>(p).size(), 1u);
    return p;
  }
  void Send(PeerId p, const ClientMessage& m) {
    Bytes b;
    Encode(m, b);
    relay->OnReceive(p, b, now);
  }
  // The messages of type T that peer p received since the last Take of any type; clears p's inbox.
  template <class T>
  std::vector<T> Take(PeerId p) {
    std::vector<T> out;
    for (auto& m : link.inbox[p])
      if (auto* x = std::get_if<T>(&m)) out.push_back(*x);
    link.inbox[p].clear();
    return out;
  }
  size_t Pending(PeerId p) { return link.inbox[p].size(); }
  void ClearAll() { link.inbox.clear(); }

  PeerId Create(const std::string& name, bool open = true, bool visible = true) {
    PeerId p = Connect();
    Send(p, msg::CreateTeam{name, open, visible, 4, "Host", {}});
    auto e = Take<msg::TeamEntered>(p);
    EXPECT_EQ(e.size(), 1u);
    return p;
  }
  PeerId Join(const std::string& name, int32_t expectActor) {
    PeerId p = Connect();
    Send(p, msg::JoinTeam{name, "Guest", {}});
    auto e = Take<msg::TeamEntered>(p);
    EXPECT_EQ(e.size(), 1u);
    if (!e.empty()) {
      EXPECT_EQ(e[0].localActor, expectActor);
    }
    return p;
  }
  int16_t FailCode(PeerId p) {
    auto f = Take<msg::TeamRequestFailed>(p);
    return f.size() == 1 ? f[0].code : int16_t{0};
  }
};

TEST_F(RelayTest, TeamsByNameWithTheServiceCodes) {
  PeerId a = Connect();
  Send(a, msg::CreateTeam{"ABC12", true, true, 4, "Ann", {{"SkinID", int32_t{3}}}});
  auto entered = Take<msg::TeamEntered>(a);
  ASSERT_EQ(entered.size(), 1u);
  EXPECT_TRUE(entered[0].created);
  EXPECT_EQ(entered[0].localActor, 1);
  EXPECT_EQ(entered[0].masterActor, 1);

  PeerId dup = Connect();
  Send(dup, msg::CreateTeam{"ABC12", true, true, 4, "Dup", {}});
  EXPECT_EQ(FailCode(dup), ErrorCode::TeamExists);

  PeerId b = Connect();
  Send(b, msg::JoinTeam{"ABC12", "Bob", {{"Difficulty", int32_t{1}}}});
  entered = Take<msg::TeamEntered>(b);
  ASSERT_EQ(entered.size(), 1u);
  EXPECT_FALSE(entered[0].created);
  EXPECT_EQ(entered[0].localActor, 2);
  ASSERT_EQ(entered[0].members.size(), 2u);
  EXPECT_EQ(entered[0].members[0].nickName, "Ann");
  EXPECT_EQ(std::get<int32_t>(entered[0].members[0].properties.at("SkinID")), 3);
  auto seen = Take<msg::MemberEntered>(a);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].member.actor, 2);
  EXPECT_EQ(seen[0].member.nickName, "Bob");
  EXPECT_EQ(std::get<int32_t>(seen[0].member.properties.at("Difficulty")), 1);

  Join("ABC12", 3);
  Join("ABC12", 4);
  PeerId fifth = Connect();
  Send(fifth, msg::JoinTeam{"ABC12", "Fifth", {}});
  EXPECT_EQ(FailCode(fifth), ErrorCode::TeamFull);

  Send(fifth, msg::JoinTeam{"NOPE1", "Fifth", {}});
  EXPECT_EQ(FailCode(fifth), ErrorCode::TeamNotFound);

  Send(b, msg::CreateTeam{"OTHER", true, true, 4, "Bob", {}});
  EXPECT_EQ(FailCode(b), ErrorCode::InvalidOperation);

  for (std::string bad : {std::string(), std::string("tab\there")}) {
    Send(fifth, msg::CreateTeam{bad, true, true, 4, "x", {}});
    EXPECT_EQ(FailCode(fifth), ErrorCode::InvalidRequest) << bad;
  }

  PeerId closedHost = Create("SHUT1", /*open=*/false);
  (void)closedHost;
  Send(fifth, msg::JoinTeam{"SHUT1", "Fifth", {}});
  EXPECT_EQ(FailCode(fifth), ErrorCode::TeamClosed);

  // A team asking for more than four members gets four.
  PeerId big = Connect();
  Send(big, msg::CreateTeam{"BIG01", true, true, 9, "Big", {}});
  ASSERT_EQ(Take<msg::TeamEntered>(big).at(0).maxMembers, kMaxMembers);
}

TEST_F(RelayTest, RandomJoinTakesTheOldestOpenVisibleTeamWithRoom) {
  PeerId seeker = Connect();
  Send(seeker, msg::JoinRandomTeam{"Seeker", {}});
  EXPECT_EQ(FailCode(seeker), ErrorCode::NoOpenTeam);

  Create("HIDE1", true, /*visible=*/false);
  Create("SHUT1", /*open=*/false, true);
  PeerId solo = Connect();
  Send(solo, msg::CreateTeam{"SOLO1", true, true, 1, "Solo", {}});  // full with one
  Take<msg::TeamEntered>(solo);
  Send(seeker, msg::JoinRandomTeam{"Seeker", {}});
  EXPECT_EQ(FailCode(seeker), ErrorCode::NoOpenTeam);

  Create("OPEN1");
  Create("OPEN2");
  Send(seeker, msg::JoinRandomTeam{"Seeker", {}});
  auto e = Take<msg::TeamEntered>(seeker);
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0].name, "OPEN1");

  // Options change who is eligible.
  PeerId host1 = relay->PeerOf("OPEN1", 1);
  Send(host1, msg::SetTeamFlags{true, false});
  EXPECT_EQ(Take<msg::TeamFlagsChanged>(seeker).size(), 1u);
  PeerId other = Connect();
  Send(other, msg::JoinRandomTeam{"Other", {}});
  EXPECT_EQ(Take<msg::TeamEntered>(other).at(0).name, "OPEN2");
}

TEST_F(RelayTest, MasterMovesToTheLowestActorAndTheTeamEndsWithItsLastMember) {
  PeerId a = Create("ABC12");
  PeerId b = Join("ABC12", 2);
  PeerId c = Join("ABC12", 3);
  ClearAll();

  relay->OnDisconnect(a, true);
  for (PeerId p : {b, c}) {
    auto left = Take<msg::MemberLeft>(p);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].actor, 1);
  }
  // MemberLeft and MasterClientChanged both arrived above; check the second through the relay.
  Relay::TeamInfo info;
  ASSERT_TRUE(relay->FindTeam("ABC12", info));
  EXPECT_EQ(info.masterActor, 2);

  // Actor numbers keep rising: a new member never reuses a number.
  PeerId d = Join("ABC12", 4);
  ClearAll();
  Send(b, msg::LeaveTeam{});
  EXPECT_EQ(Take<msg::TeamLeft>(b).size(), 1u);
  auto moved = [&] {
    for (auto& m : link.inbox[c])
      if (auto* x = std::get_if<msg::MasterClientChanged>(&m)) return x->actor;
    return 0;
  }();
  EXPECT_EQ(moved, 3);
  ClearAll();
  relay->OnDisconnect(c, true);
  relay->OnDisconnect(d, true);
  EXPECT_EQ(relay->TeamCount(), 0u);
  // The name is free again.
  Create("ABC12");
}

TEST_F(RelayTest, CallsGoToTheirTargetWithTheSendersActor) {
  PeerId a = Create("ABC12");
  PeerId b = Join("ABC12", 2);
  PeerId c = Join("ABC12", 3);
  ClearAll();

  struct Case {
    PeerId from;
    RemoteTarget target;
    std::vector<PeerId> receivers;
  };
  for (auto& tc : std::vector<Case>{{b, RemoteTarget::All, {a, c}},
                                    {b, RemoteTarget::Others, {a, c}},
                                    {b, RemoteTarget::MasterClient, {a}},
                                    {a, RemoteTarget::MasterClient, {a}}}) {
    Send(tc.from, msg::SendRpc{tc.target, 15, "Use", {RpcArg(int32_t{1})}});
    for (PeerId p : {a, b, c}) {
      auto calls = Take<msg::RpcCall>(p);
      bool expected = std::find(tc.receivers.begin(), tc.receivers.end(), p) != tc.receivers.end();
      ASSERT_EQ(calls.size(), expected ? 1u : 0u) << "peer " << p << " target " << int(tc.target);
      if (expected) {
        EXPECT_EQ(calls[0].sender, tc.from == a ? 1 : 2);
        EXPECT_EQ(calls[0].viewId, 15);
        EXPECT_EQ(calls[0].args, std::vector<RpcArg>{RpcArg(int32_t{1})});
      }
    }
  }
  // When the master leaves, a MasterClient call reaches the new master, the sender itself included:
  // it did not run the call when it sent it.
  relay->OnDisconnect(a, true);
  ClearAll();
  Send(b, msg::SendRpc{RemoteTarget::MasterClient, 15, "Use", {}});
  EXPECT_EQ(Take<msg::RpcCall>(b).size(), 1u);
  EXPECT_EQ(Take<msg::RpcCall>(c).size(), 0u);
}

TEST_F(RelayTest, SpawnsAreBufferedForLaterJoinersAndGoWithTheirOwner) {
  PeerId a = Create("ABC12");
  PeerId b = Join("ABC12", 2);
  ClearAll();
  Send(a, msg::SpawnViews{{0, 100001, 1, "Prefabs/Player", {1, 0, 0}, {}}});
  Send(b, msg::SpawnViews{{0, 200001, 2, "Prefabs/Player", {2, 0, 0}, {}}});
  auto atB = Take<msg::ViewsSpawned>(b);
  ASSERT_EQ(atB.size(), 1u);
  EXPECT_EQ(atB[0].spawn.owner, 1);  // written by the relay
  Send(a, msg::PositionUpdate{100001, 10, {5, 0, 5}, {}});
  EXPECT_EQ(link.unreliable[b], 1);

  PeerId c = Connect();
  Send(c, msg::JoinTeam{"ABC12", "Late", {}});
  // Joined before: the answer, then the buffered spawns in spawn order, at their latest pose.
  auto spawns = [&] {
    std::vector<msg::ViewsSpawned> v;
    for (auto& m : link.inbox[c])
      if (auto* x = std::get_if<msg::ViewsSpawned>(&m)) v.push_back(*x);
    return v;
  }();
  ASSERT_EQ(spawns.size(), 2u);
  EXPECT_EQ(spawns[0].spawn.viewId, 100001);
  EXPECT_EQ(spawns[0].spawn.position, (Vec3{5, 0, 5}));
  EXPECT_EQ(spawns[1].spawn.viewId, 200001);
  EXPECT_EQ(spawns[1].spawn.viewCount, 2);

  relay->OnDisconnect(b, true);
  Send(a, msg::DespawnView{100001});
  ClearAll();
  PeerId d = Join("ABC12", 4);
  (void)d;
  Relay::TeamInfo info;
  ASSERT_TRUE(relay->FindTeam("ABC12", info));
  EXPECT_EQ(info.bufferedSpawns, 0u);
}

TEST_F(RelayTest, ViewsTheSenderDoesNotOwnAreRefusedWithoutReachingAnyone) {
  PeerId a = Create("ABC12");  // actor 1, master
  PeerId b = Join("ABC12", 2);
  Send(a, msg::SpawnViews{{0, 100001, 1, "Prefabs/Player", {}, {}}});
  ClearAll();

  struct Case {
    const char* name;
    ClientMessage m;
  };
  std::vector<Case> cases = {
      {"spawn in another actor's range", msg::SpawnViews{{0, 100005, 1, "Prefabs/Player", {}, {}}}},
      {"spawn of a scene id", msg::SpawnViews{{0, 15, 1, "Prefabs/Player", {}, {}}}},
      {"spawn running past the range", msg::SpawnViews{{0, 299'990, 20, "Prefabs/Player", {}, {}}}},
      {"position of another's view", msg::PositionUpdate{100001, 1, {9, 9, 9}, {}}},
      {"position of a scene view by a non-master", msg::PositionUpdate{15, 1, {9, 9, 9}, {}}},
      {"removal of another's view", msg::DespawnView{100001}},
  };
  for (auto& c : cases) {
    size_t logBefore = link.log.size();
    uint64_t before = relay->stats().Dropped(DropReason::NotOwner);
    Send(b, c.m);
    EXPECT_EQ(relay->stats().Dropped(DropReason::NotOwner), before + 1) << c.name;
    EXPECT_EQ(Pending(a), 0u) << c.name;
    EXPECT_EQ(Pending(b), 0u) << c.name;
    ASSERT_EQ(link.log.size(), logBefore + 1) << c.name;
    EXPECT_NE(link.log.back().find("actor 2"), std::string::npos) << link.log.back();
  }
  Relay::TeamInfo info;
  ASSERT_TRUE(relay->FindTeam("ABC12", info));
  EXPECT_EQ(info.bufferedSpawns, 1u);
  // The master may move scene views.
  Send(a, msg::PositionUpdate{15, 1, {1, 1, 1}, {}});
  EXPECT_EQ(link.unreliable[b], 1);
}

TEST_F(RelayTest, BadInputIsDroppedLoggedAndChangesNothing) {
  PeerId a = Create("ABC12");
  PeerId b = Join("ABC12", 2);
  PeerId stranger = Connect();
  PeerId rude = nextPeer++;
  relay->OnConnect(rude, now);
  ClearAll();

  struct Case {
    const char* name;
    PeerId from;
    Bytes packet;
    DropReason reason;
  };
  auto enc = [](const ClientMessage& m) {
    Bytes b;
    Encode(m, b);
    return b;
  };
  Bytes truncatedCall = enc(msg::SendRpc{RemoteTarget::All, 15, "Use", {RpcArg(std::string("hello"))}});
  truncatedCall.pop_back();
  std::vector<Case> cases = {
      {"garbage", b, {0xDE, 0xAD, 0xBE, 0xEF}, DropReason::Malformed},
      {"truncated call", b, truncatedCall, DropReason::Malformed},
      {"empty packet", b, {}, DropReason::Malformed},
      {"too large", b, Bytes(kMaxMessageBytes + 1, 0), DropReason::TooLarge},
      {"call from outside the team", stranger, enc(msg::SendRpc{RemoteTarget::All, 15, "Use", {}}),
       DropReason::NotInTeam},
      {"properties from outside the team", stranger,
       enc(msg::UpdateMember{false, "", {{"SkinID", int32_t{1}}}}), DropReason::NotInTeam},
      {"join before hello", rude, enc(msg::JoinTeam{"ABC12", "Rude", {}}), DropReason::NotGreeted},
  };
  for (auto& c : cases) {
    uint64_t before = relay->stats().Dropped(c.reason);
    size_t logBefore = link.log.size();
    relay->OnReceive(c.from, c.packet, now);
    EXPECT_EQ(relay->stats().Dropped(c.reason), before + 1) << c.name;
    EXPECT_GT(link.log.size(), logBefore) << c.name;
    for (PeerId p : {a, b, stranger, rude}) EXPECT_EQ(Pending(p), 0u) << c.name << " reached peer " << p;
  }
  Relay::TeamInfo info;
  ASSERT_TRUE(relay->FindTeam("ABC12", info));
  EXPECT_EQ(info.actors, (std::vector<int32_t>{1, 2}));

  // A client of another protocol version is turned away.
  PeerId old = nextPeer++;
  relay->OnConnect(old, now);
  Send(old, msg::Hello{kProtocolVersion + 1});
  EXPECT_EQ(link.disconnected, std::vector<PeerId>{old});
  EXPECT_EQ(Pending(old), 0u);
}

// The relay takes a team-scoped message (its layout says so) only from a member of a team: one from a
// greeted peer outside any team is dropped before it can reach a team, and the line says what it was.
// The table holds one of each: a message newly marked team-scoped needs its example here.
TEST_F(RelayTest, EveryTeamScopedMessageFromOutsideATeamIsDroppedByName) {
  PeerId a = Create("ABC12");
  PeerId stranger = Connect();
  ClearAll();
  std::vector<ClientMessage> messages = {
      msg::LeaveTeam{},
      msg::SetTeamFlags{false, false},
      msg::UpdateMember{true, "Stranger", {{"SkinID", int32_t{1}}}},
      msg::SendRpc{RemoteTarget::All, 15, "Use", {}},
      msg::SpawnViews{{0, 100001, 1, "Prefabs/Player", {}, {}}},
      msg::DespawnView{100001},
      msg::PositionUpdate{15, 1, {1, 2, 3}, {}},
      msg::Voice{1, {1, 2, 3}},
      msg::SendSharedState{1, {1, 2, 3}},
  };
  std::set<size_t> covered, teamScoped;
  [&]<size_t... I>(std::index_sequence<I...>) {
    auto note = [&](size_t i, bool team) {
      if (team) teamScoped.insert(i);
    };
    (note(I, Layout<std::variant_alternative_t<I, ClientMessage>>::kScope == wire::Scope::Team), ...);
  }
  (std::make_index_sequence<std::variant_size_v<ClientMessage>>{});
  for (auto& m : messages) {
    covered.insert(m.index());
    std::visit(
        [&](const auto& x) {
          using L = Layout<std::decay_t<decltype(x)>>;
          if constexpr (L::kScope == wire::Scope::Team) {
            uint64_t before = relay->stats().Dropped(DropReason::NotInTeam);
            size_t logBefore = link.log.size();
            Send(stranger, m);
            EXPECT_EQ(relay->stats().Dropped(DropReason::NotInTeam), before + 1) << L::kWhat;
            ASSERT_EQ(link.log.size(), logBefore + 1) << L::kWhat;
            EXPECT_NE(link.log.back().find(std::string("dropped ") + L::kWhat), std::string::npos)
                << link.log.back();
            EXPECT_EQ(Pending(a), 0u) << L::kWhat;
            EXPECT_EQ(Pending(stranger), 0u) << L::kWhat;
          } else {
            ADD_FAILURE() << "message type " << static_cast<int>(L::kTag) << " is not team-scoped";
          }
        },
        m);
  }
  EXPECT_EQ(covered, teamScoped);
  Relay::TeamInfo info;
  ASSERT_TRUE(relay->FindTeam("ABC12", info));
  EXPECT_TRUE(info.open);
  EXPECT_TRUE(info.visible);
  EXPECT_EQ(info.actors, std::vector<int32_t>{1});
  EXPECT_EQ(info.bufferedSpawns, 0u);
}

TEST_F(RelayTest, EachMemberIsHeldToItsRateAndTheLogIsNotFlooded) {
  RelaySettings s;
  s.messagesPerSecond = 100;
  s.messageBurst = 50;
  s.logLinesPerSecond = 1;
  s.logBurst = 3;
  Reset(s);
  PeerId a = Create("ABC12");
  PeerId b = Join("ABC12", 2);
  PeerId c = Join("ABC12", 3);
  ClearAll();
  size_t logBefore = link.log.size();
  for (int i = 0; i < 200; ++i) Send(b, msg::SendRpc{RemoteTarget::Others, 15, "Use", {RpcArg(int32_t{i})}});
  // The burst left after joining (Hello and JoinTeam took two) passes; the rest is dropped.
  auto got = Take<msg::RpcCall>(a);
  EXPECT_EQ(got.size(), 48u);
  EXPECT_EQ(relay->stats().Dropped(DropReason::RateLimited), 152u);
  EXPECT_EQ(link.log.size() - logBefore, 3u);
  // Another member is not slowed by b's flood.
  Send(c, msg::SendRpc{RemoteTarget::Others, 15, "Use", {}});
  EXPECT_EQ(Take<msg::RpcCall>(a).size(), 1u);
  // Time refills the budget, and the next log line counts what it did not say.
  now += 1.0;
  Send(b, msg::SendRpc{RemoteTarget::Others, 15, "Use", {}});
  EXPECT_EQ(Take<msg::RpcCall>(a).size(), 1u);
  for (int i = 0; i < 200; ++i) Send(b, msg::SendRpc{RemoteTarget::Others, 15, "Use", {}});
  ASSERT_FALSE(link.log.empty());
  EXPECT_NE(link.log.back().find("earlier drops not logged"), std::string::npos) << link.log.back();
}

// Voice goes to the rest of the team unreliably, under its own per-member rate; over the rate it is
// dropped at once, never held back to go out later, and damaged or outside voice reaches nobody.
TEST_F(RelayTest, VoiceReachesTheTeamUnderItsOwnRateAndIsNeverHeldBack) {
  RelaySettings s;
  s.voicePerSecond = 50;
  s.voiceBurst = 5;
  Reset(s);
  PeerId a = Create("ABC12");
  PeerId b = Join("ABC12", 2);
  PeerId outsider = Connect();
  ClearAll();
  const Bytes frame{0xF8, 0xFF, 0xFE};  // any bytes: the relay does not decode Opus
  for (uint16_t i = 0; i < 20; ++i) Send(b, msg::Voice{i, frame});
  auto got = Take<msg::VoiceFrom>(a);
  ASSERT_EQ(got.size(), 5u) << "the burst passes, the rest is dropped";
  EXPECT_EQ(got[0].sender, 2);
  EXPECT_EQ(got[4].sequence, 4);
  EXPECT_EQ(got[0].opus, frame);
  EXPECT_EQ(link.unreliable[a], 5);
  EXPECT_TRUE(Take<msg::VoiceFrom>(b).empty()) << "not back to the speaker";
  EXPECT_EQ(relay->stats().Dropped(DropReason::RateLimited), 15u);
  // Other traffic keeps its own budget.
  Send(b, msg::SendRpc{RemoteTarget::Others, 15, "Use", {}});
  EXPECT_EQ(Take<msg::RpcCall>(a).size(), 1u);
  // A fifth of a second later ten more frames are allowed, and only the new ones arrive.
  now += 0.2;
  Send(b, msg::Voice{100, frame});
  got = Take<msg::VoiceFrom>(a);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].sequence, 100) << "nothing dropped earlier comes out late";

  now += 1;
  Send(outsider, msg::Voice{1, frame});
  EXPECT_EQ(relay->stats().Dropped(DropReason::NotInTeam), 1u);
  Bytes big;
  Encode(ClientMessage(msg::Voice{2, Bytes(kMaxVoiceBytes + 1, 7)}), big);
  relay->OnReceive(b, big, now);
  Bytes empty;
  Encode(ClientMessage(msg::Voice{3, {}}), empty);
  relay->OnReceive(b, empty, now);
  EXPECT_EQ(relay->stats().Dropped(DropReason::Malformed), 2u);
  EXPECT_TRUE(Take<msg::VoiceFrom>(a).empty());
}

TEST_F(RelayTest, PropertyChangesReachTheOthersAndLaterJoiners) {
  PeerId a = Create("ABC12");
  PeerId b = Join("ABC12", 2);
  ClearAll();
  Send(b, msg::UpdateMember{true, "Bobby", {{"IsInGame", true}}});
  auto upd = Take<msg::MemberUpdated>(a);
  ASSERT_EQ(upd.size(), 1u);
  EXPECT_EQ(upd[0].actor, 2);
  EXPECT_EQ(upd[0].nickName, "Bobby");
  EXPECT_EQ(Pending(b), 0u);

  PeerId c = Connect();
  Send(c, msg::JoinTeam{"ABC12", "Cy", {}});
  auto e = Take<msg::TeamEntered>(c);
  ASSERT_EQ(e.size(), 1u);
  ASSERT_EQ(e[0].members.size(), 3u);
  EXPECT_EQ(e[0].members[1].nickName, "Bobby");
  EXPECT_TRUE(std::get<bool>(e[0].members[1].properties.at("IsInGame")));

  // Past the per-member limit the update is refused whole.
  Properties many;
  for (size_t i = 0; i < kMaxProperties; ++i) many["k" + std::to_string(i)] = int32_t(i);
  ClearAll();
  Send(b, msg::UpdateMember{false, "", many});
  EXPECT_EQ(relay->stats().Dropped(DropReason::BadRequest), 1u);
  EXPECT_EQ(Pending(a), 0u);
}

}  // namespace
}  // namespace sv::net

namespace sv::net {
namespace {

TEST_F(RelayTest, ACarrierReusingAPeerIdEndsTheOldMembershipFirst) {
  PeerId a = Create("ABC12");
  PeerId b = Join("ABC12", 2);
  ClearAll();
  relay->OnConnect(a, now);  // a new connection under a's id, as a carrier could report
  auto left = Take<msg::MemberLeft>(b);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].actor, 1);
  Relay::TeamInfo info;
  ASSERT_TRUE(relay->FindTeam("ABC12", info));
  EXPECT_EQ(info.actors, std::vector<int32_t>{2});
  EXPECT_EQ(info.masterActor, 2);
  // The new connection starts from nothing: it must greet before anything else counts.
  Send(a, msg::SendRpc{RemoteTarget::All, 1, "Use", {}});
  EXPECT_EQ(relay->stats().Dropped(DropReason::NotGreeted), 1u);
}

// A peer whose packets keep being dropped as malformed is cut off at the limit and its address and port
// held off for a while; drops spread wider than the window never add up. Its host is not locked out: an
// honest member on the same machine keeps playing, gets back in on a new port after its link drops, and
// fresh connections from the host come through at a bounded rate, never the abuser's own endpoint.
TEST_F(RelayTest, AbuseHoldsOffTheAbusersAddressAndPortAndRationsItsHostsNewConnections) {
  RelaySettings s;
  s.abuseLimit = 5;
  s.abuseWindowSeconds = 10;
  s.holdOffSeconds = 30;
  s.heldHostConnectsPerSecond = 1;
  s.heldHostConnectBurst = 2;
  Reset(s);
  auto connectFrom = [&](const std::string& address, uint16_t port) {
    PeerId p = nextPeer++;
    relay->OnConnect(p, now, address, port);
    Send(p, msg::Hello{});
    return p;
  };
  auto welcomed = [&](PeerId p) { return Take<msg::Welcome>(p).size() == 1; };
  PeerId host = connectFrom("10.0.0.2", 4000);
  Send(host, msg::CreateTeam{"ABC12", true, true, 4, "Host", {}});
  PeerId honest = connectFrom("127.0.0.1", 5000);
  Send(honest, msg::JoinTeam{"ABC12", "Honest", {}});
  auto honestIn = Take<msg::TeamEntered>(honest);
  ASSERT_EQ(honestIn.size(), 1u);
  PeerId abuser = connectFrom("127.0.0.1", 5001);
  Send(abuser, msg::JoinTeam{"ABC12", "Abuser", {}});
  auto abuserIn = Take<msg::TeamEntered>(abuser);
  ASSERT_EQ(abuserIn.size(), 1u);
  ClearAll();
  const Bytes garbage{static_cast<uint8_t>(ClientMsg::SendRpc), 9, 9};

  // Four now and four after the window: never five within it.
  for (int i = 0; i < 4; ++i) relay->OnReceive(abuser, garbage, now);
  now += 10.5;
  for (int i = 0; i < 4; ++i) relay->OnReceive(abuser, garbage, now);
  EXPECT_TRUE(link.disconnected.empty());
  // The fifth within the window costs the connection; the team sees the abuser leave at once.
  relay->OnReceive(abuser, garbage, now);
  EXPECT_EQ(link.disconnected, std::vector<PeerId>{abuser});
  ASSERT_FALSE(link.log.empty());
  EXPECT_NE(link.log.back().find("disconnecting peer " + std::to_string(abuser)), std::string::npos)
      << link.log.back();
  EXPECT_NE(link.log.back().find("127.0.0.1:5001 is held off for 30 s"), std::string::npos)
      << link.log.back();
  EXPECT_EQ(Take<msg::MemberLeft>(host).size(), 1u);
  uint64_t dropped = relay->stats().TotalDropped();
  relay->OnReceive(abuser, garbage, now);  // before the carrier reports it gone: ignored, not counted
  EXPECT_EQ(relay->stats().TotalDropped(), dropped);
  relay->OnDisconnect(abuser);

  // The honest neighbour still reaches the team, and the team reaches it.
  Send(honest, msg::SendRpc{RemoteTarget::Others, 15, "Use", {}});
  EXPECT_EQ(Take<msg::RpcCall>(host).size(), 1u);
  Send(host, msg::SendRpc{RemoteTarget::Others, 15, "Use", {}});
  EXPECT_EQ(Take<msg::RpcCall>(honest).size(), 1u);

  // Its link drops; it is back at once on a new port of the same host, in its place.
  now += 1;
  relay->OnDisconnect(honest);
  PeerId back = connectFrom("127.0.0.1", 5002);
  ASSERT_TRUE(welcomed(back));
  Send(back, msg::RejoinTeam{"ABC12", honestIn[0].rejoinToken, 0});
  auto rejoined = Take<msg::TeamEntered>(back);
  ASSERT_EQ(rejoined.size(), 1u);
  EXPECT_EQ(rejoined[0].localActor, honestIn[0].localActor);

  // The abuser's own endpoint stays refused; the host's other new connections pass, a burst and then one
  // a second; the abuser's place is not kept for it to come back to.
  PeerId again = connectFrom("127.0.0.1", 5001);
  EXPECT_EQ(link.disconnected.back(), again);
  EXPECT_FALSE(welcomed(again));
  PeerId fresh = connectFrom("127.0.0.1", 6000);
  EXPECT_TRUE(welcomed(fresh)) << "the burst's second";
  PeerId tooSoon = connectFrom("127.0.0.1", 6001);
  EXPECT_FALSE(welcomed(tooSoon));
  EXPECT_EQ(link.disconnected.back(), tooSoon);
  EXPECT_NE(link.log.back().find("connects again too often"), std::string::npos) << link.log.back();
  PeerId elsewhere = connectFrom("10.0.0.3", 4000);
  EXPECT_TRUE(welcomed(elsewhere)) << "other hosts are not rationed";
  now += 1.1;
  PeerId nextSecond = connectFrom("127.0.0.1", 6002);
  EXPECT_TRUE(welcomed(nextSecond));
  Send(nextSecond, msg::RejoinTeam{"ABC12", abuserIn[0].rejoinToken, 0});
  auto refusal = Take<msg::TeamRequestFailed>(nextSecond);
  ASSERT_EQ(refusal.size(), 1u);
  EXPECT_EQ(refusal[0].code, ErrorCode::StaleRejoinToken);

  // Once the hold ends, the endpoint connects again and the host is no longer rationed.
  now += 29;
  PeerId later = connectFrom("127.0.0.1", 5001);
  EXPECT_TRUE(welcomed(later));
  for (uint16_t port = 7000; port < 7004; ++port) EXPECT_TRUE(welcomed(connectFrom("127.0.0.1", port)));
}

// A joiner whose build's vocabulary differs from the team's is refused with the one message the players
// see, takes no actor number, and is not offered the team by a random join.
TEST_F(RelayTest, AJoinerOfAnotherVocabularyIsRefusedAndRandomJoinsPassTheTeamBy) {
  PeerId host = Connect();
  Send(host, msg::CreateTeam{"ABC12", true, true, 4, "Host", {}, 111});
  ASSERT_EQ(Take<msg::TeamEntered>(host).size(), 1u);
  PeerId other = Connect();
  Send(other, msg::JoinTeam{"ABC12", "Other", {}, 222});
  auto failed = Take<msg::TeamRequestFailed>(other);
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0].request, TeamRequest::Join);
  EXPECT_EQ(failed[0].code, ErrorCode::OtherVersion);
  EXPECT_EQ(failed[0].message, "this team plays another version of the game");
  Send(other, msg::JoinRandomTeam{"Other", {}, 222});
  failed = Take<msg::TeamRequestFailed>(other);
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0].code, ErrorCode::NoOpenTeam);
  EXPECT_TRUE(Take<msg::MemberEntered>(host).empty());

  PeerId same = Connect();
  Send(same, msg::JoinRandomTeam{"Same", {}, 111});
  auto entered = Take<msg::TeamEntered>(same);
  ASSERT_EQ(entered.size(), 1u);
  EXPECT_EQ(entered[0].localActor, 2) << "the refused joiner took no actor number";
}

}  // namespace
}  // namespace sv::net

namespace sv::net {
namespace {

// A member whose link drops keeps its slot for the window: the others hear it is away, then back or
// gone; only its own, unspent token gets the slot back.
class RejoinTest : public RelayTest {
 protected:
  void SetUp() override {
    RelaySettings s;
    s.rejoinWindowSeconds = 5;
    Reset(s);
  }
  // Joins and returns the peer with the token it was handed.
  std::pair<PeerId, uint64_t> Enter(const std::string& team, bool create) {
    PeerId p = Connect();
    if (create)
      Send(p, msg::CreateTeam{team, true, true, 4, "Host", {}});
    else
      Send(p, msg::JoinTeam{team, "Guest", {{"SkinID", int32_t{2}}}});
    auto e = Take<msg::TeamEntered>(p);
    EXPECT_EQ(e.size(), 1u);
    return {p, e.empty() ? 0 : e[0].rejoinToken};
  }
  // How many messages of type T peer p has received since its inbox was last taken; keeps them.
  template <class T>
  size_t Count(PeerId p) {
    size_t n = 0;
    for (auto& m : link.inbox[p]) n += std::holds_alternative<T>(m) ? 1 : 0;
    return n;
  }
  // A fresh connection asking for the slot: the answer's code, or 0 with `entered` filled.
  int16_t Rejoin(const std::string& team, uint64_t token, msg::TeamEntered* entered = nullptr,
                 PeerId* peer = nullptr) {
    PeerId p = Connect();
    if (peer) *peer = p;
    Send(p, msg::RejoinTeam{team, token, 0});
    auto e = std::move(link.inbox[p]);
    link.inbox[p].clear();
    for (auto& m : e) {
      if (auto* f = std::get_if<msg::TeamRequestFailed>(&m)) {
        EXPECT_EQ(f->request, TeamRequest::Rejoin);
        return f->code;
      }
      if (auto* x = std::get_if<msg::TeamEntered>(&m); x && entered) *entered = *x;
    }
    return 0;
  }
};

TEST_F(RejoinTest, ADroppedMemberGetsItsActorBackWithItsTokenAndTheOthersSeeAwayThenBack) {
  auto [a, ta] = Enter("ABC12", true);
  auto [b, tb] = Enter("ABC12", false);
  auto [c, tc] = Enter("ABC12", false);
  EXPECT_NE(tb, 0u);
  EXPECT_NE(tb, tc);
  Send(b, msg::SpawnViews{{0, 200001, 1, "Prefabs/Player", {2, 0, 0}, {}}});
  ClearAll();

  relay->OnDisconnect(b);  // timed out, no leave
  for (PeerId p : {a, c}) {
    auto away = Take<msg::MemberAway>(p);
    ASSERT_EQ(away.size(), 1u);
    EXPECT_EQ(away[0].actor, 2);
  }
  Relay::TeamInfo info;
  ASSERT_TRUE(relay->FindTeam("ABC12", info));
  EXPECT_EQ(info.actors, (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(info.away, (std::vector<int32_t>{2}));
  EXPECT_EQ(info.bufferedSpawns, 0u) << "its spawns go with the link";
  // A call to the others reaches only the members whose link is up.
  Send(a, msg::SendRpc{RemoteTarget::Others, 1, "Ping", {}});
  EXPECT_EQ(Take<msg::RpcCall>(c).size(), 1u);

  EXPECT_EQ(Rejoin("ABC12", tb ^ 1), ErrorCode::StaleRejoinToken);
  msg::TeamEntered back;
  PeerId b2 = 0;
  ASSERT_EQ(Rejoin("ABC12", tb, &back, &b2), 0);
  EXPECT_TRUE(back.rejoined);
  EXPECT_EQ(back.localActor, 2);
  EXPECT_EQ(back.masterActor, 1);
  EXPECT_EQ(back.members.size(), 3u);
  EXPECT_NE(back.rejoinToken, tb) << "a token is spent by its rejoin";
  for (PeerId p : {a, c}) {
    auto m = Take<msg::MemberBack>(p);
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].member.actor, 2);
    EXPECT_EQ(m[0].member.nickName, "Guest");
    EXPECT_EQ(std::get<int32_t>(m[0].member.properties.at("SkinID")), 2);
  }
  EXPECT_EQ(relay->PeerOf("ABC12", 2), b2);
  ASSERT_TRUE(relay->FindTeam("ABC12", info));
  EXPECT_TRUE(info.away.empty());

  relay->OnDisconnect(b2);
  EXPECT_EQ(Rejoin("ABC12", tb), ErrorCode::StaleRejoinToken);
}

TEST_F(RejoinTest, TheSlotIsFreedWhenTheWindowRunsOutAndALeaveFreesItAtOnce) {
  auto [a, ta] = Enter("ABC12", true);
  auto [b, tb] = Enter("ABC12", false);
  auto [c, tc] = Enter("ABC12", false);
  auto [d, td] = Enter("ABC12", false);
  ClearAll();

  relay->OnDisconnect(d);
  now += 4.9;
  relay->Tick(now);
  EXPECT_TRUE(Take<msg::MemberLeft>(a).empty());
  auto [e, te] = std::pair{Connect(), 0};
  Send(e, msg::JoinTeam{"ABC12", "Late", {}});
  EXPECT_EQ(FailCode(e), ErrorCode::TeamFull) << "the kept slot still counts";
  now += 0.2;
  relay->Tick(now);
  for (PeerId p : {a, b, c}) {
    auto left = Take<msg::MemberLeft>(p);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].actor, 4);
  }
  // The spot is free for someone new; the old token then meets a full team.
  Send(e, msg::JoinTeam{"ABC12", "Late", {}});
  auto joined = Take<msg::TeamEntered>(e);
  ASSERT_EQ(joined.size(), 1u);
  EXPECT_EQ(joined[0].localActor, 5);
  EXPECT_EQ(Rejoin("ABC12", td), ErrorCode::TeamFull);

  // A member that closes on purpose, or says it leaves, keeps no slot.
  ClearAll();
  relay->OnDisconnect(c, true);
  EXPECT_EQ(Take<msg::MemberLeft>(a).size(), 1u);
  EXPECT_EQ(Rejoin("ABC12", tc), ErrorCode::StaleRejoinToken);
  Send(b, msg::LeaveTeam{});
  EXPECT_EQ(Take<msg::MemberLeft>(a).size(), 1u);
  EXPECT_TRUE(Take<msg::MemberAway>(a).empty());
  EXPECT_EQ(Rejoin("ABC12", tb), ErrorCode::StaleRejoinToken);
  // Once everyone has gone the team has ended.
  relay->OnDisconnect(a, true);
  relay->OnDisconnect(e, true);
  EXPECT_EQ(Rejoin("ABC12", ta), ErrorCode::TeamEnded);
}

// A rejoin for a team this relay does not hold: one that ended here is said to have ended, for a while;
// one it never held (it was restarted under the team, or the team lived on another relay) is not found,
// unless its router knows where the team lives on, where the member is sent.
TEST_F(RejoinTest, ARejoinToATeamNotHeldHereIsToldItEndedWasNotFoundOrWhereItLives) {
  auto [a, ta] = Enter("ABC12", true);
  relay->OnDisconnect(a, true);
  EXPECT_EQ(Rejoin("ABC12", ta), ErrorCode::TeamEnded);
  EXPECT_EQ(Rejoin("XYZ34", 7), ErrorCode::TeamNotFound);
  now += RelaySettings{}.endedTeamMemorySeconds + 1;
  EXPECT_EQ(Rejoin("ABC12", ta), ErrorCode::TeamNotFound) << "an end is remembered for a while only";

  struct Router : TeamRouter {
    Route answer;
    std::vector<std::string> asked;
    Route Place(TeamRequest request, std::string_view name, uint64_t) override {
      asked.push_back(std::to_string(static_cast<int>(request)) + " " + std::string(name));
      return answer;
    }
    void Changed(const RelayTeamState&) override {}
    void Ended(std::string_view) override {}
  } router;
  relay->SetRouter(&router);
  router.answer.kind = TeamRouter::Route::Elsewhere;
  router.answer.host = "127.0.0.1";
  router.answer.port = 47601;
  PeerId p = Connect();
  Send(p, msg::RejoinTeam{"DEF56", 9, 0});
  auto sent = Take<msg::Redirect>(p);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].request, TeamRequest::Rejoin);
  EXPECT_EQ(sent[0].team, "DEF56");
  EXPECT_EQ(sent[0].port, 47601);
  router.answer = {};
  router.answer.kind = TeamRouter::Route::Fail;
  router.answer.code = ErrorCode::TeamNotFound;
  EXPECT_EQ(Rejoin("GHI78", 9), ErrorCode::TeamNotFound);
  EXPECT_EQ(router.asked, (std::vector<std::string>{"3 DEF56", "3 GHI78"}));
  relay->SetRouter(nullptr);
}

TEST_F(RejoinTest, AnAwayMasterHandsOverAtOnceAndATeamOfOnlyAwayMembersWaits) {
  auto [a, ta] = Enter("ABC12", true);
  auto [b, tb] = Enter("ABC12", false);
  ClearAll();
  relay->OnDisconnect(a);
  auto moved = Take<msg::MasterClientChanged>(b);
  ASSERT_EQ(moved.size(), 1u);
  EXPECT_EQ(moved[0].actor, 2);

  relay->OnDisconnect(b);
  ASSERT_EQ(relay->TeamCount(), 1u) << "both slots wait";
  msg::TeamEntered back;
  ASSERT_EQ(Rejoin("ABC12", ta, &back), 0);
  EXPECT_EQ(back.localActor, 1);
  EXPECT_TRUE(back.members.size() == 1u && back.members[0].actor == 1) << "away members are not listed";
  Relay::TeamInfo info;
  ASSERT_TRUE(relay->FindTeam("ABC12", info));
  EXPECT_EQ(info.masterActor, 1) << "the master is a member whose link is up";

  now += 10;
  relay->Tick(now);
  ASSERT_TRUE(relay->FindTeam("ABC12", info));
  EXPECT_EQ(info.actors, (std::vector<int32_t>{1}));
}

// A rejoin can reach the relay before the relay has seen the old link drop (the member's own time-out is
// shorter, or the drop reached its side first). Its own token takes the slot over from the old link as
// from an away slot, with what a drop and a rejoin give; the others hear only that it is back. Any other
// token leaves the old link be.
TEST_F(RejoinTest, AValidTokenTakesTheSlotOverFromALinkStillUpAndAnyOtherIsRefused) {
  struct Case {
    const char* what;
    int members;    // actors 1..members
    int32_t actor;  // whose token comes back on a new link
    bool wrongToken;
    int16_t code;    // 0: back in
    int32_t master;  // afterwards
  };
  const Case cases[] = {
      {"a member", 3, 2, false, 0, 1},
      {"the master, whose role moves on as when its link drops", 3, 1, false, 0, 2},
      {"the only member, who keeps the role", 1, 1, false, 0, 1},
      {"a wrong token", 3, 2, true, ErrorCode::StaleRejoinToken, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    std::vector<std::pair<PeerId, uint64_t>> in;
    for (int i = 0; i < c.members; ++i) in.push_back(Enter("ABC12", i == 0));
    auto [old, token] = in[static_cast<size_t>(c.actor - 1)];
    Send(old, msg::SpawnViews{{0, c.actor * kViewIdsPerActor + 1, 1, "Prefabs/Player", {2, 0, 0}, {}}});
    std::vector<PeerId> others;
    for (auto& [p, t] : in)
      if (p != old) others.push_back(p);
    ClearAll();
    link.disconnected.clear();

    msg::TeamEntered back;
    PeerId fresh = 0;
    EXPECT_EQ(Rejoin("ABC12", c.wrongToken ? token ^ 1 : token, &back, &fresh), c.code);
    Relay::TeamInfo info;
    ASSERT_TRUE(relay->FindTeam("ABC12", info));
    EXPECT_EQ(info.masterActor, c.master);
    EXPECT_EQ(info.actors.size(), static_cast<size_t>(c.members));
    EXPECT_TRUE(info.away.empty());
    if (c.code != 0) {
      EXPECT_EQ(relay->PeerOf("ABC12", c.actor), old) << "the old link keeps its slot";
      EXPECT_TRUE(link.disconnected.empty());
      EXPECT_EQ(info.bufferedSpawns, 1u);
      for (PeerId o : others) EXPECT_EQ(Pending(o), 0u);
      continue;
    }
    EXPECT_TRUE(back.rejoined);
    EXPECT_EQ(back.localActor, c.actor);
    EXPECT_EQ(back.masterActor, c.master);
    EXPECT_EQ(back.members.size(), static_cast<size_t>(c.members));
    EXPECT_NE(back.rejoinToken, token) << "a token is spent by its rejoin";
    EXPECT_EQ(relay->PeerOf("ABC12", c.actor), fresh);
    EXPECT_EQ(link.disconnected, std::vector<PeerId>{old}) << "the old link is ended";
    EXPECT_EQ(info.bufferedSpawns, 0u) << "its spawns went with the old link; the member sends them again";
    for (PeerId o : others) {
      EXPECT_EQ(Count<msg::MemberAway>(o) + Count<msg::MemberLeft>(o), 0u) << "neither away nor gone";
      EXPECT_EQ(Count<msg::MasterClientChanged>(o), c.master != 1 ? 1u : 0u);
      auto seen = Take<msg::MemberBack>(o);
      ASSERT_EQ(seen.size(), 1u);
      EXPECT_EQ(seen[0].member.actor, c.actor);
      EXPECT_EQ(seen[0].member.nickName, c.actor == 1 ? "Host" : "Guest");
    }
    // What the carrier still has to say of the old link changes nothing.
    Send(old, msg::SendRpc{RemoteTarget::Others, 1, "Ping", {}});
    relay->OnDisconnect(old);
    for (PeerId o : others) EXPECT_EQ(Pending(o), 0u);
    EXPECT_EQ(relay->PeerOf("ABC12", c.actor), fresh);
    EXPECT_EQ(Rejoin("ABC12", token), ErrorCode::StaleRejoinToken);
  }
}

// A member that chose not to come back gives its place up with its token from a link of its own: the
// others see it leave at once instead of when the window runs out. Nothing answers; the relay ends that
// link. A token that holds no place changes nothing.
TEST_F(RejoinTest, GivingAPlaceUpFreesItAtOnceAndAnyOtherTokenChangesNothing) {
  struct Case {
    const char* what;
    int members;
    bool linkDropped;  // the relay saw the link drop (else it is still up here)
    bool wrongToken;
    bool freed;
  };
  const Case cases[] = {
      {"a place kept for a dropped link", 3, true, false, true},
      {"a place whose old link is still up", 3, false, false, true},
      {"the last member's place: the team ends", 1, true, false, true},
      {"a wrong token", 3, true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    std::vector<std::pair<PeerId, uint64_t>> in;
    for (int i = 0; i < c.members; ++i) in.push_back(Enter("ABC12", i == 0));
    auto [old, token] = in.back();
    const int32_t actor = c.members;
    if (c.linkDropped) relay->OnDisconnect(old);
    ClearAll();
    link.disconnected.clear();
    uint64_t dropped = relay->stats().Dropped(DropReason::BadRequest);

    PeerId giver = Connect();
    Send(giver, msg::GiveUpPlace{"ABC12", c.wrongToken ? token ^ 1 : token});
    EXPECT_EQ(Pending(giver), 0u) << "nothing answers";
    std::vector<PeerId> ended{giver};
    if (c.freed && !c.linkDropped) ended.insert(ended.begin(), old);
    EXPECT_EQ(link.disconnected, ended);
    EXPECT_EQ(relay->stats().Dropped(DropReason::BadRequest), dropped + (c.freed ? 0 : 1));
    Relay::TeamInfo info;
    if (c.members == 1) {
      EXPECT_FALSE(relay->FindTeam("ABC12", info));
      EXPECT_EQ(Rejoin("ABC12", token), ErrorCode::TeamEnded);
      continue;
    }
    ASSERT_TRUE(relay->FindTeam("ABC12", info));
    EXPECT_EQ(info.actors.size(), static_cast<size_t>(c.freed ? c.members - 1 : c.members));
    for (size_t i = 0; i + 1 < in.size(); ++i) {
      PeerId o = in[i].first;
      EXPECT_EQ(Count<msg::MemberAway>(o), 0u);
      auto left = Take<msg::MemberLeft>(o);
      ASSERT_EQ(left.size(), c.freed ? 1u : 0u);
      if (c.freed) {
        EXPECT_EQ(left[0].actor, actor);
      }
    }
    if (c.freed) {
      EXPECT_EQ(Rejoin("ABC12", token), ErrorCode::StaleRejoinToken);
      // What the carrier still has to say of the old link changes nothing.
      relay->OnDisconnect(old);
      EXPECT_EQ(Pending(in[0].first), 0u);
    } else {
      EXPECT_EQ(info.away, std::vector<int32_t>{actor}) << "the place is still kept";
      msg::TeamEntered back;
      EXPECT_EQ(Rejoin("ABC12", token, &back), 0);
      EXPECT_EQ(back.localActor, actor);
    }
  }
}

// The master's link drops and then the member who took the role over leaves: with only away members
// left, the team still names one of them master (the fuzzer's find), and the first back takes it up.
TEST_F(RejoinTest, WithEveryLinkDownTheMasterIsStillAMember) {
  auto [a, ta] = Enter("ABC12", true);
  auto [b, tb] = Enter("ABC12", false);
  auto [c, tc] = Enter("ABC12", false);
  relay->OnDisconnect(a);
  relay->OnDisconnect(b, true);
  Relay::TeamInfo info;
  ASSERT_TRUE(relay->FindTeam("ABC12", info));
  EXPECT_EQ(info.masterActor, 3);
  relay->OnDisconnect(c, true);
  ASSERT_TRUE(relay->FindTeam("ABC12", info));
  EXPECT_EQ(info.actors, (std::vector<int32_t>{1}));
  EXPECT_EQ(info.masterActor, 1) << "the master is a member of the team";
  msg::TeamEntered back;
  ASSERT_EQ(Rejoin("ABC12", ta, &back), 0);
  ASSERT_TRUE(relay->FindTeam("ABC12", info));
  EXPECT_EQ(info.masterActor, 1);
  EXPECT_TRUE(info.away.empty());
}

// The master's full-state block reaches the one member it names, whole, with the master as its sender;
// from anyone else, or for anyone but another member whose link is up, it is dropped and counted.
TEST_F(RejoinTest, OnlyTheMasterSendsTheSharedStateAndOnlyToAnotherMemberThatIsUp) {
  auto [a, ta] = Enter("ABC12", true);
  auto [b, tb] = Enter("ABC12", false);
  auto [c, tc] = Enter("ABC12", false);
  auto [d, td] = Enter("ABC12", false);
  relay->OnDisconnect(d);  // away: its slot waits, but nothing reaches it
  PeerId outsider = Connect();
  ClearAll();

  // The biggest block there is fits the message bound.
  Bytes big(kMaxSharedStateBytes, 0x5A);
  Send(a, msg::SendSharedState{2, big});
  auto got = Take<msg::SharedStateFrom>(b);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].sender, 1);
  EXPECT_EQ(got[0].state, big);
  EXPECT_EQ(Pending(a) + Pending(c), 0u) << "the block is for one member only";

  struct Case {
    const char* what;
    PeerId from;
    int32_t to;
    DropReason reason;
  };
  const Case cases[] = {
      {"a member that is not master", c, 2, DropReason::NotOwner},
      {"the master to itself", a, 1, DropReason::BadRequest},
      {"the master to an away member", a, 4, DropReason::BadRequest},
      {"the master to nobody in the team", a, 9, DropReason::BadRequest},
      {"a peer outside any team", outsider, 2, DropReason::NotInTeam},
  };
  for (const Case& k : cases) {
    uint64_t before = relay->stats().Dropped(k.reason);
    Send(k.from, msg::SendSharedState{k.to, Bytes{1, 2, 3}});
    EXPECT_EQ(relay->stats().Dropped(k.reason), before + 1) << k.what;
    for (PeerId p : {a, b, c, outsider})
      EXPECT_TRUE(Take<msg::SharedStateFrom>(p).empty()) << k.what << ": delivered to peer " << p;
  }

  // The role moves with the master's link: the heir's block goes through, the old master's would not.
  relay->OnDisconnect(a);
  ClearAll();
  Send(b, msg::SendSharedState{3, Bytes{7}});
  EXPECT_EQ(Take<msg::SharedStateFrom>(c).size(), 1u);
}

}  // namespace
}  // namespace sv::net
