#include "net/NetworkClient.h"

#include <algorithm>

#include "engine/Resources.h"
#include "net/NetworkTransform.h"
#include "net/NetworkView.h"
#include "net/SharedState.h"
#include "net/core/Enet.h"
#include "net/core/Hub.h"

namespace sv::net {

namespace {
constexpr const char* kPrefix = "net: ";

Vec3 ToWire(Vector3 v) {
  return {v.x, v.y, v.z};
}
Quat ToWire(Quaternion q) {
  return {q.x, q.y, q.z, q.w};
}
Vector3 FromWire(Vec3 v) {
  return {v.x, v.y, v.z};
}
Quaternion FromWire(Quat q) {
  return {q.x, q.y, q.z, q.w};
}
}  // namespace

// ---- Member ----

bool Member::GetBool(std::string_view key, bool fallback) const {
  auto it = properties.find(key);
  if (it == properties.end()) return fallback;
  auto* v = std::get_if<bool>(&it->second);
  return v ? *v : fallback;
}
int32_t Member::GetInt(std::string_view key, int32_t fallback) const {
  auto it = properties.find(key);
  if (it == properties.end()) return fallback;
  auto* v = std::get_if<int32_t>(&it->second);
  return v ? *v : fallback;
}
float Member::GetFloat(std::string_view key, float fallback) const {
  auto it = properties.find(key);
  if (it == properties.end()) return fallback;
  auto* v = std::get_if<float>(&it->second);
  return v ? *v : fallback;
}
std::string Member::GetText(std::string_view key, std::string fallback) const {
  auto it = properties.find(key);
  if (it == properties.end()) return fallback;
  auto* v = std::get_if<std::string>(&it->second);
  return v ? *v : fallback;
}

// ---- lifetime ----

// Greets the relay on a link of its own, gives the place up with its token and waits for the relay to
// end the link (it answers nothing else), or for its deadline.
struct NetworkClient::Parting : TransportSink {
  std::unique_ptr<ClientTransport> link;
  msg::GiveUpPlace place;
  double deadline = 0;
  bool sent = false, ended = false;

  void Send(const ClientMessage& m) {
    Bytes b;
    Encode(m, b);
    link->Send(b, true);
  }
  void OnConnected() override { Send(msg::Hello{}); }
  void OnDisconnected(const std::string&) override { ended = true; }
  void OnPacket(std::span<const uint8_t> packet) override {
    RelayMessage m;
    std::string error;
    if (sent || !Decode(packet, m, error) || !std::holds_alternative<msg::Welcome>(m)) return;
    Send(place);
    sent = true;
  }
};

NetworkClient::NetworkClient(App& app) : app_(app) {
  networkHook_ = app_.AddPhaseHook(FramePhase::Network, [this] { NetworkPhase(); });
  syncHook_ = app_.AddPhaseHook(FramePhase::Sync, [this] { SyncPhase(); });
}

NetworkClient::~NetworkClient() {
  app_.RemovePhaseHook(FramePhase::Network, networkHook_);
  app_.RemovePhaseHook(FramePhase::Sync, syncHook_);
  CloseTransport();
}

double NetworkClient::Now() const {
  return app_.time().realtimeSinceStartup;
}

void NetworkClient::CloseTransport() {
  if (transport_) {
    transport_->Close();
    transport_.reset();
  }
  inbox_.clear();
  lostReason_.reset();
  state_ = State::Disconnected;
  pending_ = Pending::None;
  following_ = false;
  followingRandom_ = false;
  leaveAcks_ = 0;
}

// ---- connection ----

bool NetworkClient::Connect() {
  return Connect(settings_);
}

bool NetworkClient::Connect(const ConnectSettings& s) {
  if (state_ != State::Disconnected) {
    app_.log().Warning(std::string(kPrefix) + "Connect ignored: already " +
                       (state_ == State::Connected ? "connected" : "connecting") + "; Disconnect first");
    return false;
  }
  settings_ = s;
  teamHost_ = s.host;
  teamPort_ = s.port;
  rejoining_ = false;
  if (s.carrier == Carrier::Offline) {
    SetOfflineMode(true);
    onConnected.Invoke();
    return true;
  }
  if (offline_) SetOfflineMode(false);
  vocabulary();  // read at start-up, before any scene can touch the content
  std::string error;
  if (s.carrier == Carrier::Hub) {
    if (!s.hub)
      error = "the Hub carrier needs ConnectSettings::hub";
    else
      transport_ = s.hub->Connect();
  } else if (s.carrier == Carrier::Custom) {
    if (s.makeTransport) transport_ = s.makeTransport();
    if (!transport_) error = "the Custom carrier made no transport";
  } else {
    transport_ =
        EnetClientTransport::Create({s.host, s.port, s.peerTimeoutMs,
                                     static_cast<uint32_t>(std::clamp(s.timeoutSeconds, 0.0, 600.0) * 1000)},
                                    &error);
  }
  if (!transport_) {
    app_.log().Error(std::string(kPrefix) + "cannot connect: " + error);
    onConnectFailed.Invoke(error);
    return false;
  }
  state_ = State::Connecting;
  connectDeadline_ = Now() + s.timeoutSeconds;
  return true;
}

void NetworkClient::Disconnect() {
  rejoining_ = false;
  if (InTeam()) ClearTeam();
  bool was = state_ != State::Disconnected;
  CloseTransport();
  offline_ = false;
  if (was) app_.log().Info(std::string(kPrefix) + "disconnected");
}

void NetworkClient::SetOfflineMode(bool offline) {
  if (offline == offline_) return;
  if (InTeam()) ClearTeam();
  if (offline) CloseTransport();
  offline_ = offline;
}

void NetworkClient::OnConnected() {
  SendMessage(msg::Hello{});
}

void NetworkClient::OnDisconnected(const std::string& reason) {
  // Handled after the transport's Poll returns: the handlers may connect again or destroy things.
  lostReason_ = reason;
}

void NetworkClient::HandleLostConnection(const std::string& reason) {
  if (following_) {
    retired_ = std::move(transport_);
    FollowFailed(reason);
    return;
  }
  State was = state_;
  retired_ = std::move(transport_);
  inbox_.clear();
  state_ = State::Disconnected;
  pending_ = Pending::None;
  leaveAcks_ = 0;
  if (rejoining_) {
    app_.log().Info(std::string(kPrefix) + "rejoin attempt failed: " + reason + "; trying again");
    nextRejoinTry_ = Now() + 1;
    return;
  }
  bool ended = retired_ && retired_->EndedByRelay();
  if (was == State::Connected && InTeam() && !team_->isOffline && rejoinToken_ != 0 && !ended &&
      settings_.rejoinSeconds > 0) {
    app_.log().Warning(std::string(kPrefix) + "connection lost: " + reason + "; rejoining team \"" +
                       team_->name + "\"");
    bool wasMaster = IsMasterClient();
    rejoining_ = true;  // from here IsMasterClient() is false
    rejoinAsked_ = settings_.askBeforeRejoin;
    rejoinViaFront_ = false;
    rejoinDeadline_ = Now() + settings_.rejoinSeconds;
    nextRejoinTry_ = Now();
    // What the others do for this member's drop happens here too: what it held falls where it stands,
    // and the others' objects go (the relay sends them again on the rejoin). Theirs go as a departure's
    // do, each one's leaving raised first: what their hands hold is not theirs (the set-up's tools and
    // loot) and must stay here, put down, for the master's block to hand back to the respawned players.
    for (auto& m : std::vector<Member>(members_)) {
      onMemberLeaving.Invoke(m);
      if (!m.isLocal) DestroySpawnsOf(m.actorNumber);
    }
    onConnectionLost.Invoke(reason);
    if (wasMaster) {
      // The relay names the lowest member whose link is up; until the rejoin says who it is, that is the
      // best guess here. With nobody else up the role waits with a member, and no one runs the ghost.
      auto heir = std::find_if(members_.begin(), members_.end(),
                               [](const Member& m) { return !m.isLocal && !m.isAway; });
      app_.log().Info(std::string(kPrefix) + "stepping down as master client while the link is down");
      if (heir != members_.end()) {
        masterActor_ = heir->actorNumber;
        Member next = *heir;
        onMasterClientChanged.Invoke(next);
      }
    }
    return;
  }
  if (was == State::Connecting) {
    app_.log().Warning(std::string(kPrefix) + "connection failed: " + reason);
    onConnectFailed.Invoke(reason);
    return;
  }
  app_.log().Warning(std::string(kPrefix) + "connection lost: " + reason);
  if (InTeam()) ClearTeam();
  onDisconnected.Invoke(reason);
}

void NetworkClient::OnPacket(std::span<const uint8_t> packet) {
  inbox_.emplace_back(packet.begin(), packet.end());
}

void NetworkClient::SendMessage(const ClientMessage& m, bool reliable) {
  if (!transport_) return;
  scratch_.clear();
  Encode(m, scratch_);
  transport_->Send(scratch_, reliable);
}

void NetworkClient::SendVoice(uint16_t sequence, std::span<const uint8_t> opus) {
  if (!InTeam() || !transport_ || opus.empty() || opus.size() > kMaxVoiceBytes) return;
  msg::Voice v;
  v.sequence = sequence;
  v.opus.assign(opus.begin(), opus.end());
  SendMessage(v, false);
}

// ---- frame phases ----

void NetworkClient::NetworkPhase() {
  PollParting();
  if (transport_) {
    transport_->Poll(Now(), *this);
    if (lostReason_) {
      std::string reason = std::move(*lostReason_);
      lostReason_.reset();
      HandleLostConnection(reason);
    }
    retired_.reset();
  }
  if (following_ && Now() >= followDeadline_) {
    if (transport_) transport_->Close();
    retired_ = std::move(transport_);
    FollowFailed("the team's server did not answer within " + std::to_string(settings_.timeoutSeconds) +
                 " s");
    retired_.reset();
  }
  if (rejoining_ && !transport_ && Now() >= nextRejoinTry_) {
    std::string error;
    if (Now() >= rejoinDeadline_)
      RejoinFailed(ErrorCode::TeamServerUnreachable,
                   "The connection to your team could not be restored within " +
                       std::to_string(std::lround(settings_.rejoinSeconds)) + " s");
    else if (!rejoinAsked_ && !Reconnect(error)) {
      app_.log().Info(std::string(kPrefix) + "rejoin attempt failed: " + error + "; trying again");
      nextRejoinTry_ = Now() + 1;
    }
  }
  if (state_ == State::Connecting && Now() >= connectDeadline_ && rejoining_) {
    if (transport_) transport_->Close();
    transport_.reset();
    state_ = State::Disconnected;
    nextRejoinTry_ = Now();
  }
  if (state_ == State::Connecting && Now() >= connectDeadline_) {
    CloseTransport();
    std::string reason =
        "no answer from the service within " + std::to_string(settings_.timeoutSeconds) + " s";
    app_.log().Warning(std::string(kPrefix) + "connection failed: " + reason);
    onConnectFailed.Invoke(reason);
  }
  // A handler may disconnect (clearing the inbox) or ask for a scene switch (pausing delivery).
  while (!inbox_.empty() && !app_.HasPendingScene()) {
    Bytes packet = std::move(inbox_.front());
    inbox_.pop_front();
    RelayMessage m;
    std::string error;
    if (!Decode(packet, m, error)) {
      app_.log().Warning(std::string(kPrefix) + "dropped a malformed message from the service: " + error);
      continue;
    }
    ++delivered_;
    Process(m);
  }
  double now = Now();
  uint64_t structure = app_.structureVersion();
  for (auto& ref : transforms_)
    if (NetworkTransform* t = ref.Get()) t->Apply(now, structure);
}

void NetworkClient::SyncPhase() {
  if (InTeam() && !offline_ && transport_) {
    double now = Now();
    std::erase_if(transforms_, [](auto& r) { return !r; });
    uint64_t structure = app_.structureVersion();
    for (auto& ref : transforms_) {
      NetworkTransform* t = ref.Get();
      if (!t || !t->isActiveAndEnabled()) continue;
      NetworkView* v = t->view(structure);
      if (v && v->IsMine()) t->SendIfDue(*this, *v, now);
    }
  }
  if (transport_) transport_->Flush();
}

// ---- the local member ----

bool NetworkClient::CheckProperties(const Properties& p, const char* what) {
  for (auto& [k, v] : p) {
    std::string problem;
    if (k.empty() || k.size() > kMaxNameBytes || !IsValidUtf8(k))
      problem = "property names must be 1 to " + std::to_string(kMaxNameBytes) + " bytes of UTF-8";
    else if (auto* s = std::get_if<std::string>(&v);
             s && (s->size() > kMaxPropertyTextBytes || !IsValidUtf8(*s)))
      problem = "property \"" + k + "\" must be UTF-8 text of at most " +
                std::to_string(kMaxPropertyTextBytes) + " bytes";
    if (!problem.empty()) {
      app_.log().Error(std::string(kPrefix) + what + " refused: " + problem);
      return false;
    }
  }
  return true;
}

void NetworkClient::SetNickName(std::string nickName) {
  if (nickName.size() > kMaxNameBytes || !IsValidUtf8(nickName)) {
    app_.log().Error(std::string(kPrefix) + "SetNickName refused: a nickname is at most " +
                     std::to_string(kMaxNameBytes) + " bytes of UTF-8");
    return;
  }
  nickName_ = nickName;
  if (!InTeam()) return;
  if (Member* m = FindMemberMutable(localActor_)) m->nickName = nickName_;
  if (!offline_) {
    msg::UpdateMember u;
    u.hasNickName = true;
    u.nickName = nickName_;
    SendMessage(u);
  }
}

void NetworkClient::SetProperties(const Properties& changes) {
  if (changes.empty() || !CheckProperties(changes, "SetProperties")) return;
  Properties merged = properties_;
  for (auto& [k, v] : changes) merged[k] = v;
  if (merged.size() > kMaxProperties) {
    app_.log().Error(std::string(kPrefix) + "SetProperties refused: a member has at most " +
                     std::to_string(kMaxProperties) + " properties");
    return;
  }
  properties_ = std::move(merged);
  if (!InTeam()) return;
  Member* m = FindMemberMutable(localActor_);
  if (m) m->properties = properties_;
  if (!offline_) {
    msg::UpdateMember u;
    u.properties = changes;
    SendMessage(u);
  }
  if (m) onMemberPropertiesChanged.Invoke(*m, changes);
}

// ---- teams ----

bool NetworkClient::CanRequest(const char* what) {
  refusal_.clear();
  std::string hint;
  if (!IsConnected()) {
    refusal_ = "not connected to the relay";
    hint = " (Connect or SetOfflineMode(true) first)";
  } else if (InTeam()) {
    refusal_ = "already in team \"" + team_->name + "\"";
    hint = " (LeaveTeam first)";
  } else if (pending_ != Pending::None) {
    refusal_ = "another team request is waiting for its answer";
  }
  if (refusal_.empty()) return true;
  app_.log().Warning(std::string(kPrefix) + what + " refused: " + refusal_ + hint);
  return false;
}

void NetworkClient::Refuse(const char* what, std::string why) {
  refusal_ = std::move(why);
  app_.log().Warning(std::string(kPrefix) + what + " refused: " + refusal_);
}

void NetworkClient::EnterOfflineTeam(const std::string& name, const TeamOptions& o) {
  team_ = TeamInfo{name, o.isOpen, o.isVisible,
                   o.maxMembers <= 0 ? kMaxMembers : std::min(o.maxMembers, kMaxMembers), true};
  localActor_ = 1;
  masterActor_ = 1;
  nextSpawnIndex_ = 1;
  members_.clear();
  members_.push_back({1, nickName_, properties_, true});
  onTeamCreated.Invoke(name);
  onTeamJoined.Invoke(name);
}

const Vocabulary& NetworkClient::vocabulary() {
  if (!vocabulary_) vocabulary_ = DescribeVocabulary(app_.registry(), app_.resources().root());
  return *vocabulary_;
}

bool NetworkClient::CreateTeam(const std::string& name, const TeamOptions& o) {
  if (!CanRequest("CreateTeam")) return false;
  if (name.empty() || name.size() > kMaxNameBytes || !IsValidUtf8(name)) {
    Refuse("CreateTeam", "a team name is 1 to " + std::to_string(kMaxNameBytes) + " bytes of UTF-8");
    return false;
  }
  if (offline_) {
    EnterOfflineTeam(name, o);
    return true;
  }
  msg::CreateTeam m;
  m.name = name;
  m.open = o.isOpen;
  m.visible = o.isVisible;
  m.maxMembers = static_cast<uint8_t>(std::clamp(o.maxMembers, 0, kMaxMembers));
  m.nickName = nickName_;
  m.properties = properties_;
  m.vocabulary = vocabulary().hash;
  SendMessage(m);
  lastRequest_ = m;
  hops_ = 0;
  pending_ = Pending::Create;
  return true;
}

bool NetworkClient::JoinTeam(const std::string& name) {
  if (!CanRequest("JoinTeam")) return false;
  if (offline_) {
    Refuse("JoinTeam", "offline there are no teams to join");
    return false;
  }
  if (name.size() > kMaxNameBytes || !IsValidUtf8(name)) {
    Refuse("JoinTeam", "not a valid team name");
    return false;
  }
  msg::JoinTeam m{name, nickName_, properties_, vocabulary().hash};
  SendMessage(m);
  lastRequest_ = std::move(m);
  hops_ = 0;
  pending_ = Pending::Join;
  return true;
}

bool NetworkClient::JoinRandomTeam() {
  if (!CanRequest("JoinRandomTeam")) return false;
  if (offline_) {
    Refuse("JoinRandomTeam", "offline there are no teams to join");
    return false;
  }
  msg::JoinRandomTeam m{nickName_, properties_, vocabulary().hash};
  SendMessage(m);
  lastRequest_ = std::move(m);
  hops_ = 0;
  pending_ = Pending::JoinRandom;
  return true;
}

bool NetworkClient::LeaveTeam() {
  if (!InTeam()) {
    app_.log().Warning(std::string(kPrefix) + "LeaveTeam ignored: not in a team");
    return false;
  }
  if (!offline_) {
    SendMessage(msg::LeaveTeam{});
    ++leaveAcks_;
  }
  ClearTeam();
  onTeamLeft.Invoke();
  return true;
}

void NetworkClient::SetTeamOpen(bool open) {
  if (!InTeam()) return;
  team_->isOpen = open;
  if (!offline_) SendMessage(msg::SetTeamFlags{team_->isOpen, team_->isVisible});
}

void NetworkClient::SetTeamVisible(bool visible) {
  if (!InTeam()) return;
  team_->isVisible = visible;
  if (!offline_) SendMessage(msg::SetTeamFlags{team_->isOpen, team_->isVisible});
}

void NetworkClient::ClearTeam() {
  // The team goes first, so that removing our own spawns sends nothing.
  team_.reset();
  rejoinToken_ = 0;
  rejoining_ = false;
  localSpawns_.clear();
  DestroySpawnsOf(0);
  members_.clear();
  localActor_ = 0;
  masterActor_ = 0;
  awaitingPassOn_.clear();
}

const Member* NetworkClient::FindMember(int32_t actor) const {
  for (auto& m : members_)
    if (m.actorNumber == actor) return &m;
  return nullptr;
}

Member* NetworkClient::FindMemberMutable(int32_t actor) {
  for (auto& m : members_)
    if (m.actorNumber == actor) return &m;
  return nullptr;
}

// ---- following a team to its shard or relay ----

void NetworkClient::FollowRedirect(const msg::Redirect& r) {
  if (pending_ == Pending::None || !lastRequest_ || leaveAcks_ > 0) return;  // nothing asked: stale
  // A few hops cover a team that moved while the client was on its way; more is a loop.
  if (++hops_ > 4) {
    FailPending(ErrorCode::TeamServerUnreachable, "The service sent this client round in circles");
    return;
  }
  if (settings_.carrier != Carrier::Enet) {
    FailPending(ErrorCode::TeamServerUnreachable,
                "The team is on another server, which this carrier cannot reach");
    return;
  }
  if (r.request == TeamRequest::JoinRandom) {
    if (auto* jr = std::get_if<msg::JoinRandomTeam>(&*lastRequest_)) {
      lastRequest_ = msg::JoinTeam{r.team, jr->nickName, jr->properties, jr->vocabulary};
      followingRandom_ = true;
    }
  }
  std::string error;
  auto next = EnetClientTransport::Create(
      {r.host, r.port, settings_.peerTimeoutMs,
       static_cast<uint32_t>(std::clamp(settings_.timeoutSeconds, 0.0, 600.0) * 1000)},
      &error);
  if (!next) {
    FailPending(ErrorCode::TeamServerUnreachable, "Cannot reach the team's server: " + error);
    return;
  }
  app_.log().Info(std::string(kPrefix) + "team \"" + r.team + "\" is on " + r.host + ":" +
                  std::to_string(r.port) + "; moving there");
  teamHost_ = r.host;
  teamPort_ = r.port;
  if (transport_) transport_->Close();
  transport_ = std::move(next);
  inbox_.clear();  // the rest came from the server we left
  following_ = true;
  followDeadline_ = Now() + settings_.timeoutSeconds;
}

void NetworkClient::FailPending(int16_t code, const std::string& message) {
  Pending p = followingRandom_ ? Pending::JoinRandom : pending_;
  pending_ = Pending::None;
  followingRandom_ = false;
  app_.log().Info(std::string(kPrefix) + "team request failed (" + std::to_string(code) + "): " + message);
  if (p == Pending::Create) onCreateTeamFailed.Invoke(code, message);
  if (p == Pending::Join) onJoinTeamFailed.Invoke(code, message);
  if (p == Pending::JoinRandom) onJoinRandomTeamFailed.Invoke(code, message);
}

void NetworkClient::FollowFailed(const std::string& reason) {
  following_ = false;
  inbox_.clear();
  state_ = State::Disconnected;
  leaveAcks_ = 0;
  app_.log().Warning(std::string(kPrefix) + "could not reach the team's server: " + reason);
  FailPending(ErrorCode::TeamServerUnreachable, "The team's server could not be reached: " + reason);
  if (state_ == State::Disconnected && !transport_) onDisconnected.Invoke(reason);
}

// ---- catching up ----

bool NetworkClient::SendSharedState(int32_t actor) {
  if (!IsMasterClient() || offline_ || !transport_) {
    app_.log().Warning(std::string(kPrefix) + "shared state for actor " + std::to_string(actor) +
                       " not sent: only the master client of an online team sends it");
    return false;
  }
  msg::SendSharedState m;
  m.actor = actor;
  Writer w(m.state);
  WriteSharedState(app_, w);
  if (m.state.size() > kMaxSharedStateBytes) {
    app_.log().Error(std::string(kPrefix) + "the shared state (" + std::to_string(m.state.size()) +
                     " bytes) is over the message bound of " + std::to_string(kMaxSharedStateBytes) +
                     "; actor " + std::to_string(actor) + " is not brought up to date");
    return false;
  }
  size_t bytes = m.state.size();
  SendMessage(m);
  app_.log().Info(std::string(kPrefix) + "sent the shared state to actor " + std::to_string(actor) + " (" +
                  std::to_string(bytes) + " bytes)");
  onSharedStateSent.Invoke(actor, bytes);
  return true;
}

// ---- rejoining after a dropped link ----

std::unique_ptr<ClientTransport> NetworkClient::OpenTeamLink(std::string& error) {
  std::unique_ptr<ClientTransport> link;
  if (settings_.carrier == Carrier::Hub) {
    if (settings_.hub) link = settings_.hub->Connect();
  } else if (settings_.carrier == Carrier::Custom) {
    if (settings_.makeTransport) link = settings_.makeTransport();
  } else if (settings_.carrier == Carrier::Enet) {
    link = EnetClientTransport::Create(
        {teamHost_, teamPort_, settings_.peerTimeoutMs,
         static_cast<uint32_t>(std::clamp(settings_.timeoutSeconds, 0.0, 600.0) * 1000)},
        &error);
  }
  if (!link && error.empty()) error = "no transport";
  return link;
}

bool NetworkClient::Reconnect(std::string& error) {
  // Every other try asks the relay this client first reached, when the team lives elsewhere: a team whose
  // relay died is never answered where it lived, but that relay finds out from the team directory
  // whether it is still anywhere.
  bool viaFront = rejoinViaFront_ && settings_.carrier == Carrier::Enet &&
                  (settings_.host != teamHost_ || settings_.port != teamPort_);
  rejoinViaFront_ = !rejoinViaFront_;
  if (viaFront) {
    app_.log().Info(std::string(kPrefix) + "asking the relay at " + settings_.host + ":" +
                    std::to_string(settings_.port) + " for team \"" + team_->name + "\"");
    transport_ = EnetClientTransport::Create(
        {settings_.host, settings_.port, settings_.peerTimeoutMs,
         static_cast<uint32_t>(std::clamp(settings_.timeoutSeconds, 0.0, 600.0) * 1000)},
        &error);
  } else {
    transport_ = OpenTeamLink(error);
  }
  if (!transport_) return false;
  state_ = State::Connecting;
  connectDeadline_ = Now() + std::min(settings_.timeoutSeconds, std::max(1.0, rejoinDeadline_ - Now()));
  return true;
}

bool NetworkClient::Rejoin() {
  if (!AwaitingRejoinAnswer()) return false;
  rejoinAsked_ = false;
  nextRejoinTry_ = Now();
  app_.log().Info(std::string(kPrefix) + "rejoining team \"" + team_->name + "\" as asked");
  return true;
}

void NetworkClient::PollParting() {
  if (!parting_) return;
  parting_->link->Poll(Now(), *parting_);
  bool late = Now() >= parting_->deadline;
  if (!parting_->ended && !late) return;
  if (parting_->sent)
    app_.log().Info(std::string(kPrefix) + "gave up the place kept in team \"" + parting_->place.name + "\"");
  else
    app_.log().Warning(std::string(kPrefix) +
                       "could not reach the relay to give up the place kept in team \"" +
                       parting_->place.name + "\"; it is freed when the relay stops waiting");
  parting_.reset();
}

void NetworkClient::DeclineRejoin() {
  if (!rejoining_) return;
  app_.log().Info(std::string(kPrefix) + "gave up team \"" + team_->name + "\" instead of rejoining it");
  rejoining_ = false;
  CloseTransport();
  // Left alone, the relay would keep the place for its whole window and the others would see this
  // member as having lost its connection until then, not as having left.
  std::string error;
  if (auto link = OpenTeamLink(error)) {
    parting_ = std::make_unique<Parting>();
    parting_->link = std::move(link);
    parting_->place = msg::GiveUpPlace{team_->name, rejoinToken_};
    parting_->deadline = Now() + settings_.timeoutSeconds;
  } else {
    app_.log().Warning(std::string(kPrefix) + "cannot give up the place kept in team \"" + team_->name +
                       "\": " + error);
  }
  ClearTeam();
  onTeamLeft.Invoke();
}

void NetworkClient::RejoinFailed(int16_t code, const std::string& message) {
  app_.log().Warning(std::string(kPrefix) + "rejoin refused (" + std::to_string(code) + "): " + message);
  rejoining_ = false;
  bool connected = state_ == State::Connected;
  if (!connected) CloseTransport();
  onRejoinFailed.Invoke(code, message);
  if (InTeam()) {
    ClearTeam();
    onTeamLeft.Invoke();
  }
  if (!connected) onDisconnected.Invoke(message);
}

void NetworkClient::Rejoined(const msg::TeamEntered& m) {
  rejoining_ = false;
  pending_ = Pending::None;
  int32_t oldMaster = masterActor_;
  team_->isOpen = m.open;
  team_->isVisible = m.visible;
  team_->maxMembers = m.maxMembers;
  localActor_ = m.localActor;
  masterActor_ = m.masterActor;
  rejoinToken_ = m.rejoinToken;
  members_.clear();
  for (auto& s : m.members) members_.push_back({s.actor, s.nickName, s.properties, s.actor == m.localActor});
  app_.log().Info(std::string(kPrefix) + "rejoined team \"" + m.name + "\" as actor " +
                  std::to_string(localActor_));
  // The relay let our spawns go with the link: they come back where they are now, under the same ids.
  std::erase_if(localSpawns_, [&](const SpawnRecord& rec) {
    NetworkView* v = FindView(rec.viewId);
    return !v || !v->spawnRoot_ || !v->spawnObject_.Get();
  });
  for (SpawnRecord& rec : localSpawns_) {
    GameObject* root = FindView(rec.viewId)->spawnObject_.Get();
    rec.position = ToWire(root->transform().position());
    rec.rotation = ToWire(root->transform().rotation().Normalized());
    SendMessage(msg::SpawnViews{rec});
  }
  onTeamRejoined.Invoke(m.name);
  // Back as master (nobody else's link was up) is news too: it stepped down when its link dropped.
  if (masterActor_ != oldMaster || IsMasterClient())
    if (const Member* mem = FindMember(masterActor_)) onMasterClientChanged.Invoke(*mem);
}

// ---- messages from the service ----

void NetworkClient::Process(const RelayMessage& message) {
  // Team-scoped messages that were under way when we left belong to the old team.
  bool teamScoped =
      !std::holds_alternative<msg::Welcome>(message) && !std::holds_alternative<msg::Redirect>(message) &&
      !std::holds_alternative<msg::TeamLeft>(message) && !std::holds_alternative<msg::TeamEntered>(message) &&
      !std::holds_alternative<msg::TeamRequestFailed>(message);
  if (teamScoped && (leaveAcks_ > 0 || !InTeam())) return;

  std::visit(
      [&](auto& m) {
        using T = std::decay_t<decltype(m)>;
        if constexpr (std::is_same_v<T, msg::Welcome>) {
          if (following_) {
            following_ = false;
            if (lastRequest_) SendMessage(*lastRequest_);
            return;
          }
          if (state_ != State::Connecting) return;
          state_ = State::Connected;
          if (rejoining_) {
            app_.log().Info(std::string(kPrefix) + "connected again; rejoining team \"" + team_->name + "\"");
            SendMessage(msg::RejoinTeam{team_->name, rejoinToken_, vocabulary().hash});
            return;
          }
          app_.log().Info(std::string(kPrefix) + "connected");
          onConnected.Invoke();
        } else if constexpr (std::is_same_v<T, msg::TeamEntered>) {
          if (rejoining_ && m.rejoined) {
            Rejoined(m);
            return;
          }
          if (leaveAcks_ > 0 || InTeam()) return;
          rejoinToken_ = m.rejoinToken;
          pending_ = Pending::None;
          followingRandom_ = false;
          team_ = TeamInfo{m.name, m.open, m.visible, m.maxMembers, false};
          localActor_ = m.localActor;
          masterActor_ = m.masterActor;
          nextSpawnIndex_ = 1;
          members_.clear();
          for (auto& s : m.members)
            members_.push_back({s.actor, s.nickName, s.properties, s.actor == m.localActor});
          if (m.created) onTeamCreated.Invoke(m.name);
          if (InTeam()) onTeamJoined.Invoke(m.name);
        } else if constexpr (std::is_same_v<T, msg::TeamRequestFailed>) {
          if (leaveAcks_ > 0) return;
          if (m.request == TeamRequest::Rejoin) {
            if (!rejoining_) return;
            if (m.code != ErrorCode::DirectoryUnavailable) {
              RejoinFailed(m.code, m.message);
              return;
            }
            // Nobody can tell yet whether the team is still anywhere: ask again.
            app_.log().Info(std::string(kPrefix) + "rejoin not answered: " + m.message + "; trying again");
            CloseTransport();
            nextRejoinTry_ = Now() + 1;
            return;
          }
          pending_ = Pending::None;
          if (m.code == ErrorCode::OtherVersion)
            app_.log().Warning(std::string(kPrefix) + "team request refused: " + m.message +
                               " (this build's vocabulary is " + std::to_string(vocabulary().hash) + ")");
          else
            app_.log().Info(std::string(kPrefix) + "team request failed (" + std::to_string(m.code) +
                            "): " + m.message);
          TeamRequest request = followingRandom_ ? TeamRequest::JoinRandom : m.request;
          followingRandom_ = false;
          switch (request) {
            case TeamRequest::Create:
              onCreateTeamFailed.Invoke(m.code, m.message);
              break;
            case TeamRequest::Join:
              onJoinTeamFailed.Invoke(m.code, m.message);
              break;
            case TeamRequest::JoinRandom:
              onJoinRandomTeamFailed.Invoke(m.code, m.message);
              break;
            case TeamRequest::Rejoin:
              break;  // answered above
          }
        } else if constexpr (std::is_same_v<T, msg::Redirect>) {
          if (rejoining_ && m.request == TeamRequest::Rejoin) {
            // The team lives on: its own host is where to get back in.
            app_.log().Info(std::string(kPrefix) + "team \"" + m.team + "\" is on " + m.host + ":" +
                            std::to_string(m.port) + "; rejoining there");
            teamHost_ = m.host;
            teamPort_ = m.port;
            CloseTransport();
            rejoinViaFront_ = false;
            nextRejoinTry_ = Now();
            return;
          }
          FollowRedirect(m);
        } else if constexpr (std::is_same_v<T, msg::TeamLeft>) {
          if (leaveAcks_ > 0) --leaveAcks_;
        } else if constexpr (std::is_same_v<T, msg::MemberEntered>) {
          if (FindMember(m.member.actor)) return;
          Member mem{m.member.actor, m.member.nickName, m.member.properties, false};
          auto pos = std::lower_bound(members_.begin(), members_.end(), mem.actorNumber,
                                      [](const Member& a, int32_t actor) { return a.actorNumber < actor; });
          members_.insert(pos, mem);
          onMemberEntered.Invoke(mem);
        } else if constexpr (std::is_same_v<T, msg::MemberLeft>) {
          auto it = std::find_if(members_.begin(), members_.end(),
                                 [&](auto& x) { return x.actorNumber == m.actor; });
          if (it == members_.end()) return;
          Member gone = *it;
          members_.erase(it);
          if (gone.isAway) {
            app_.log().Info(std::string(kPrefix) + gone.nickName + " left");
          } else {
            onMemberLeaving.Invoke(gone);
            DestroySpawnsOf(m.actor);
          }
          onMemberLeft.Invoke(gone);
        } else if constexpr (std::is_same_v<T, msg::MemberAway>) {
          Member* mem = FindMemberMutable(m.actor);
          if (!mem || mem->isLocal || mem->isAway) return;
          mem->isAway = true;
          Member away = *mem;
          app_.log().Info(std::string(kPrefix) + away.nickName + " lost connection");
          onMemberLeaving.Invoke(away);
          DestroySpawnsOf(m.actor);
          onMemberAway.Invoke(away);
        } else if constexpr (std::is_same_v<T, msg::MemberBack>) {
          Member* mem = FindMemberMutable(m.member.actor);
          bool known = mem != nullptr;
          if (!mem) {
            Member fresh{m.member.actor, {}, {}, false};
            auto pos = std::lower_bound(members_.begin(), members_.end(), fresh.actorNumber,
                                        [](const Member& a, int32_t actor) { return a.actorNumber < actor; });
            mem = &*members_.insert(pos, fresh);
          }
          if (mem->isLocal) return;
          if (known && !mem->isAway) {
            // Back on a new link before the relay saw the old one drop, so nobody heard it was away:
            // what its drop does to its objects happens now, without a word, and it spawns afresh.
            Member dropped = *mem;
            onMemberLeaving.Invoke(dropped);
            DestroySpawnsOf(dropped.actorNumber);
            mem = FindMemberMutable(dropped.actorNumber);
            if (!mem) return;
          }
          mem->isAway = false;
          mem->nickName = m.member.nickName;
          mem->properties = m.member.properties;
          Member back = *mem;
          app_.log().Info(std::string(kPrefix) + back.nickName + " is back");
          onMemberBack.Invoke(back);
          // What the calls it missed changed, before it plays on: the master's calls after this one reach
          // it after the block.
          if (IsMasterClient()) SendSharedState(back.actorNumber);
        } else if constexpr (std::is_same_v<T, msg::MasterClientChanged>) {
          masterActor_ = m.actor;
          if (const Member* mem = FindMember(m.actor)) onMasterClientChanged.Invoke(*mem);
          ResendAwaitingPassOn();
        } else if constexpr (std::is_same_v<T, msg::MemberUpdated>) {
          Member* mem = FindMemberMutable(m.actor);
          if (!mem || mem->isLocal) return;
          if (m.hasNickName) mem->nickName = m.nickName;
          for (auto& [k, v] : m.properties) mem->properties[k] = v;
          if (!m.properties.empty()) onMemberPropertiesChanged.Invoke(*mem, m.properties);
        } else if constexpr (std::is_same_v<T, msg::TeamFlagsChanged>) {
          team_->isOpen = m.open;
          team_->isVisible = m.visible;
        } else if constexpr (std::is_same_v<T, msg::RpcCall>) {
          NetworkView* v = FindView(m.viewId);
          if (!v) {
            app_.log().Info(std::string(kPrefix) + "call \"" + m.name + "\" for unknown view " +
                            std::to_string(m.viewId) + " ignored");
            return;
          }
          auto args = m.args;
          Dispatch(*v, m.name, args, RpcInfo{m.sender, false});
        } else if constexpr (std::is_same_v<T, msg::ViewsSpawned>) {
          SpawnRemote(m.spawn);
        } else if constexpr (std::is_same_v<T, msg::ViewDespawned>) {
          NetworkView* v = FindView(m.viewId);
          if (!v || !v->spawnRoot_) return;
          if (v->ownerActor != m.sender && m.sender != masterActor_) {
            app_.log().Warning(std::string(kPrefix) + "removal of view " + std::to_string(m.viewId) +
                               " from actor " + std::to_string(m.sender) + " dropped: not its owner");
            return;
          }
          if (GameObject* o = v->spawnObject_.Get()) app_.Destroy(*o);
        } else if constexpr (std::is_same_v<T, msg::SharedStateFrom>) {
          // The relay passes on only the master's; the check here covers a block that crossed a change of
          // master, whose sender can no longer vouch for the house.
          if (m.sender != masterActor_ || m.sender == localActor_) {
            app_.log().Warning(std::string(kPrefix) + "shared state from actor " + std::to_string(m.sender) +
                               " dropped: not from the master client");
            return;
          }
          Reader r(m.state);
          bool whole = ReadSharedState(app_, r);
          if (whole) r.End();
          whole = whole && r.ok();
          app_.log().Info(std::string(kPrefix) + "caught up with the master's shared state (" +
                          std::to_string(m.state.size()) + " bytes)" + (whole ? "" : ", not all of it read"));
          onSharedStateRead.Invoke(m.sender, m.state.size(), whole);
        } else if constexpr (std::is_same_v<T, msg::VoiceFrom>) {
          if (m.sender != localActor_ && FindMember(m.sender))
            onVoice.Invoke(m.sender, m.sequence, std::span<const uint8_t>(m.opus));
        } else if constexpr (std::is_same_v<T, msg::PositionSynced>) {
          NetworkView* v = FindView(m.viewId);
          if (!v || v->OwnerActorNumber() != m.sender) return;
          if (auto* t = v->GetComponent<NetworkTransform>())
            t->Receive(m.timeMs, m.position, m.rotation, Now());
        }
      },
      message);
}

// ---- views ----

void NetworkClient::RegisterView(NetworkView& v) {
  if (v.client_ == this) return;
  v.client_ = this;
  views_.emplace_back(&v);
}

void NetworkClient::UnregisterView(NetworkView& v) {
  std::erase_if(views_, [&](auto& r) { return !r || r.Get() == &v; });
  for (auto it = viewCache_.begin(); it != viewCache_.end();)
    it = (!it->second || it->second.Get() == &v) ? viewCache_.erase(it) : std::next(it);
}

void NetworkClient::RegisterTransform(NetworkTransform& t) {
  if (t.client_ == this) return;
  t.client_ = this;
  transforms_.emplace_back(&t);
}

void NetworkClient::UnregisterTransform(NetworkTransform& t) {
  std::erase_if(transforms_, [&](auto& r) { return !r || r.Get() == &t; });
}

NetworkView* NetworkClient::FindView(int32_t viewId) {
  if (viewId == 0) return nullptr;
  // Ids may change after registration (code sets them in Start), so a cached entry is re-checked.
  auto it = viewCache_.find(viewId);
  if (it != viewCache_.end()) {
    NetworkView* v = it->second.Get();
    if (v && v->viewId == viewId && !v->IsDestroyed()) return v;
    viewCache_.erase(it);
  }
  NetworkView* found = nullptr;
  std::erase_if(views_, [](auto& r) { return !r; });
  for (auto& r : views_) {
    NetworkView* v = r.Get();
    if (v->viewId == viewId && !v->IsDestroyed()) {
      found = v;
      break;
    }
  }
  if (found) viewCache_[viewId] = Ref<NetworkView>(found);
  return found;
}

void NetworkClient::ViewDestroyed(NetworkView& v) {
  // The owner's removal of a spawned object reaches everyone and ends its buffered spawn, so that
  // later joiners do not see it.
  if (v.spawnRoot_ && InTeam() && !offline_ && v.ownerActor == localActor_)
    SendMessage(msg::DespawnView{v.viewId});
  UnregisterView(v);
}

bool NetworkClient::Allowed(const NetworkView& view, Sender allowed, int32_t sender) const {
  switch (allowed) {
    case Sender::Any:
      return FindMember(sender) != nullptr;
    case Sender::Owner:
      return sender == view.OwnerActorNumber();
    case Sender::MasterClient:
      return sender == masterActor_;
    case Sender::Leader:
      return sender == 1;
  }
  return false;
}

template <class Where>
std::string NetworkClient::Refusal(const RpcTable::Entry& e, const NetworkView& view,
                                   const std::vector<RpcArg>& args, const RpcInfo& info, const Where& where) {
  std::string why;
  if (!Allowed(view, e.allowed, info.senderActor)) {
    why = "only " + std::string(ToString(e.allowed)) + " may send it";
  } else {
    bool match = args.size() == e.signature.size();
    for (size_t i = 0; match && i < args.size(); ++i) match = TypeOf(args[i]) == e.signature[i];
    if (!match)
      why = "expected " + DescribeSignature(e.signature) + ", got " + DescribeArgs(args);
    else if (std::string range = RpcTable::CheckRanges(e, args); !range.empty())
      why = "argument " + range;
  }
  if (!why.empty())
    app_.log().Warning(std::string(kPrefix) + "call " + where() + " from actor " +
                       std::to_string(info.senderActor) + " dropped: " + why);
  return why;
}

void NetworkClient::TraceDropped(const NetworkView& view, std::string_view name,
                                 const std::vector<RpcArg>& args, const RpcInfo& info, std::string_view why) {
  if (!onRpcTraced.ListenerCount()) return;
  RpcTrace t{false, view.viewId, name, RemoteTarget::All, info.senderActor, &args};
  t.dropped = true;
  t.why = why;
  onRpcTraced.Invoke(t);
}

const RpcTable::Entry* NetworkClient::FindVetted(NetworkView& view, std::string_view name,
                                                 std::string& where) {
  for (auto& c : view.gameObject().components())
    if (auto* receiver = dynamic_cast<RpcReceiver*>(c.get()))
      if (const RpcTable::Entry* e = receiver->Rpcs().Find(name); e && e->vet) {
        where =
            std::string(c->TypeName()) + "." + std::string(name) + " on view " + std::to_string(view.viewId);
        return e;
      }
  return nullptr;
}

void NetworkClient::Dispatch(NetworkView& view, std::string_view name, std::vector<RpcArg>& args,
                             const RpcInfo& info) {
  GameObject& obj = view.gameObject();
  // Another member's vetted call is a request to the master client: only the master's passing it on
  // makes it happen (and is traced as the call received).
  std::string where;
  if (info.senderActor != masterActor_)
    if (const RpcTable::Entry* v = FindVetted(view, name, where)) {
      if (std::string why = Refusal(*v, view, args, info, [&] { return where; }); !why.empty())
        return TraceDropped(view, name, args, info, why);
      if (!IsMasterClient()) {
        const char* why = "the master client vets it and passes it on";
        app_.log().Warning(std::string(kPrefix) + "call " + where + " from actor " +
                           std::to_string(info.senderActor) + " dropped: " + why);
        return TraceDropped(view, name, args, info, why);
      }
      if (std::string why = v->vet(args, info); !why.empty()) {
        app_.log().Warning(std::string(kPrefix) + "call " + where + " from actor " +
                           std::to_string(info.senderActor) + " refused: " + why);
        return TraceDropped(view, name, args, info, "refused: " + why);
      }
      passingOn_ = true;
      SendRpc(view, name, RemoteTarget::All, args);
      passingOn_ = false;
      return;
    }
  if (!awaitingPassOn_.empty() && !info.local && info.senderActor == masterActor_) PassedOn(view, name, args);
  if (dropIncoming && info.senderActor != localActor_ && dropIncoming(name, info.senderActor)) {
    app_.log().Warning(std::string(kPrefix) + "call \"" + std::string(name) + "\" on view " +
                       std::to_string(view.viewId) + " dropped by the fault hook");
    return TraceDropped(view, name, args, info, "lost on the way (the fault hook)");
  }
  // Through handles: a handler may add or remove components. An object has a few receivers, so the
  // handles sit on the stack; a call builds no text unless it is logged.
  constexpr size_t kInline = 8;
  struct Target {
    Ref<Component> component;
    const RpcTable::Entry* entry = nullptr;
  };
  Target inlineTargets[kInline];
  std::vector<Target> moreTargets;
  size_t count = 0;
  bool declared = false;
  std::string refused;  // why the first receiver that declares the call refused it
  // Admitted before any handler runs, so that the call is traced as received only when something here
  // takes it.
  for (auto& c : obj.components())
    if (auto* receiver = dynamic_cast<RpcReceiver*>(c.get())) {
      const RpcTable::Entry* e = receiver->Rpcs().Find(name);
      if (!e) continue;
      declared = true;
      auto where = [&] {
        return std::string(c->TypeName()) + "." + std::string(name) + " on view " +
               std::to_string(view.viewId);
      };
      if (std::string why = Refusal(*e, view, args, info, where); !why.empty()) {
        if (refused.empty()) refused = std::move(why);
        continue;
      }
      Target t{Ref<Component>(c.get()), e};
      if (count < kInline)
        inlineTargets[count] = std::move(t);
      else
        moreTargets.push_back(std::move(t));
      ++count;
    }
  if (!declared) {
    app_.log().Warning(std::string(kPrefix) + "call \"" + std::string(name) + "\" on view " +
                       std::to_string(view.viewId) + " (" + obj.name() +
                       ") dropped: no component there declares it");
    return TraceDropped(view, name, args, info, "no component there declares it");
  }
  if (count == 0) return TraceDropped(view, name, args, info, refused);
  if (onRpcTraced.ListenerCount())
    onRpcTraced.Invoke(RpcTrace{false, view.viewId, name, RemoteTarget::All, info.senderActor, &args});
  for (size_t k = 0; k < count; ++k) {
    Target& t = k < kInline ? inlineTargets[k] : moreTargets[k - kInline];
    Component* c = t.component.Get();
    if (!c) continue;
    // Each receiver gets its own copy when several take the call, since handlers may move from it.
    // A handler that throws ends that handler alone; the other receivers and the frame go on.
    if (count > 1) {
      std::vector<RpcArg> copy = args;
      app_.Guarded(*c, name, [&] { t.entry->invoke(copy, info); });
    } else {
      app_.Guarded(*c, name, [&] { t.entry->invoke(args, info); });
    }
  }
  if (onRpcHandled.ListenerCount()) onRpcHandled.Invoke(name);
}

void NetworkClient::SendRpc(NetworkView& view, std::string_view name, RemoteTarget target,
                            std::vector<RpcArg> args) {
  if (!InTeam()) {
    app_.log().Warning(std::string(kPrefix) + "call \"" + std::string(name) + "\" not sent: not in a team");
    return;
  }
  if (view.viewId == 0) {
    app_.log().Error(std::string(kPrefix) + "call \"" + std::string(name) + "\" not sent: the view on \"" +
                     view.gameObject().name() + "\" has no view id");
    return;
  }
  if (name.empty() || name.size() > kMaxNameBytes || args.size() > kMaxArgs) {
    app_.log().Error(std::string(kPrefix) + "call \"" + std::string(name) + "\" not sent: names are 1 to " +
                     std::to_string(kMaxNameBytes) + " bytes and calls carry at most " +
                     std::to_string(kMaxArgs) + " arguments");
    return;
  }
  std::string where;
  bool toBeVetted = false;
  if (!passingOn_)
    if (const RpcTable::Entry* v = FindVetted(view, name, where)) {
      RpcInfo self{localActor_, true};
      if (!IsMasterClient()) {
        target = RemoteTarget::MasterClient;  // the master vets it and passes it on to everyone
        toBeVetted = true;
      } else if (!Refusal(*v, view, args, self, [&] { return where; }).empty()) {
        return;
      } else if (std::string why = v->vet(args, self); !why.empty()) {
        app_.log().Warning(std::string(kPrefix) + "call " + where + " from actor " +
                           std::to_string(localActor_) + " refused: " + why);
        return;
      }
    }
  bool runHere = target == RemoteTarget::All || (target == RemoteTarget::MasterClient && IsMasterClient());
  bool sendOut = !offline_ && !(target == RemoteTarget::MasterClient && IsMasterClient());
  if (sendOut) {
    scratch_.clear();
    EncodeSendRpc(target, view.viewId, name, args, scratch_);
    if (scratch_.size() > kMaxMessageBytes) {
      app_.log().Error(std::string(kPrefix) + "call \"" + std::string(name) +
                       "\" not sent: " + std::to_string(scratch_.size()) + " bytes is over the " +
                       std::to_string(kMaxMessageBytes) + "-byte limit");
      return;
    }
    // Sent before it runs here: a call the handler sends in turn must not overtake this one.
    if (transport_) transport_->Send(scratch_, true);
    if (toBeVetted) {
      ForgetStalePassOns();
      if (awaitingPassOn_.size() == kMaxAwaitingPassOn) awaitingPassOn_.pop_front();
      awaitingPassOn_.push_back({view.viewId, std::string(name), args, Now()});
    }
  }
  if (onRpcTraced.ListenerCount())
    onRpcTraced.Invoke(RpcTrace{true, view.viewId, name, target, localActor_, &args});
  if (runHere) Dispatch(view, name, args, RpcInfo{localActor_, true});
}

void NetworkClient::ForgetStalePassOns() {
  double oldest = Now() - kPassOnWaitSeconds;
  while (!awaitingPassOn_.empty() && awaitingPassOn_.front().sentAt < oldest) awaitingPassOn_.pop_front();
}

void NetworkClient::PassedOn(const NetworkView& view, std::string_view name,
                             const std::vector<RpcArg>& args) {
  // Another member's identical call passed on first clears this one early: it may then be lost as before
  // this wait existed, but never made to happen twice.
  auto it = std::find_if(awaitingPassOn_.begin(), awaitingPassOn_.end(), [&](const AwaitingPassOn& a) {
    return a.viewId == view.viewId && a.name == name && a.args == args;
  });
  if (it != awaitingPassOn_.end()) awaitingPassOn_.erase(it);
}

void NetworkClient::ResendAwaitingPassOn() {
  ForgetStalePassOns();
  if (awaitingPassOn_.empty()) return;
  std::deque<AwaitingPassOn> calls;
  calls.swap(awaitingPassOn_);
  app_.log().Info(std::string(kPrefix) + std::to_string(calls.size()) +
                  " call(s) the last master client never passed on go to the new one");
  // Through SendRpc again: to a new master elsewhere they wait once more; on this member, now the master,
  // they are vetted here and go to everyone.
  for (AwaitingPassOn& a : calls)
    if (NetworkView* v = FindView(a.viewId)) SendRpc(*v, a.name, RemoteTarget::All, std::move(a.args));
}

// ---- spawns ----

GameObject* NetworkClient::Instantiate(const std::string& templatePath, Vector3 position,
                                       Quaternion rotation) {
  if (!InTeam()) {
    app_.log().Error(std::string(kPrefix) + "network spawn of \"" + templatePath +
                     "\" refused: not in a team");
    return nullptr;
  }
  if (templatePath.empty() || templatePath.size() > kMaxPathBytes) {
    app_.log().Error(std::string(kPrefix) + "network spawn refused: template paths are 1 to " +
                     std::to_string(kMaxPathBytes) + " bytes");
    return nullptr;
  }
  SpawnRecord s;
  s.owner = localActor_;
  s.viewId = localActor_ * kViewIdsPerActor + nextSpawnIndex_;
  s.templatePath = templatePath;
  s.position = ToWire(position);
  s.rotation = ToWire(rotation.Normalized());
  return Spawn(s, true);
}

void NetworkClient::SpawnRemote(const SpawnRecord& s) {
  if (!FindMember(s.owner)) return;
  if (FindView(s.viewId)) return;  // replayed to us twice, or we spawned it
  Spawn(s, false);
}

GameObject* NetworkClient::Spawn(const SpawnRecord& s, bool local) {
  auto tmpl = app_.resources().Load<Template>(s.templatePath);
  if (!tmpl) {
    app_.log().Error(std::string(kPrefix) + "network spawn of \"" + s.templatePath + "\" (view " +
                     std::to_string(s.viewId) + ") failed: no such template");
    return nullptr;
  }
  int count = 0;
  bool refused = false;
  auto prepare = [&](GameObject& root) {
    auto views = root.GetComponentsInChildren<NetworkView>(true);
    count = static_cast<int>(views.size());
    if (local) {
      if (count == 0 || count > kMaxViewsPerSpawn || nextSpawnIndex_ + count - 1 > kMaxSceneViewId) {
        refused = true;
        return;
      }
    } else if (count != s.viewCount) {
      app_.log().Warning(std::string(kPrefix) + "network spawn of \"" + s.templatePath + "\" holds " +
                         std::to_string(count) + " views here and " + std::to_string(s.viewCount) +
                         " on its owner; the content differs between members");
    }
    for (int i = 0; i < count; ++i) {
      NetworkView& v = *views[static_cast<size_t>(i)];
      v.viewId = s.viewId + i;
      v.ownerActor = s.owner;
      v.spawned_ = true;
      v.spawnRoot_ = i == 0;
      if (i == 0) v.spawnObject_.Reset(&root);
      RegisterView(v);
    }
    if (local) {
      nextSpawnIndex_ += count;
      SpawnRecord out = s;
      out.viewCount = static_cast<uint8_t>(count);
      out.owner = localActor_;
      localSpawns_.push_back(out);
      // Sent before the object wakes, so any call its Awake or Start sends arrives after the spawn.
      if (!offline_) SendMessage(msg::SpawnViews{out});
    }
  };
  GameObject* obj = app_.Instantiate(*tmpl, FromWire(s.position), FromWire(s.rotation), nullptr, prepare);
  if (refused && obj) {
    app_.log().Error(std::string(kPrefix) + "network spawn of \"" + s.templatePath +
                     "\" refused: a spawned template " + "needs 1 to " + std::to_string(kMaxViewsPerSpawn) +
                     " NetworkViews (it has " + std::to_string(count) + ")");
    app_.Destroy(*obj);
    return nullptr;
  }
  return obj;
}

void NetworkClient::DestroySpawnsOf(int32_t actor) {
  std::vector<Ref<GameObject>> doomed;
  for (auto& r : views_) {
    NetworkView* v = r.Get();
    if (v && v->spawnRoot_ && (actor == 0 || v->ownerActor == actor)) doomed.push_back(v->spawnObject_);
  }
  for (auto& o : doomed)
    if (GameObject* g = o.Get()) app_.Destroy(*g);
}

}  // namespace sv::net
