// The service's team logic, whatever carries the packets: teams and their options, members with actor
// numbers, nicknames and properties, the master client, buffered network spawns, and forwarding of
// calls and position updates. The ENet relay server and the in-process hub both drive this one class,
// so a team behaves the same in a test and on the wire.
//
// Every packet is checked before it can change anything: its size, the sender's rate (messages and
// bytes per second), its form (Wire.h decoders), the sender's membership, and the sender's right to the
// views it names (spawn ids inside its own range, position updates and removals only for views it owns;
// scene views belong to the master client). A failed check drops the packet with a log line naming the
// peer and the reason; it never changes another member's state. A peer that keeps sending oversized,
// malformed or over-rate packets loses its connection, and its address and port are held off for a while
// (other connections from its host, a household behind one NAT or a member rejoining, come through at a
// bounded rate meanwhile). A
// joiner must bring the team's vocabulary (its build's remote calls and content), or it is refused.
//
// Not thread-safe: one thread drives a Relay (the server loop, or the thread stepping the hub's Apps).
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "net/core/Wire.h"

namespace sv::net {

using PeerId = uint32_t;

// What the relay asks of its carrier. Calls happen inside OnConnect/OnReceive/OnDisconnect.
class RelayLink {
 public:
  virtual ~RelayLink() = default;
  // Sends one packet to each listed peer; the bytes are transient (copy what is kept).
  virtual void Send(std::span<const PeerId> peers, std::span<const uint8_t> packet, bool reliable) = 0;
  // Ends a peer's connection from the relay's side; the carrier later reports OnDisconnect.
  virtual void Disconnect(PeerId peer) = 0;
  virtual void Log(std::string_view line) = 0;
  // The peer was sent elsewhere for its team (see TeamRouter); it is expected to leave.
  virtual void Redirected(PeerId) {}
};

struct RelayTeamState {
  std::string name;
  bool open = true;
  bool visible = true;
  int maxMembers = kMaxMembers;
  int members = 0;
  bool joined = false;      // the change is a member's arrival
  uint64_t vocabulary = 0;  // its build's: a random join is offered only a team it can play
};

// Where teams live when this relay is one of several places (a shard of a relay process, one relay of
// many sharing a directory). Asked before a create or join is handled, and told as this relay's teams
// change. Called on the thread that drives the Relay.
class TeamRouter {
 public:
  virtual ~TeamRouter() = default;
  struct Route {
    enum Kind : uint8_t { Here, Elsewhere, Fail } kind = Here;
    std::string team;  // Here after a random join: the team reserved for it
    std::string host;  // Elsewhere
    uint16_t port = 0;
    int16_t code = 0;  // Fail
    std::string message;
  };
  // `name` is empty for a random join; `vocabulary` is the asking build's, which a random join must match.
  // A rejoin is asked only for a team this relay does not hold: Elsewhere where it lives on, Fail with
  // ErrorCode::TeamNotFound where it is known nowhere.
  virtual Route Place(TeamRequest request, std::string_view name, uint64_t vocabulary) = 0;
  virtual void Changed(const RelayTeamState& team) = 0;
  virtual void Ended(std::string_view name) = 0;
};

struct RelaySettings {
  // Per member. The busiest member (the master during a hunt) sends about 90 messages a second: one
  // call per frame at 60 Hz plus position updates; the defaults leave four times that.
  double messagesPerSecond = 360;
  double messageBurst = 720;
  // Bytes: a photo of up to kMaxMessageBytes must pass at once, a stream of them must not.
  double bytesPerSecond = 1.5 * static_cast<double>(kMaxMessageBytes);
  double byteBurst = 2.0 * static_cast<double>(kMaxMessageBytes);
  // Voice, per member, apart from the budgets above: one packet per 20 ms frame is 50 a second, and a
  // little burst covers a sender's uneven frames. Over the rate a packet is dropped, never queued.
  double voicePerSecond = 60;
  double voiceBurst = 10;
  // Log lines about one peer's dropped packets, so that a flood cannot flood the log as well.
  double logLinesPerSecond = 2;
  double logBurst = 10;
  // Abuse costs the connection: a peer with `abuseLimit` packets dropped as too large, malformed or over
  // its rate within `abuseWindowSeconds` is disconnected, and new connections from its exact address and
  // port are refused for `holdOffSeconds`. An honest client never has one such drop; a flood reaches the
  // limit in a fraction of a second. 0 turns it off. Players share addresses behind a NAT, and a client
  // that connects again does so from a new port: while a host has a held-off port, its other new
  // connections are let through at `heldHostConnectsPerSecond` (after a burst of `heldHostConnectBurst`),
  // so that its honest players get in and the abuser cannot come back faster than that.
  int abuseLimit = 500;
  double abuseWindowSeconds = 10;
  double holdOffSeconds = 60;
  double heldHostConnectsPerSecond = 1;
  double heldHostConnectBurst = 4;
  // A member whose link drops without a leave keeps its slot (actor number, nickname, properties) this
  // long, so that it can rejoin with the token it was handed on entering. 0: it leaves at once.
  double rejoinWindowSeconds = 60;
  // How long the names of teams that ended here are remembered (at most kMaxEndedTeams of them), so that
  // a member coming back is told its team ended rather than that no such team is known. A relay that
  // never held the team (restarted under it, or another relay the directory finds no team for) says the
  // latter.
  double endedTeamMemorySeconds = 600;
};

enum class DropReason : uint8_t {
  TooLarge,
  RateLimited,
  Malformed,
  NotGreeted,  // anything before a Hello of our protocol version
  NotInTeam,   // a team message from a peer outside any team
  NotOwner,    // a view outside the sender's range, or one it does not own
  BadRequest,  // a well-formed message that breaks a rule (duplicate spawn, too many properties...)
  Count
};
const char* ToString(DropReason r);

struct RelayStats {
  uint64_t received = 0;
  uint64_t deliveries = 0;  // packets handed to the carrier, one per receiving peer
  std::array<uint64_t, static_cast<size_t>(DropReason::Count)> dropped{};
  uint64_t Dropped(DropReason r) const { return dropped[static_cast<size_t>(r)]; }
  uint64_t TotalDropped() const;
};

class Relay {
 public:
  explicit Relay(RelayLink& link, RelaySettings settings = {});
  ~Relay();
  Relay(const Relay&) = delete;
  Relay& operator=(const Relay&) = delete;

  // Carrier events. `now` is the carrier's clock in seconds (rates are measured with it). `address` and
  // `port` are where the peer connects from (its IP and UDP port), for holding off abusers; carriers that
  // have none pass "".
  void OnConnect(PeerId peer, double now, std::string_view address = {}, uint16_t port = 0);
  void OnReceive(PeerId peer, std::span<const uint8_t> packet, double now);
  // The peer is gone. A member whose link dropped (timed out, cut off) is away: its slot waits for a
  // rejoin until the window runs out. One that closed on purpose (`leaving`) or was cut off for abuse
  // leaves at once.
  void OnDisconnect(PeerId peer, bool leaving = false);
  // Lets slots whose rejoin window has run out go. Carriers call it every so often; packets and
  // connections call it too.
  void Tick(double now);

  // ---- queries, for the hub, tests and benchmarks ----
  const RelayStats& stats() const { return stats_; }
  // Null: every team lives here (the default).
  void SetRouter(TeamRouter* router) { router_ = router; }
  bool InTeam(PeerId peer) const;
  size_t PeerCount() const { return peers_.size(); }
  size_t TeamCount() const { return teams_.size(); }
  struct TeamInfo {
    std::string name;
    bool open = true;
    bool visible = true;
    int maxMembers = kMaxMembers;
    int32_t masterActor = 0;
    std::vector<int32_t> actors;  // in actor order, away ones included
    std::vector<int32_t> away;    // whose link dropped, waiting for a rejoin
    size_t bufferedSpawns = 0;
  };
  bool FindTeam(std::string_view name, TeamInfo& out) const;
  // The peer of `actor` in team `name`, or 0.
  PeerId PeerOf(std::string_view team, int32_t actor) const;

 private:
  struct Team;
  struct Bucket {
    float tokens = -1;  // negative: full at first use
    double last = 0;
    bool Take(double amount, double rate, double burst, double now);
  };
  struct Peer {
    PeerId id = 0;
    bool greeted = false;
    Team* team = nullptr;
    int32_t actor = 0;
    uint16_t spawns = 0;
    std::string nickName;
    Properties properties;
    Bucket messages, bytes, logLines, voice;
    uint32_t suppressedLogs = 0;
    std::string address;  // its host
    uint16_t port = 0;
    std::vector<double> abuse;  // when its recent abusive drops happened, oldest first
    bool cutOff = false;        // disconnected for abuse; the carrier has yet to report it gone
    uint64_t rejoinToken = 0;   // handed over on entering a team
    bool away = false;          // its link dropped; the slot waits until `awayUntil`
    double awayUntil = 0;
  };
  struct Team {
    std::string name;
    uint64_t serial = 0;  // creation order, for random joins
    bool open = true;
    bool visible = true;
    uint8_t maxMembers = kMaxMembers;
    int32_t nextActor = 1;
    int32_t masterActor = 0;
    uint64_t vocabulary = 0;          // its creator's: every joiner must bring the same
    std::vector<Peer*> members;       // in actor order
    std::vector<SpawnRecord> spawns;  // in spawn order: late joiners replay them in this order
  };

  void Handle(Peer& p, std::span<const uint8_t> packet, double now);

  // ---- one handler per message ----
  // A message whose layout says kForwarded, as sent: checked and passed on from its bytes.
  template <class M>
  struct Forwarded {
    std::span<const uint8_t> packet;
  };
  // Hands a greeted peer's forwarded message to its handler; false for any other type.
  template <size_t... I>
  bool Forward(Peer& p, std::span<const uint8_t> packet, double now, std::index_sequence<I...>);
  // A decoded message: the greeting first, then what its layout says (team-scoped ones only from a
  // member of a team), then its handler.
  template <class M>
  void Receive(Peer& p, M& m, double now);
  // False, after dropping it, for a team-scoped message from a peer outside any team; `name` (a call's)
  // goes into the drop line after what the layout calls the message.
  template <class M>
  bool Admitted(Peer& p, double now, std::string_view name = {});
  void On(Peer& p, const msg::Hello& m, double now);
  void On(Peer& p, msg::CreateTeam& m, double now);
  void On(Peer& p, msg::JoinTeam& m, double now);
  void On(Peer& p, msg::JoinRandomTeam& m, double now);
  void On(Peer& p, const msg::LeaveTeam& m, double now);
  void On(Peer& p, const msg::SetTeamFlags& m, double now);
  void On(Peer& p, msg::UpdateMember& m, double now);
  void On(Peer& p, Forwarded<msg::SendRpc> sent, double now);
  void On(Peer& p, msg::SpawnViews& m, double now);
  void On(Peer& p, const msg::DespawnView& m, double now);
  void On(Peer& p, Forwarded<msg::PositionUpdate> sent, double now);
  void On(Peer& p, Forwarded<msg::Voice> sent, double now);
  // Back into the team whose link dropped, with the token handed over on entering.
  void On(Peer& p, const msg::RejoinTeam& m, double now);
  void On(Peer& p, const msg::GiveUpPlace& m, double now);
  // The master client's full-state block, to the one member it names.
  void On(Peer& p, msg::SendSharedState& m, double now);

  void Drop(Peer& p, DropReason why, std::string_view what, double now);
  // Counts an abusive drop and cuts the peer off once it has too many.
  void ChargeAbuse(Peer& p, double now);
  static msg::TeamEntered Entered(const Team& t, const Peer& p);
  void Reply(Peer& p, const RelayMessage& m);
  void SendTo(std::span<const PeerId> peers, std::span<const uint8_t> packet, bool reliable);
  // Every member but `except` (0: all).
  size_t Others(const Team& t, PeerId except, std::array<PeerId, kMaxMembers>& out) const;
  void Broadcast(const Team& t, PeerId except, const RelayMessage& m);

  void JoinTeam(Peer& p, Team& t, std::string nickName, Properties props, TeamRequest request);
  void Fail(Peer& p, TeamRequest request, int16_t code, std::string message);
  void Leave(Peer& p);
  // The member's link is down and its slot waits. `quietly`: the others are not told, because a rejoin
  // is taking the slot over before the relay saw the link drop.
  void GoAway(std::unique_ptr<Peer> p, bool quietly = false);
  // The member of `t` that `token` belongs to, away or with its link up; null for none (and for 0).
  Peer* Holder(Team& t, uint64_t token) const;
  // A member with its link up, taken off that link: the relay owns it now and ignores what the carrier
  // still reports of the link; the carrier is asked to end it.
  std::unique_ptr<Peer> Unlink(Peer& member);
  // The lowest actor whose link is up becomes master when the master is not; none up keeps it.
  void PickMaster(Team& t);
  uint64_t NewToken();
  // The spawn holding view `id`, or null.
  SpawnRecord* FindSpawn(Team& t, int32_t viewId);
  std::string Describe(const Peer& p) const;
  // Asks the router; true when the request was answered (sent elsewhere or refused) and ends here.
  bool Routed(Peer& p, TeamRequest request, std::string_view name, uint64_t vocabulary, std::string& team);
  void Tell(const Team& t, bool joined);

  RelayLink& link_;
  TeamRouter* router_ = nullptr;
  RelaySettings settings_;
  RelayStats stats_;
  std::unordered_map<PeerId, std::unique_ptr<Peer>> peers_;
  std::map<std::string, std::unique_ptr<Team>, std::less<>> teams_;
  std::map<uint64_t, Team*> joinOrder_;
  // Abusers' "host:port" -> until when; and per host with such an endpoint, until when its other new
  // connections are rationed, and their ration.
  std::map<std::string, double, std::less<>> heldOff_;
  struct HeldHost {
    double until = 0;
    Bucket connects;
  };
  std::map<std::string, HeldHost, std::less<>> heldHosts_;
  std::vector<std::unique_ptr<Peer>> away_;  // members whose slot waits for a rejoin
  static constexpr size_t kMaxEndedTeams = 4096;
  std::map<std::string, double, std::less<>> ended_;  // team name -> until when it is remembered
  void RememberEnded(const std::string& name);
  bool EndedHere(std::string_view name) const;
  double now_ = 0;  // the latest carrier time seen
  uint64_t nextSerial_ = 1;
  Bytes scratch_;
};

}  // namespace sv::net
