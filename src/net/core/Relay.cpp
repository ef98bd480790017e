/*
 * Admits peers, groups them into teams and passes their messages on, all on one thread and without
 * locks. The carrier reports connects, packets and disconnects; a packet passes the size limit and
 * the budgets, then reaches an On overload either as raw bytes to forward or as a decoded message.
 * A linked peer is owned by peers_ and one whose link dropped by away_, while its team's member
 * list points at it in both cases, so moves between the two must keep that list right. Outgoing
 * messages are built in the shared scratch_ buffer and sent at once. Time is handed in by the
 * caller.
 */
#include "net/core/Relay.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace sv::net {

const char* ToString(DropReason r) {
  switch (r) {
    case DropReason::TooLarge:
      return "too large";
    case DropReason::RateLimited:
      return "over the rate limit";
    case DropReason::Malformed:
      return "malformed";
    case DropReason::NotGreeted:
      return "sent before a valid hello";
    case DropReason::NotInTeam:
      return "sender is not in a team";
    case DropReason::NotOwner:
      return "sender does not own the view";
    case DropReason::BadRequest:
      return "not allowed";
    case DropReason::Count:
      break;
  }
  return "?";
}

uint64_t RelayStats::TotalDropped() const {
  uint64_t n = 0;
  for (auto d : dropped) n += d;
  return n;
}

// A bucket that refills at `rate` up to `burst`. With rate 10, burst 20 and an empty bucket, half
// a second gives 5 tokens, and taking 1 leaves 4. A refusal charges nothing but keeps the refill,
// and an amount above `burst` can never pass.
bool Relay::Bucket::Take(double amount, double rate, double burst, double now) {
  // A negative count marks a bucket that has not been used yet; it starts full, at the present
  // time.
  if (tokens < 0) {
    tokens = static_cast<float>(burst);
    last = now;
  }
  double t = std::min(burst, tokens + (now - last) * rate);
  last = now;
  if (t < amount) {
    tokens = static_cast<float>(t);
    return false;
  }
  tokens = static_cast<float>(t - amount);
  return true;
}

Relay::Relay(RelayLink& link, RelaySettings settings) : link_(link), settings_(settings) {}
Relay::~Relay() = default;

// ---- carrier events ----

namespace {
std::string Endpoint(std::string_view host, uint16_t port) {
  return std::string(host) + ":" + std::to_string(port);
}
}  // namespace

void Relay::OnConnect(PeerId id, double now, std::string_view address, uint16_t port) {
  // Slots whose window has run out are freed before the new peer is looked at.
  Tick(now);
  // A carrier that reuses an id for a new connection ends the old one first: its member leaves.
  if (peers_.count(id)) OnDisconnect(id, true);
  if (!address.empty()) {
    std::string endpoint = Endpoint(address, port);
    std::string refused;
    auto held = heldOff_.find(endpoint);
    auto host = heldHosts_.find(address);
    // The exact address and port of an abuser is refused outright until its time is up. Other
    // ports of that host pass through a shared connect budget instead, so other clients behind the
    // same address can still get in. The endpoint is tested first, so its refusals use up none of
    // that budget.
    if (held != heldOff_.end() && held->second > now) {
      refused = endpoint + ": held off for " + std::to_string(std::lround(held->second - now)) +
                " s more after abuse";
    } else if (host != heldHosts_.end() && host->second.until > now &&
               !host->second.connects.Take(1, settings_.heldHostConnectsPerSecond,
                                           settings_.heldHostConnectBurst, now)) {
      refused = endpoint + ": its host has an abuser held off, and connects again too often";
    }
    if (!refused.empty()) {
      link_.Log("relay: refused a connection from " + refused);
      link_.Disconnect(id);
      return;  // no peer: anything it sends before it is gone is ignored
    }
    // Past the refusals, an endpoint entry can only be one that has expired. The host entry may
    // still be running, and then it stays along with the budget it has spent.
    if (held != heldOff_.end()) heldOff_.erase(held);
    if (host != heldHosts_.end() && host->second.until <= now) heldHosts_.erase(host);
  }
  auto p = std::make_unique<Peer>();
  p->id = id;
  p->address = std::string(address);
  p->port = port;
  peers_.emplace(id, std::move(p));
}

void Relay::OnDisconnect(PeerId id, bool leaving) {
  auto it = peers_.find(id);
  if (it == peers_.end()) return;
  // Taken out of peers_ first, so that whatever follows no longer finds this id. On a leave the
  // peer is destroyed when this method returns; otherwise GoAway passes it on to away_.
  std::unique_ptr<Peer> p = std::move(it->second);
  peers_.erase(it);
  if (!p->team) return;
  // The slot is kept only for a link that dropped by accident: a goodbye, a peer cut off for abuse
  // or a rejoin window of 0 frees it at once.
  if (leaving || p->cutOff || settings_.rejoinWindowSeconds <= 0) {
    Leave(*p);
    return;
  }
  GoAway(std::move(p));
}

void Relay::Tick(double now) {
  // The relay's clock never steps back, even if a caller passes an earlier time.
  now_ = std::max(now_, now);
  if (away_.empty()) return;
  // Collected first: a leave may end a team and free other away slots' team with it.
  std::vector<std::unique_ptr<Peer>> expired;
  for (auto& a : away_)
    if (a->awayUntil <= now_) expired.push_back(std::move(a));
  // The expired peers were moved out and left null pointers behind, which go here, before Leave
  // runs.
  std::erase(away_, nullptr);
  for (auto& p : expired) {
    link_.Log("relay: " + Describe(*p) + " did not rejoin within " +
              std::to_string(std::lround(settings_.rejoinWindowSeconds)) + " s; its slot is freed");
    Leave(*p);
  }
}

void Relay::OnReceive(PeerId id, std::span<const uint8_t> packet, double now) {
  // A slot that ran out must be gone before this packet is handled, or a late rejoin could still
  // claim it.
  if (!away_.empty()) Tick(now);
  now_ = std::max(now_, now);
  auto it = peers_.find(id);
  if (it == peers_.end()) return;  // a packet racing its own disconnect
  Peer& p = *it->second;
  if (p.cutOff) return;
  ++stats_.received;
  if (packet.size() > kMaxMessageBytes) {
    Drop(p, DropReason::TooLarge, std::to_string(packet.size()) + " bytes", now);
    return;
  }
  // Both budgets are charged before anything is decoded, so a flood costs the relay next to nothing.
  if (!p.messages.Take(1, settings_.messagesPerSecond, settings_.messageBurst, now) ||
      !p.bytes.Take(static_cast<double>(packet.size()), settings_.bytesPerSecond, settings_.byteBurst, now)) {
    // The byte budget is consulted only when the message budget had room, so a packet refused for
    // its bytes has still used its message token.
    Drop(p, DropReason::RateLimited, "message", now);
    return;
  }
  // Forward reads the first byte as the message's tag, so an empty packet must stop here. It has
  // already been charged as a message.
  if (packet.empty()) {
    Drop(p, DropReason::Malformed, "empty packet", now);
    return;
  }
  Handle(p, packet, now);
}

// Tries the raw forwarding path first, then decodes. A peer that is not greeted skips the first
// path, so that its packet ends in Receive, where anything but a hello is dropped.
void Relay::Handle(Peer& p, std::span<const uint8_t> packet, double now) {
  // The messages that make up nearly all traffic skip the general decoder.
  if (p.greeted && Forward(p, packet, now, std::make_index_sequence<std::variant_size_v<ClientMessage>>{}))
    return;
  ClientMessage m;
  std::string error;
  if (!Decode(packet, m, error)) {
    Drop(p, DropReason::Malformed, error, now);
    return;
  }
  std::visit([&](auto& x) { Receive(p, x, now); }, m);
}

// Tries each alternative of ClientMessage in turn. The null pointer passed to `one` only carries
// the type; the fold stops at the first forwarded message whose tag equals the packet's first
// byte. The result is true once a handler has run, even if that handler dropped the packet, so
// that Handle does not process it twice.
template <size_t... I>
bool Relay::Forward(Peer& p, std::span<const uint8_t> packet, double now, std::index_sequence<I...>) {
  auto one = [&]<class M>(M*) {
    if constexpr (Layout<M>::kForwarded) {
      if (packet[0] != static_cast<uint8_t>(Layout<M>::kTag)) return false;
      On(p, Forwarded<M>{packet}, now);
      return true;
    } else {
      return false;
    }
  };
  return (one(static_cast<std::variant_alternative_t<I, ClientMessage>*>(nullptr)) || ...);
}

// The branch is chosen by message type at compile time. A hello is the one message taken from a
// peer that is not greeted; the rest need the greeting and whatever scope Admitted asks for.
template <class M>
void Relay::Receive(Peer& p, M& m, double now) {
  if constexpr (std::is_same_v<M, msg::Hello>) {
    On(p, m, now);
  } else if constexpr (Layout<M>::kForwarded) {
    // A greeted peer's went through Forward; anyone else's is not greeted.
    Drop(p, p.greeted ? DropReason::BadRequest : DropReason::NotGreeted, "message", now);
  } else {
    if (!p.greeted) {
      Drop(p, DropReason::NotGreeted, "message", now);
      return;
    }
    if (!Admitted<M>(p, now)) return;
    On(p, m, now);
  }
}

// For a message of team scope it checks that the sender is in a team and drops the message if not;
// other scopes pass. Handlers of team messages use p.team without a test of their own and rely on
// this. `name` only adds detail to the log line.
template <class M>
bool Relay::Admitted(Peer& p, double now, std::string_view name) {
  if constexpr (Layout<M>::kScope == wire::Scope::Team) {
    if (!p.team) {
      std::string what = Layout<M>::kWhat;
      if (!name.empty()) what += " \"" + std::string(name) + "\"";
      Drop(p, DropReason::NotInTeam, what, now);
      return false;
    }
  }
  return true;
}

// A wrong version is logged as a bad request, which does not count as abuse, so the client is not
// held off and may return with another build. A second hello from a greeted peer gets no second
// welcome.
void Relay::On(Peer& p, const msg::Hello& hello, double now) {
  if (hello.version != kProtocolVersion) {
    Drop(p, DropReason::BadRequest,
         "hello of protocol version " + std::to_string(hello.version) + " (this relay speaks " +
             std::to_string(kProtocolVersion) + "); disconnecting",
         now);
    link_.Disconnect(p.id);
    return;
  }
  if (!p.greeted) {
    p.greeted = true;
    Reply(p, msg::Welcome{});
  }
}

void Relay::On(Peer& p, msg::JoinTeam& m, double) {
  if (p.team) {
    Fail(p, TeamRequest::Join, ErrorCode::InvalidOperation,
         "Already in a team; leave it before joining another");
    return;
  }
  std::string routed;
  // The router is asked before the local teams are searched, since the team may live elsewhere.
  // True means the client has been answered already.
  if (Routed(p, TeamRequest::Join, m.name, m.vocabulary, routed)) return;
  auto it = teams_.find(m.name);
  if (it == teams_.end()) {
    Fail(p, TeamRequest::Join, ErrorCode::TeamNotFound, "No team named \"" + m.name + "\" exists");
    return;
  }
  Team& t = *it->second;
  if (!t.open) {
    Fail(p, TeamRequest::Join, ErrorCode::TeamClosed, "Team \"" + m.name + "\" is closed for joining");
    return;
  }
  // Members who are away still occupy their seats. Actor numbers are not reused within a team, so
  // a team that has handed out its last one counts as full even with seats free.
  if (t.members.size() >= t.maxMembers || t.nextActor > kMaxActorNumber) {
    Fail(p, TeamRequest::Join, ErrorCode::TeamFull, "Team \"" + m.name + "\" is full");
    return;
  }
  if (t.vocabulary != m.vocabulary) {
    link_.Log("relay: " + Describe(p) + " refused from team \"" + m.name +
              "\": its build's vocabulary differs from the team's");
    Fail(p, TeamRequest::Join, ErrorCode::OtherVersion, kOtherVersionMessage);
    return;
  }
  JoinTeam(p, t, std::move(m.nickName), std::move(m.properties), TeamRequest::Join);
}

void Relay::On(Peer& p, msg::JoinRandomTeam& m, double) {
  if (p.team) {
    Fail(p, TeamRequest::JoinRandom, ErrorCode::InvalidOperation,
         "Already in a team; leave it before joining another");
    return;
  }
  std::string routed;
  if (Routed(p, TeamRequest::JoinRandom, {}, m.vocabulary, routed)) return;
  // The oldest team with room first, so that teams fill before new ones are used. Teams of
  // another build are not offered: a random join looks for a game this member can play.
  for (auto& [serial, t] : joinOrder_) {
    if (!routed.empty() && t->name != routed) continue;  // the router reserved a place in this one
    // The same conditions as a join by name, plus visibility. Here a team that fails one is passed
    // over rather than reported.
    if (t->open && t->visible && t->vocabulary == m.vocabulary && t->members.size() < t->maxMembers &&
        t->nextActor <= kMaxActorNumber) {
      JoinTeam(p, *t, std::move(m.nickName), std::move(m.properties), TeamRequest::JoinRandom);
      return;
    }
  }
  Fail(p, TeamRequest::JoinRandom, ErrorCode::NoOpenTeam, "No open, visible team with room was found");
}

// Leave does nothing for a peer without a team, and the reply is sent either way, so the client
// gets its answer.
void Relay::On(Peer& p, const msg::LeaveTeam&, double) {
  Leave(p);
  Reply(p, msg::TeamLeft{});
}

// The sender is left out of the broadcast, as it knows what it set. The router hears of it too,
// because the flags decide whether the team can be offered to others.
void Relay::On(Peer& p, const msg::SetTeamFlags& m, double) {
  p.team->open = m.open;
  p.team->visible = m.visible;
  Broadcast(*p.team, p.id, msg::TeamFlagsChanged{m.open, m.visible});
  Tell(*p.team, false);
}

// ---- helpers ----

std::string Relay::Describe(const Peer& p) const {
  std::string s = "peer " + std::to_string(p.id);
  if (p.team) s += " (actor " + std::to_string(p.actor) + " in team \"" + p.team->name + "\")";
  return s;
}

// Counts offences in a sliding window and cuts the peer off at the limit. With a limit of 3 and a
// window of 10 s, offences at 1, 5 and 12 do not add up: at 12 the first has expired and two
// remain. A limit of 0 or less turns this off.
void Relay::ChargeAbuse(Peer& p, double now) {
  if (settings_.abuseLimit <= 0 || p.cutOff) return;
  auto stale = std::find_if(p.abuse.begin(), p.abuse.end(),
                            [&](double t) { return t > now - settings_.abuseWindowSeconds; });
  p.abuse.erase(p.abuse.begin(), stale);
  p.abuse.push_back(now);
  if (static_cast<int>(p.abuse.size()) < settings_.abuseLimit) return;
  // Set before anything else happens: from here OnReceive ignores the peer, Drop logs nothing more
  // for it, and OnDisconnect would free its slot rather than keep it.
  p.cutOff = true;
  // Composed before Leave, while the peer still has the actor number and team that Describe
  // prints.
  std::string line = "relay: disconnecting " + Describe(p) + ": " + std::to_string(p.abuse.size()) +
                     " packets too large, malformed or over its rate within " +
                     std::to_string(static_cast<int>(settings_.abuseWindowSeconds)) + " s";
  if (!p.address.empty()) {
    // Expired entries are cleared whenever one is added, so the two maps do not pile up old
    // addresses.
    std::erase_if(heldOff_, [&](const auto& h) { return h.second <= now; });
    std::erase_if(heldHosts_, [&](const auto& h) { return h.second.until <= now; });
    std::string endpoint = Endpoint(p.address, p.port);
    heldOff_[endpoint] = now + settings_.holdOffSeconds;
    // Only the deadline is written. A host already held keeps its connect budget as it stands, so
    // a further offence does not refill it.
    heldHosts_[p.address].until = now + settings_.holdOffSeconds;
    line += "; " + endpoint + " is held off for " +
            std::to_string(static_cast<int>(settings_.holdOffSeconds)) + " s";
  }
  link_.Log(line);
  p.abuse.clear();
  // Its member leaves the team now, so that the others are not kept waiting for the carrier.
  if (p.team) Leave(p);
  link_.Disconnect(p.id);
}

// Counts the drop, charges it if it is abusive, then logs it. The counter goes up even when the
// log line is suppressed. Refusals such as a wrong owner or a missing team are not charged, as an
// honest client can run into them when messages cross.
void Relay::Drop(Peer& p, DropReason why, std::string_view what, double now) {
  ++stats_.dropped[static_cast<size_t>(why)];
  bool abusive =
      why == DropReason::TooLarge || why == DropReason::Malformed || why == DropReason::RateLimited;
  if (abusive) ChargeAbuse(p, now);
  if (p.cutOff) return;  // its last line said why
  // Each peer has its own log budget, so one noisy peer cannot crowd out lines about others. The
  // next line that gets through reports how many were held back.
  if (!p.logLines.Take(1, settings_.logLinesPerSecond, settings_.logBurst, now)) {
    ++p.suppressedLogs;
    return;
  }
  std::string line = "relay: dropped " + std::string(what) + " from " + Describe(p) + ": " + ToString(why);
  if (p.suppressedLogs) {
    line += " (" + std::to_string(p.suppressedLogs) + " earlier drops not logged)";
    p.suppressedLogs = 0;
  }
  link_.Log(line);
}

void Relay::SendTo(std::span<const PeerId> peers, std::span<const uint8_t> packet, bool reliable) {
  if (peers.empty()) return;
  // Counts receivers, not packets: one packet to three members adds 3.
  stats_.deliveries += peers.size();
  link_.Send(peers, packet, reliable);
}

// What a member entering `t` is told of it: the team, its own actor and token, the members whose links are
// up.
msg::TeamEntered Relay::Entered(const Team& t, const Peer& p) {
  // The entering member must already be in t.members, so that the list it receives includes
  // itself.
  msg::TeamEntered e;
  e.name = t.name;
  e.open = t.open;
  e.visible = t.visible;
  e.maxMembers = t.maxMembers;
  e.localActor = p.actor;
  e.masterActor = t.masterActor;
  for (Peer* m : t.members)
    if (!m->away) e.members.push_back({m->actor, m->nickName, m->properties});
  e.rejoinToken = p.rejoinToken;
  return e;
}

// Encodes into scratch_, which the next Reply, Broadcast or forward overwrites; nothing may hold
// on to its contents across such a call.
void Relay::Reply(Peer& p, const RelayMessage& m) {
  scratch_.clear();
  Encode(m, scratch_);
  PeerId id = p.id;
  SendTo({&id, 1}, scratch_, true);
}

// Collects the ids of members with a link, leaving out `except`. Passing 0 leaves out nobody,
// since only away members have that id and they are skipped anyway. The array is large enough
// because a team's maxMembers is capped at kMaxMembers.
size_t Relay::Others(const Team& t, PeerId except, std::array<PeerId, kMaxMembers>& out) const {
  size_t n = 0;
  for (Peer* m : t.members)
    if (m->id != except && !m->away) out[n++] = m->id;
  return n;
}

void Relay::Broadcast(const Team& t, PeerId except, const RelayMessage& m) {
  std::array<PeerId, kMaxMembers> to;
  size_t n = Others(t, except, to);
  if (!n) return;
  scratch_.clear();
  Encode(m, scratch_);
  SendTo({to.data(), n}, scratch_, true);
}

void Relay::Fail(Peer& p, TeamRequest request, int16_t code, std::string message) {
  Reply(p, msg::TeamRequestFailed{request, code, std::move(message)});
}

// Finds the spawn whose range holds the view, not only the one that starts with it: a spawn at
// 1001 with 3 views matches 1001 to 1003.
SpawnRecord* Relay::FindSpawn(Team& t, int32_t viewId) {
  for (auto& s : t.spawns)
    if (viewId >= s.viewId && viewId < s.viewId + s.viewCount) return &s;
  return nullptr;
}

// ---- teams ----

namespace {
// The cast matters where char is signed: without it, bytes from 0x80 up would be negative and
// UTF-8 names would be refused as control characters.
bool ValidTeamName(std::string_view n) {
  if (n.empty()) return false;
  for (char c : n)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
  return true;
}
}  // namespace

void Relay::On(Peer& p, msg::CreateTeam& m, double) {
  if (p.team) {
    Fail(p, TeamRequest::Create, ErrorCode::InvalidOperation,
         "Already in a team; leave it before creating one");
    return;
  }
  if (!ValidTeamName(m.name)) {
    Fail(p, TeamRequest::Create, ErrorCode::InvalidRequest,
         "A team name must be 1 to " + std::to_string(kMaxNameBytes) + " bytes without control characters");
    return;
  }
  if (teams_.count(m.name)) {
    Fail(p, TeamRequest::Create, ErrorCode::TeamExists, "A team named \"" + m.name + "\" exists");
    return;
  }
  // Asked only after the local checks, so a name that is invalid or taken here does not make the
  // router place a team.
  std::string routed;
  if (Routed(p, TeamRequest::Create, m.name, m.vocabulary, routed)) return;
  auto t = std::make_unique<Team>();
  t->name = m.name;
  t->serial = nextSerial_++;
  t->open = m.open;
  t->visible = m.visible;
  t->vocabulary = m.vocabulary;
  // 0 asks for the most; anything above it is capped rather than refused.
  t->maxMembers =
      static_cast<uint8_t>(m.maxMembers == 0 ? kMaxMembers : std::min<int>(m.maxMembers, kMaxMembers));
  // The pointer is moved into teams_ below, but the team itself stays where it is on the heap, so
  // this reference and the raw pointer in joinOrder_ remain valid until Leave erases both entries.
  Team& team = *t;
  joinOrder_[team.serial] = &team;
  teams_.emplace(team.name, std::move(t));
  JoinTeam(p, team, std::move(m.nickName), std::move(m.properties), TeamRequest::Create);
}

// Shared by create, join and random join; the caller has checked that there is room. The newcomer
// first hears of the team, then of its existing spawns, and only then are the others told.
void Relay::JoinTeam(Peer& p, Team& t, std::string nickName, Properties props, TeamRequest request) {
  p.team = &t;
  p.actor = t.nextActor++;
  p.spawns = 0;
  p.nickName = std::move(nickName);
  p.properties = std::move(props);
  p.rejoinToken = NewToken();
  t.members.push_back(&p);  // actor numbers only rise, so the list stays in actor order
  // 0 means the team has no master yet, so the member who creates it takes the role.
  if (t.masterActor == 0) t.masterActor = p.actor;

  msg::TeamEntered e = Entered(t, p);
  e.created = request == TeamRequest::Create;
  Reply(p, e);
  for (auto& s : t.spawns) Reply(p, msg::ViewsSpawned{s});
  Broadcast(t, p.id, msg::MemberEntered{{p.actor, p.nickName, p.properties}});
  PickMaster(t);  // the master's link may be down
  Tell(t, true);
}

uint64_t Relay::NewToken() {
  // Unguessable, so that no other peer can take over a dropped member's slot.
  std::random_device rd;
  // 0 is drawn again because Holder treats it as no token.
  uint64_t token = 0;
  while (token == 0) token = (static_cast<uint64_t>(rd()) << 32) ^ rd();
  return token;
}

// Call it after a member or a link has come or gone. It does nothing while the master has a link.
// Otherwise the list's actor order makes the first match the lowest: with 1 away and 2 and 5 up, 2
// takes over. A former master who returns does not get the role back.
void Relay::PickMaster(Team& t) {
  auto master = std::find_if(t.members.begin(), t.members.end(),
                             [&](Peer* m) { return m->actor == t.masterActor && !m->away; });
  if (master != t.members.end()) return;
  auto up = std::find_if(t.members.begin(), t.members.end(), [](Peer* m) { return !m->away; });
  // The lowest actor number with a link; with every link down the role stays with a member (the lowest),
  // so the team never names a master who has gone, and whoever comes back first takes it up.
  Peer* next = up != t.members.end() ? *up : (t.members.empty() ? nullptr : t.members.front());
  if (!next || next->actor == t.masterActor) return;
  t.masterActor = next->actor;
  Broadcast(t, 0, msg::MasterClientChanged{t.masterActor});
}

// Turns a dropped member into a kept slot. The peer must already be out of peers_ and still have
// its team. `quietly` is for a takeover by a new link, where the others hear MemberBack without a
// MemberAway before it.
void Relay::GoAway(std::unique_ptr<Peer> owned, bool quietly) {
  Peer& p = *owned;
  Team& t = *p.team;
  p.away = true;
  p.awayUntil = now_ + settings_.rejoinWindowSeconds;
  // The old id no longer belongs to this member, and sends skip those who are away.
  p.id = 0;
  p.spawns = 0;
  // Its spawns go as on a leave: the others drop what it held, and a rejoin spawns its player afresh.
  // (Told quietly, the others drop them when they hear it is back.)
  std::erase_if(t.spawns, [&](const SpawnRecord& s) { return s.owner == p.actor; });
  if (!quietly)
    link_.Log("relay: actor " + std::to_string(p.actor) + " in team \"" + t.name +
              "\" lost its link; its slot is kept for " +
              std::to_string(std::lround(settings_.rejoinWindowSeconds)) + " s");
  // Moving the owner leaves the peer itself in place, so `p` and the pointer in the member list
  // stay good.
  away_.push_back(std::move(owned));
  if (!quietly) Broadcast(t, 0, msg::MemberAway{p.actor});
  PickMaster(t);
}

// Searches members with and without a link. A token stops working once its holder leaves, because
// only the present member list is searched.
Relay::Peer* Relay::Holder(Team& t, uint64_t token) const {
  if (token == 0) return nullptr;
  auto it =
      std::find_if(t.members.begin(), t.members.end(), [&](Peer* m) { return m->rejoinToken == token; });
  return it == t.members.end() ? nullptr : *it;
}

// Takes a linked member out of peers_ and hands its ownership to the caller. Its team still points
// at it, so the caller must pass it to GoAway or Leave before letting it be destroyed. An away
// member is not in peers_ and gives null.
std::unique_ptr<Relay::Peer> Relay::Unlink(Peer& member) {
  auto it = peers_.find(member.id);
  if (it == peers_.end() || it->second.get() != &member) return nullptr;
  std::unique_ptr<Peer> owned = std::move(it->second);
  peers_.erase(it);
  link_.Disconnect(member.id);  // its report of the end finds no peer and changes nothing
  return owned;
}

// Gives a returning client its old actor number, name and properties, with the token as proof. The
// team's `open` flag is not tested, so a team closed for joining still takes its own members back.
void Relay::On(Peer& p, const msg::RejoinTeam& m, double) {
  if (p.team) {
    Fail(p, TeamRequest::Rejoin, ErrorCode::InvalidOperation,
         "Already in a team; leave it before joining another");
    return;
  }
  // Unlike a join, this looks here first: the slot can only be kept where the team is, and the
  // router is asked only when the team is neither held here nor remembered as ended.
  auto it = teams_.find(m.name);
  if (it == teams_.end()) {
    if (EndedHere(m.name)) {
      Fail(p, TeamRequest::Rejoin, ErrorCode::TeamEnded, "Team \"" + m.name + "\" has ended");
      return;
    }
    // Never held here, or held by a relay that has gone: where it lives on, the client is sent there.
    std::string routed;
    if (Routed(p, TeamRequest::Rejoin, m.name, m.vocabulary, routed)) return;
    Fail(p, TeamRequest::Rejoin, ErrorCode::TeamNotFound, "No team named \"" + m.name + "\" is known here");
    return;
  }
  Team& t = *it->second;
  if (m.vocabulary != t.vocabulary) {
    Fail(p, TeamRequest::Rejoin, ErrorCode::OtherVersion, kOtherVersionMessage);
    return;
  }
  Peer* holder = Holder(t, m.token);
  if (!holder) {
    // The token matches nobody. Whether the team is full decides what the client is told: full, or
    // that its place is no longer kept.
    if (t.members.size() >= t.maxMembers)
      Fail(p, TeamRequest::Rejoin, ErrorCode::TeamFull, "Team \"" + m.name + "\" is full");
    else
      Fail(p, TeamRequest::Rejoin, ErrorCode::StaleRejoinToken,
           "Your place in team \"" + m.name + "\" is no longer kept");
    return;
  }
  if (!holder->away) {
    // The member saw its link die before the relay did (its time-out is shorter, or the drop reached
    // it first). Refusing it would cost it the team for a blip: its old link goes as a drop goes, not
    // as a leave, and the slot is taken over as an away one is.
    link_.Log("relay: actor " + std::to_string(holder->actor) + " in team \"" + t.name +
              "\" is back on a new link before its old one was seen to drop; the old one is let go");
    std::unique_ptr<Peer> dropped = Unlink(*holder);
    if (!dropped) {
      Fail(p, TeamRequest::Rejoin, ErrorCode::StaleRejoinToken,
           "Your place in team \"" + m.name + "\" is no longer kept");
      return;
    }
    GoAway(std::move(dropped), true);
  }
  // The holder is away by now on either path, so the search finds its slot.
  auto slot = std::find_if(away_.begin(), away_.end(),
                           [&](const std::unique_ptr<Peer>& a) { return a.get() == holder; });
  std::unique_ptr<Peer> old = std::move(*slot);
  away_.erase(slot);
  p.team = &t;
  p.actor = old->actor;
  p.spawns = 0;
  p.nickName = std::move(old->nickName);
  p.properties = std::move(old->properties);
  p.rejoinToken = NewToken();  // the old one is spent
  // The new peer takes the old one's position in the list, which keeps actor order and leaves the
  // member count unchanged, so neither a room check nor a word to the router is needed. `old`
  // lives until the method returns, so the pointer compared here is still valid.
  std::replace(t.members.begin(), t.members.end(), old.get(), &p);

  msg::TeamEntered e = Entered(t, p);
  e.rejoined = true;
  Reply(p, e);
  for (auto& s : t.spawns) Reply(p, msg::ViewsSpawned{s});
  Broadcast(t, p.id, msg::MemberBack{{p.actor, p.nickName, p.properties}});
  PickMaster(t);
}

// Handles a token that matches nobody, the sender itself or another member. An away member is
// taken from away_, one with a link from peers_; either way `gone` owns it while Leave runs. A
// sender who gave up its own place has no team afterwards and is disconnected as well.
void Relay::On(Peer& p, const msg::GiveUpPlace& m, double now) {
  auto it = teams_.find(m.name);
  Peer* holder = it == teams_.end() ? nullptr : Holder(*it->second, m.token);
  if (!holder) {
    // Its window may have run out a moment ago, or the team ended: nothing is kept to give up.
    Drop(p, DropReason::BadRequest, "giving up a place in team \"" + m.name + "\" that is not kept", now);
  } else if (holder == &p) {
    Leave(p);
  } else {
    link_.Log("relay: actor " + std::to_string(holder->actor) + " in team \"" + m.name +
              "\" gave its place up");
    std::unique_ptr<Peer> gone;
    if (holder->away) {
      auto slot = std::find_if(away_.begin(), away_.end(),
                               [&](const std::unique_ptr<Peer>& a) { return a.get() == holder; });
      gone = std::move(*slot);
      away_.erase(slot);
    } else {
      gone = Unlink(*holder);  // its old link was still up here
    }
    if (gone) Leave(*gone);
  }
  // A link that came only to give a place up has nothing more to do; its client waits for this end.
  if (!p.team) link_.Disconnect(p.id);
}

// Removes a member and tells the rest. It does not touch who owns the peer, so callers may pass
// one that stays connected or one they are about to destroy.
void Relay::Leave(Peer& p) {
  Team* t = p.team;
  if (!t) return;
  // Kept in a local because p.actor is zeroed before the spawns' owner and the farewell message
  // are done with it.
  int32_t actor = p.actor;
  std::erase(t->members, &p);
  // A member's spawns go with it: later joiners must not see objects of someone who has gone.
  std::erase_if(t->spawns, [&](const SpawnRecord& s) { return s.owner == actor; });
  p.team = nullptr;
  p.actor = 0;
  p.spawns = 0;
  p.properties.clear();
  // Members who are away are still in the list, so a team ends only when its last kept slot is
  // gone too. The name is passed on and remembered before the team that holds it is erased.
  if (t->members.empty()) {
    if (router_) router_->Ended(t->name);
    RememberEnded(t->name);
    joinOrder_.erase(t->serial);
    teams_.erase(t->name);
    return;
  }
  // After the removal, so that the router is given the new count.
  Tell(*t, false);
  Broadcast(*t, 0, msg::MemberLeft{actor});
  PickMaster(*t);
}

// Lets a later rejoin be told that the team ended rather than that it is unknown. The memory is
// bounded: expired names go first, and if it is still full, the one nearest its expiry makes way.
void Relay::RememberEnded(const std::string& name) {
  std::erase_if(ended_, [&](const auto& e) { return e.second <= now_; });
  if (ended_.size() >= kMaxEndedTeams) {
    auto oldest = std::min_element(ended_.begin(), ended_.end(),
                                   [](const auto& a, const auto& b) { return a.second < b.second; });
    ended_.erase(oldest);
  }
  ended_[name] = now_ + settings_.endedTeamMemorySeconds;
}

bool Relay::EndedHere(std::string_view name) const {
  auto it = ended_.find(name);
  // Expired names are removed only when another team ends, so the time has to be checked here too.
  return it != ended_.end() && it->second > now_;
}

void Relay::On(Peer& p, msg::UpdateMember& m, double now) {
  size_t added = 0;
  // Counts only keys the member does not have yet: holding 10, an update of 3 keys of which 2 are
  // known adds 1 and is judged as 11. This comes before any change, so a refused update leaves
  // nothing half applied.
  for (auto& [k, v] : m.properties) added += p.properties.count(k) ? 0 : 1;
  if (p.properties.size() + added > kMaxProperties) {
    Drop(p, DropReason::BadRequest, "member update past " + std::to_string(kMaxProperties) + " properties",
         now);
    return;
  }
  if (m.hasNickName) p.nickName = m.nickName;
  for (auto& [k, v] : m.properties) p.properties[k] = v;
  // Moves the name and properties out of the message, so it must follow the copies into the member
  // above.
  Broadcast(*p.team, p.id,
            msg::MemberUpdated{p.actor, m.hasNickName, std::move(m.nickName), std::move(m.properties)});
}

// ---- views ----

void Relay::On(Peer& p, Forwarded<msg::SendRpc> sent, double now) {
  std::span<const uint8_t> packet = sent.packet;
  RpcHeader h;
  std::string error;
  if (!ScanSendRpc(packet, h, error)) {
    Drop(p, DropReason::Malformed, "remote call: " + error, now);
    return;
  }
  // After the scan, so that the log line for a sender without a team can name the call.
  if (!Admitted<msg::SendRpc>(p, now, h.name)) return;
  std::array<PeerId, kMaxMembers> to;
  size_t n = 0;
  if (h.target == RemoteTarget::MasterClient) {
    // Also when the master is the sender: it did not think it was master when it sent, so it has not
    // run the call yet and must receive it.
    for (Peer* m : p.team->members)
      if (m->actor == p.team->masterActor && !m->away) to[n++] = m->id;
  } else {
    n = Others(*p.team, p.id, to);
  }
  if (!n) return;
  // The sender's actor number comes from the relay's own record of the peer.
  net::ForwardRpc(packet, h, p.actor, scratch_);
  SendTo({to.data(), n}, scratch_, true);
}

void Relay::On(Peer& p, Forwarded<msg::PositionUpdate> sent, double now) {
  std::span<const uint8_t> packet = sent.packet;
  PositionHeader h;
  std::string error;
  if (!ScanPositionUpdate(packet, h, error)) {
    Drop(p, DropReason::Malformed, "position update: " + error, now);
    return;
  }
  if (!Admitted<msg::PositionUpdate>(p, now)) return;
  Team& t = *p.team;
  // Scene views belong to no spawn; the current master alone may move them, and their position is
  // not recorded here.
  if (IsSceneViewId(h.viewId)) {
    if (p.actor != t.masterActor) {
      Drop(p, DropReason::NotOwner, "position update for scene view " + std::to_string(h.viewId), now);
      return;
    }
  } else {
    SpawnRecord* s = FindSpawn(t, h.viewId);
    if (!s || s->owner != p.actor) {
      Drop(p, DropReason::NotOwner, "position update for view " + std::to_string(h.viewId), now);
      return;
    }
    // Late joiners then see the object where it is, not where it was spawned.
    if (s->viewId == h.viewId) {
      // Only the spawn's first view updates the record. A position for one of its other views is
      // passed on, but must not replace where the whole object stands.
      s->position = h.position;
      s->rotation = h.rotation;
    }
  }
  std::array<PeerId, kMaxMembers> to;
  size_t n = Others(t, p.id, to);
  if (!n) return;
  net::ForwardPosition(packet, p.actor, scratch_);
  // Unreliable: a lost position is not resent.
  SendTo({to.data(), n}, scratch_, false);
}

void Relay::On(Peer& p, Forwarded<msg::Voice> sent, double now) {
  std::span<const uint8_t> packet = sent.packet;
  // Voice has a budget of its own on top of the general message and byte budgets, charged before
  // the packet is scanned. Going over it counts as abuse like any other rate limit.
  if (!p.voice.Take(1, settings_.voicePerSecond, settings_.voiceBurst, now)) {
    Drop(p, DropReason::RateLimited, "voice", now);
    return;
  }
  std::string error;
  if (!ScanVoice(packet, error)) {
    Drop(p, DropReason::Malformed, "voice: " + error, now);
    return;
  }
  if (!Admitted<msg::Voice>(p, now)) return;
  std::array<PeerId, kMaxMembers> to;
  size_t n = Others(*p.team, p.id, to);
  if (!n) return;
  net::ForwardVoice(packet, p.actor, scratch_);
  SendTo({to.data(), n}, scratch_, false);
}

void Relay::On(Peer& p, msg::SpawnViews& m, double now) {
  SpawnRecord& s = m.spawn;
  int32_t first = s.viewId;
  int32_t count = s.viewCount;
  // The first and last view must both belong to the sender, so a range cannot run over into
  // another actor's ids. The id that starts an actor's block is refused as a first view. The count
  // is bounded before it is used in the sum.
  if (count < 1 || count > kMaxViewsPerSpawn || SpawnOwnerOf(first) != p.actor ||
      first % kViewIdsPerActor == 0 || SpawnOwnerOf(first + count - 1) != p.actor) {
    Drop(p, DropReason::NotOwner,
         "network spawn of views " + std::to_string(first) + " (+" + std::to_string(count) +
             ") outside the sender's range",
         now);
    return;
  }
  if (s.templatePath.empty()) {
    Drop(p, DropReason::BadRequest, "network spawn without a template", now);
    return;
  }
  // p.spawns counts live spawns: it goes down on a removal and back to 0 when the member leaves or
  // loses its link.
  if (p.spawns >= kMaxSpawnsPerMember) {
    Drop(p, DropReason::BadRequest,
         "network spawn past " + std::to_string(kMaxSpawnsPerMember) + " live spawns", now);
    return;
  }
  // Two ranges clash when each starts before the other ends. Against a spawn holding 1001 to 1003,
  // a new one at 1003 is refused and one at 1004 passes.
  for (auto& other : p.team->spawns)
    if (first < other.viewId + other.viewCount && other.viewId < first + count) {
      Drop(p, DropReason::BadRequest, "network spawn reusing view " + std::to_string(other.viewId), now);
      return;
    }
  // Set by the relay, whatever the message carried, since later ownership checks rely on it.
  s.owner = p.actor;
  ++p.spawns;
  p.team->spawns.push_back(s);
  Broadcast(*p.team, p.id, msg::ViewsSpawned{s});
}

void Relay::On(Peer& p, const msg::DespawnView& m, double now) {
  Team& t = *p.team;
  // Matches a spawn's first view only; naming one of its other views finds nothing and is ignored
  // without a drop.
  auto it = std::find_if(t.spawns.begin(), t.spawns.end(), [&](auto& s) { return s.viewId == m.viewId; });
  if (it == t.spawns.end()) return;  // already gone: its owner left, or a removal crossed another
  // The master may remove what others spawned; any other member only its own.
  if (it->owner != p.actor && p.actor != t.masterActor) {
    Drop(p, DropReason::NotOwner, "network removal of view " + std::to_string(m.viewId), now);
    return;
  }
  // The count belongs to the owner, who need not be the sender, and it is adjusted before the
  // erase because `it` is invalid afterwards.
  for (Peer* mem : t.members)
    if (mem->actor == it->owner && mem->spawns) --mem->spawns;
  t.spawns.erase(it);
  Broadcast(t, p.id, msg::ViewDespawned{p.actor, m.viewId});
}

// ---- catching up ----

void Relay::On(Peer& p, msg::SendSharedState& m, double now) {
  Team& t = *p.team;
  // Only the master client knows the whole house; a block from anyone else would overwrite what the
  // receiver knows with what it cannot vouch for.
  if (p.actor != t.masterActor) {
    Drop(p, DropReason::NotOwner, "shared state for actor " + std::to_string(m.actor) + " from a non-master",
         now);
    return;
  }
  // The receiver needs a live link: a member who is away has no id to send to.
  auto to = std::find_if(t.members.begin(), t.members.end(),
                         [&](Peer* mem) { return mem->actor == m.actor && !mem->away; });
  if (to == t.members.end() || *to == &p) {
    Drop(p, DropReason::BadRequest,
         "shared state for actor " + std::to_string(m.actor) + ", who is not another member here", now);
    return;
  }
  Reply(**to, msg::SharedStateFrom{p.actor, std::move(m.state)});
}

// ---- routing ----

bool Relay::Routed(Peer& p, TeamRequest request, std::string_view name, uint64_t vocabulary,
                   std::string& team) {
  // False means the caller goes on here, with `team` naming the one the router chose, if it chose
  // one. True means the client has been sent a failure or a redirect, and the caller must return
  // without another answer.
  if (!router_) return false;
  TeamRouter::Route r = router_->Place(request, name, vocabulary);
  team = std::move(r.team);
  if (r.kind == TeamRouter::Route::Here) return false;
  if (r.kind == TeamRouter::Route::Fail) {
    Fail(p, request, r.code, std::move(r.message));
    return true;
  }
  Reply(p, msg::Redirect{request, std::move(r.host), r.port, team.empty() ? std::string(name) : team});
  // Tells the carrier to watch this peer. EnetRelayServer disconnects it after a grace period
  // unless it is in a team here by then.
  link_.Redirected(p.id);
  return true;
}

// The member count includes those who are away, as their seats are not free. `joined` is true only
// for a newly taken seat, so a rejoin sends no report.
void Relay::Tell(const Team& t, bool joined) {
  if (router_)
    router_->Changed(
        {t.name, t.open, t.visible, t.maxMembers, static_cast<int>(t.members.size()), joined, t.vocabulary});
}

bool Relay::InTeam(PeerId peer) const {
  auto it = peers_.find(peer);
  return it != peers_.end() && it->second->team;
}

// ---- queries ----

bool Relay::FindTeam(std::string_view name, TeamInfo& out) const {
  auto it = teams_.find(name);
  if (it == teams_.end()) return false;
  const Team& t = *it->second;
  out.name = t.name;
  out.open = t.open;
  out.visible = t.visible;
  out.maxMembers = t.maxMembers;
  out.masterActor = t.masterActor;
  // Cleared so that the caller may reuse one TeamInfo. A member who is away appears in both lists.
  out.actors.clear();
  out.away.clear();
  for (Peer* m : t.members) {
    out.actors.push_back(m->actor);
    if (m->away) out.away.push_back(m->actor);
  }
  out.bufferedSpawns = t.spawns.size();
  return true;
}

// Returns 0 when the team or the actor is unknown, and also while the actor is away and has no
// link.
PeerId Relay::PeerOf(std::string_view team, int32_t actor) const {
  auto it = teams_.find(team);
  if (it == teams_.end()) return 0;
  for (Peer* m : it->second->members)
    if (m->actor == actor && !m->away) return m->id;
  return 0;
}

}  // namespace sv::net
