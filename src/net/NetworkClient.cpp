/*
 * Runs a client's side of the team service, from connecting through team requests to rejoining
 * after a dropped link. Each frame NetworkPhase polls the link, settles lost links and time-outs,
 * then decodes the inbox and lets Process pick the On overload for each message; SyncPhase sends
 * positions and flushes. An online team request is only sent and marked pending, and its answer
 * arrives in a later message. The roster, spawner, router and link each hold part of the team's
 * state, and ClearTeam resets them together. Offline, a team is created within the call itself.
 */
#include "net/NetworkClient.h"

#include <algorithm>
#include <cmath>

#include "engine/Resources.h"
#include "net/NetworkTransform.h"
#include "net/NetworkView.h"

namespace sv::net {

namespace {
constexpr const char* kPrefix = "net: ";
}  // namespace

// ---- lifetime ----

NetworkClient::NetworkClient(App& app)
    : app_(app),
      link_(app),
      spawner_(app, *this, roster_, link_),
      router_(app, *this, roster_, spawner_, link_),
      catchUp_(app, roster_, link_) {
  // Both hooks capture this, so they must not outlive the client; the destructor removes them
  // before it closes the link.
  networkHook_ = app_.AddPhaseHook(FramePhase::Network, [this] { NetworkPhase(); });
  syncHook_ = app_.AddPhaseHook(FramePhase::Sync, [this] { SyncPhase(); });
}

NetworkClient::~NetworkClient() {
  app_.RemovePhaseHook(FramePhase::Network, networkHook_);
  app_.RemovePhaseHook(FramePhase::Sync, syncHook_);
  link_.Close();
}

double NetworkClient::Now() const {
  return app_.time().realtimeSinceStartup;
}

// ---- connection ----

bool NetworkClient::Connect() {
  // Hands over a reference to the link's own settings. Configure assigns them to themselves, and
  // what changes is that the team's host and port point at the configured ones again.
  return Connect(link_.settings());
}

// True over a real carrier means only that a transport is open: onConnected follows from the
// service's welcome, or onConnectFailed from a loss or time-out, both out of NetworkPhase. The
// Offline carrier raises onConnected before this returns.
bool NetworkClient::Connect(const ConnectSettings& s) {
  if (link_.state() != Link::State::Disconnected) {
    app_.log().Warning(std::string(kPrefix) + "Connect ignored: already " +
                       (link_.state() == Link::State::Connected ? "connected" : "connecting") +
                       "; Disconnect first");
    return false;
  }
  link_.Configure(s);
  if (s.carrier == Carrier::Offline) {
    SetOfflineMode(true);
    onConnected.Invoke();
    return true;
  }
  // Goes through SetOfflineMode rather than just flipping the flag, so that a team entered offline
  // is cleared before the link opens.
  if (link_.offline()) SetOfflineMode(false);
  vocabulary();  // read at start-up, before any scene can touch the content
  std::string error;
  if (!link_.Open(error)) {
    app_.log().Error(std::string(kPrefix) + "cannot connect: " + error);
    onConnectFailed.Invoke(error);
    return false;
  }
  return true;
}

// Raises no event itself, neither onTeamLeft nor onDisconnected. The state is read before Close
// resets it, so the log line appears only if a link was up or being opened; between two rejoin
// tries it is not.
void NetworkClient::Disconnect() {
  link_.StopRejoining();
  if (InTeam()) ClearTeam();
  bool was = link_.state() != Link::State::Disconnected;
  link_.Close();
  link_.SetOffline(false);
  if (was) app_.log().Info(std::string(kPrefix) + "disconnected");
}

// Switching either way drops the current team without raising onTeamLeft. Asking for the mode
// already set changes nothing, so a team survives it.
void NetworkClient::SetOfflineMode(bool offline) {
  if (offline == link_.offline()) return;
  if (InTeam()) ClearTeam();
  if (offline) link_.Close();
  link_.SetOffline(offline);
}

// Sorts a loss by what the link was doing, and the order of the tests matters: a redirect being
// followed fails its request, a failed rejoin try is repeated, a drop in a live team starts a
// rejoin, a connect that never got its welcome reports onConnectFailed, and the rest ends the team
// and raises onDisconnected.
void NetworkClient::HandleLostConnection(const std::string& reason) {
  if (link_.following()) {
    link_.LoseTransport();
    FollowFailed(reason);
    return;
  }
  // Read before LoseTransport, which sets the state to Disconnected; afterwards an established
  // link could not be told from one still connecting.
  Link::State was = link_.state();
  bool ended = link_.LoseTransport();
  if (link_.rejoining()) {
    app_.log().Info(std::string(kPrefix) + "rejoin attempt failed: " + reason + "; trying again");
    link_.RetryRejoinIn(Now(), 1);
    return;
  }
  // Rejoining needs a place to return to: an online team, a token from the relay, a link the relay
  // did not end on purpose and a window above 0 seconds. If one of these is missing, the loss
  // falls through to the plain ending below.
  if (was == Link::State::Connected && InTeam() && !roster_.team()->isOffline && link_.rejoinToken() != 0 &&
      !ended && link_.settings().rejoinSeconds > 0) {
    app_.log().Warning(std::string(kPrefix) + "connection lost: " + reason + "; rejoining team \"" +
                       roster_.team()->name + "\"");
    bool wasMaster = IsMasterClient();
    link_.StartRejoin(Now());  // from here IsMasterClient() is false
    // What the others do for this member's drop happens here too: what it held falls where it stands,
    // and the others' objects go (the relay sends them again on the rejoin). Theirs go as a departure's
    // do, each one's leaving raised first: what their hands hold is not theirs (the set-up's tools and
    // loot) and must stay here, put down, for the master's block to hand back to the respawned players.
    for (auto& m : std::vector<Member>(roster_.members())) {
      // The loop walks a copy, as listeners may change the roster. The local member's leaving is
      // raised too, but its spawns are kept, for Rejoined to bring back through Respawn.
      onMemberLeaving.Invoke(m);
      if (!m.isLocal) spawner_.DestroySpawnsOf(m.actorNumber);
    }
    onConnectionLost.Invoke(reason);
    if (wasMaster) {
      // The relay names the lowest member whose link is up; until the rejoin says who it is, that is the
      // best guess here. With nobody else up the role waits with a member, and no one runs the ghost.
      const std::vector<Member>& members = roster_.members();
      // The first match is taken, so it is the lowest member only as long as the roster lists
      // members by ascending actor number.
      auto heir = std::find_if(members.begin(), members.end(),
                               [](const Member& m) { return !m.isLocal && !m.isAway; });
      app_.log().Info(std::string(kPrefix) + "stepping down as master client while the link is down");
      if (heir != members.end()) {
        roster_.SetMaster(heir->actorNumber);
        // A copy: a listener may change the roster while the others still read the member.
        onMasterClientChanged.Invoke(Member(*heir));
      }
    }
    return;
  }
  // No team is involved yet on a first connect, so onConnectFailed is raised alone, without
  // onDisconnected.
  if (was == Link::State::Connecting) {
    app_.log().Warning(std::string(kPrefix) + "connection failed: " + reason);
    onConnectFailed.Invoke(reason);
    return;
  }
  app_.log().Warning(std::string(kPrefix) + "connection lost: " + reason);
  if (InTeam()) ClearTeam();
  onDisconnected.Invoke(reason);
}

// Voice goes unreliably and is dropped without a log line when it cannot be sent: outside a team,
// without a transport, or when the frame is empty or over kMaxVoiceBytes.
void NetworkClient::SendVoice(uint16_t sequence, std::span<const uint8_t> opus) {
  if (!InTeam() || !link_.HasTransport() || opus.empty() || opus.size() > kMaxVoiceBytes) return;
  msg::Voice v;
  v.sequence = sequence;
  v.opus.assign(opus.begin(), opus.end());
  link_.Send(v, false);
}

// ---- frame phases ----

void NetworkClient::NetworkPhase() {
  // The reason is returned after the transport's own Poll has ended, so the handler and its
  // listeners are free to open a new link here.
  if (std::optional<std::string> lost = link_.Poll(Now())) HandleLostConnection(*lost);
  // LoseTransport parked the dropped transport instead of destroying it; with its Poll finished it
  // can be freed.
  link_.ReleaseRetired();
  if (link_.FollowTimedOut(Now())) {
    // Taking the transport off first makes HasTransport() false, which FollowFailed tests before
    // it raises onDisconnected.
    link_.RetireClosed();
    FollowFailed("the team's server did not answer within " +
                 std::to_string(link_.settings().timeoutSeconds) + " s");
    link_.ReleaseRetired();
  }
  if (link_.RejoinDue(Now())) {
    std::string error;
    // Tested before rejoinAsked, so the window also closes on a player who has not answered. With
    // 60 seconds and a drop at 100, the deadline is 160: a try that fails at 159.5 makes the next
    // one due at 160.5, which ends in RejoinFailed instead.
    if (link_.RejoinExpired(Now()))
      RejoinFailed(ErrorCode::TeamServerUnreachable,
                   "The connection to your team could not be restored within " +
                       std::to_string(std::lround(link_.settings().rejoinSeconds)) + " s");
    else if (!link_.rejoinAsked() && !link_.Reconnect(roster_.team()->name, Now(), error)) {
      app_.log().Info(std::string(kPrefix) + "rejoin attempt failed: " + error + "; trying again");
      // Without this pause a transport that cannot be opened would be tried again each frame.
      link_.RetryRejoinIn(Now(), 1);
    }
  }
  // Must come before the general time-out test: AbandonTry sets the state to Disconnected, so the
  // test below is then false and a slow rejoin try is not reported as a failed connect.
  if (link_.ConnectTimedOut(Now()) && link_.rejoining()) link_.AbandonTry(Now());
  if (link_.ConnectTimedOut(Now())) {
    // Closed before the event, so that a listener may call Connect at once; Connect refuses unless
    // the state is Disconnected.
    link_.Close();
    std::string reason =
        "no answer from the service within " + std::to_string(link_.settings().timeoutSeconds) + " s";
    app_.log().Warning(std::string(kPrefix) + "connection failed: " + reason);
    onConnectFailed.Invoke(reason);
  }
  // A handler may disconnect (clearing the inbox) or ask for a scene switch (pausing delivery).
  std::deque<Bytes>& inbox = link_.inbox();
  // Both conditions are tested again for each message, since the one just handled may have changed
  // either. When a scene switch is pending, the remaining messages stay queued in order for a
  // later frame.
  while (!inbox.empty() && !app_.HasPendingScene()) {
    // The packet is moved out and popped before it is handled, because a handler that closes the
    // link clears this deque.
    Bytes packet = std::move(inbox.front());
    inbox.pop_front();
    RelayMessage m;
    std::string error;
    if (!Decode(packet, m, error)) {
      app_.log().Warning(std::string(kPrefix) + "dropped a malformed message from the service: " + error);
      // A malformed packet costs only itself: the link stays up and the next message is tried.
      continue;
    }
    // Counts messages that decoded, including those Process then drops as belonging to an old
    // team.
    ++delivered_;
    Process(m);
  }
  // Runs after the inbox, so positions received this frame are already with the spawner, and it
  // also runs in frames where nothing arrived.
  spawner_.ApplyPositions(Now());
}

void NetworkClient::SyncPhase() {
  if (InTeam() && !link_.offline() && link_.HasTransport()) spawner_.SendPositions(Now());
  // Flushed outside a team as well, so that requests and a LeaveTeam sent during the frame do not
  // wait for the next Poll.
  link_.Flush();
}

// ---- the local member ----

bool NetworkClient::CheckProperties(const Properties& p, const char* what) {
  // Only text values have a bound to check; other types pass on their name alone. The first bad
  // entry refuses the whole set, and an empty text is accepted.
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

// The name is kept even outside a team, where the next create or join request carries it. A
// refused name leaves the old one in place; an empty one is accepted.
void NetworkClient::SetNickName(std::string nickName) {
  if (nickName.size() > kMaxNameBytes || !IsValidUtf8(nickName)) {
    app_.log().Error(std::string(kPrefix) + "SetNickName refused: a nickname is at most " +
                     std::to_string(kMaxNameBytes) + " bytes of UTF-8");
    return;
  }
  roster_.nickName = nickName;
  if (!InTeam()) return;
  // The local entry is changed here because On(MemberUpdated) skips the local member.
  if (Member* m = roster_.FindMutable(roster_.localActor())) m->nickName = roster_.nickName;
  if (!link_.offline()) {
    msg::UpdateMember u;
    u.hasNickName = true;
    u.nickName = roster_.nickName;
    link_.Send(u);
  }
}

// Adds or replaces properties and removes none. It is all or nothing: one bad entry, or a merged
// set over the limit, leaves the old properties untouched.
void NetworkClient::SetProperties(const Properties& changes) {
  if (changes.empty() || !CheckProperties(changes, "SetProperties")) return;
  Properties merged = roster_.properties;
  for (auto& [k, v] : changes) merged[k] = v;
  // The bound applies to the merged set, so replacing the value of an existing name never counts
  // as one more.
  if (merged.size() > kMaxProperties) {
    app_.log().Error(std::string(kPrefix) + "SetProperties refused: a member has at most " +
                     std::to_string(kMaxProperties) + " properties");
    return;
  }
  roster_.properties = std::move(merged);
  if (!InTeam()) return;
  Member* m = roster_.FindMutable(roster_.localActor());
  if (m) m->properties = roster_.properties;
  if (!link_.offline()) {
    msg::UpdateMember u;
    // Only the changes travel; the receivers merge them into what they hold, in On(MemberUpdated).
    u.properties = changes;
    link_.Send(u);
  }
  if (m) onMemberPropertiesChanged.Invoke(*m, changes);
}

// ---- teams ----

bool NetworkClient::CanRequest(const char* what) {
  // Clears the reason of the previous refusal, so refusal_ describes the latest request. The hint
  // goes to the log line only and is not part of refusal_.
  refusal_.clear();
  std::string hint;
  if (!IsConnected()) {
    refusal_ = "not connected to the relay";
    hint = " (Connect or SetOfflineMode(true) first)";
  } else if (InTeam()) {
    refusal_ = "already in team \"" + roster_.team()->name + "\"";
    // One request at a time: the link remembers a single pending kind and a single request to
    // repeat after a redirect.
    hint = " (LeaveTeam first)";
  } else if (link_.pending() != Link::Pending::None) {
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

// Raises the same two events, in the same order, as On(TeamEntered) does for a team the service
// created, but before CreateTeam returns.
void NetworkClient::EnterOfflineTeam(const std::string& name, const TeamOptions& o) {
  roster_.EnterOffline(name, o);
  spawner_.Restart();
  onTeamCreated.Invoke(name);
  onTeamJoined.Invoke(name);
}

// Worked out on first use and then kept for the client's lifetime. Connect asks for it early; the
// team requests send only its hash.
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
  if (link_.offline()) {
    EnterOfflineTeam(name, o);
    return true;
  }
  msg::CreateTeam m;
  m.name = name;
  m.open = o.isOpen;
  m.visible = o.isVisible;
  // Clamped before it is narrowed to a byte: 300 becomes kMaxMembers, where a bare cast would wrap
  // it to 44, and -1 becomes 0.
  m.maxMembers = static_cast<uint8_t>(std::clamp(o.maxMembers, 0, kMaxMembers));
  m.nickName = roster_.nickName;
  m.properties = roster_.properties;
  m.vocabulary = vocabulary().hash;
  link_.Send(m);
  // Comes after the send because it moves the message away. The link keeps it to ask again on
  // another server if a Redirect answers.
  link_.Requested(std::move(m), Link::Pending::Create);
  return true;
}

bool NetworkClient::JoinTeam(const std::string& name) {
  if (!CanRequest("JoinTeam")) return false;
  if (link_.offline()) {
    Refuse("JoinTeam", "offline there are no teams to join");
    return false;
  }
  if (name.size() > kMaxNameBytes || !IsValidUtf8(name)) {
    Refuse("JoinTeam", "not a valid team name");
    return false;
  }
  msg::JoinTeam m{name, roster_.nickName, roster_.properties, vocabulary().hash};
  link_.Send(m);
  link_.Requested(std::move(m), Link::Pending::Join);
  return true;
}

bool NetworkClient::JoinRandomTeam() {
  if (!CanRequest("JoinRandomTeam")) return false;
  if (link_.offline()) {
    Refuse("JoinRandomTeam", "offline there are no teams to join");
    return false;
  }
  msg::JoinRandomTeam m{roster_.nickName, roster_.properties, vocabulary().hash};
  link_.Send(m);
  // If a redirect names the team reserved for this join, the link repeats it as a JoinTeam but
  // still remembers it as random, so a failure reaches onJoinRandomTeamFailed.
  link_.Requested(std::move(m), Link::Pending::JoinRandom);
  return true;
}

// Leaves at once without waiting for the service: the team is gone and onTeamLeft raised before
// this returns.
bool NetworkClient::LeaveTeam() {
  if (!InTeam()) {
    app_.log().Warning(std::string(kPrefix) + "LeaveTeam ignored: not in a team");
    return false;
  }
  if (!link_.offline()) {
    link_.Send(msg::LeaveTeam{});
    // Counts an answer still owed. Until On(TeamLeft) takes it off, Process drops team messages,
    // which may still come from the team just left.
    link_.LeaveSent();
  }
  ClearTeam();
  onTeamLeft.Invoke();
  return true;
}

void NetworkClient::SetTeamOpen(bool open) {
  if (!InTeam()) return;
  TeamInfo& t = roster_.teamInfo();
  t.isOpen = open;
  // The message carries both flags, so the one that did not change is sent with its current value.
  if (!link_.offline()) link_.Send(msg::SetTeamFlags{t.isOpen, t.isVisible});
}

void NetworkClient::SetTeamVisible(bool visible) {
  if (!InTeam()) return;
  TeamInfo& t = roster_.teamInfo();
  t.isVisible = visible;
  if (!link_.offline()) link_.Send(msg::SetTeamFlags{t.isOpen, t.isVisible});
}

// Raises no events; callers raise onTeamLeft or onDisconnected themselves where one is due.
void NetworkClient::ClearTeam() {
  // The team goes first, so that removing our own spawns sends nothing.
  roster_.EndTeam();
  // With a zero token HandleLostConnection does not try to get back into the team.
  link_.SetRejoinToken(0);
  link_.StopRejoining();
  spawner_.Clear();
  roster_.Clear();
  router_.Clear();
}

void NetworkClient::FailPending(int16_t code, const std::string& message) {
  // Takes and clears the pending request before the events, so a listener may make a new request
  // at once. When nothing was pending, no failure event is raised.
  Link::Pending p = link_.TakeFailedRequest();
  app_.log().Info(std::string(kPrefix) + "team request failed (" + std::to_string(code) + "): " + message);
  if (p == Link::Pending::Create) onCreateTeamFailed.Invoke(code, message);
  if (p == Link::Pending::Join) onJoinTeamFailed.Invoke(code, message);
  if (p == Link::Pending::JoinRandom) onJoinRandomTeamFailed.Invoke(code, message);
}

// Ends a redirect whose server could not be reached. The old server's link was closed when the
// move began, so both the request and the connection are lost.
void NetworkClient::FollowFailed(const std::string& reason) {
  link_.FollowFailed();
  app_.log().Warning(std::string(kPrefix) + "could not reach the team's server: " + reason);
  FailPending(ErrorCode::TeamServerUnreachable, "The team's server could not be reached: " + reason);
  // Tested again after the failure event, since its listener may already have called Connect;
  // onDisconnected would then be wrong for the new link.
  if (link_.state() == Link::State::Disconnected && !link_.HasTransport()) onDisconnected.Invoke(reason);
}

// ---- catching up ----

bool NetworkClient::SendSharedState(int32_t actor) {
  if (!IsMasterClient() || link_.offline() || !link_.HasTransport()) {
    app_.log().Warning(std::string(kPrefix) + "shared state for actor " + std::to_string(actor) +
                       " not sent: only the master client of an online team sends it");
    return false;
  }
  std::optional<size_t> bytes = catchUp_.Send(actor);
  // The block was over the size bound; CatchUp has already logged it, and no event is raised.
  if (!bytes) return false;
  onSharedStateSent.Invoke(actor, *bytes);
  return true;
}

// ---- rejoining after a dropped link ----

bool NetworkClient::Rejoin() {
  if (!AwaitingRejoinAnswer()) return false;
  // Only makes a try due; NetworkPhase opens the link on its next pass. The deadline set at the
  // drop is not extended.
  link_.Answered(Now());
  app_.log().Info(std::string(kPrefix) + "rejoining team \"" + roster_.team()->name + "\" as asked");
  return true;
}

// Works during the whole rejoin, while tries are running as well as while the player is being
// asked.
void NetworkClient::DeclineRejoin() {
  if (!link_.rejoining()) return;
  app_.log().Info(std::string(kPrefix) + "gave up team \"" + roster_.team()->name +
                  "\" instead of rejoining it");
  // Must come before ClearTeam, which ends the team whose name is needed here and zeroes the token
  // that the relay gets with the request.
  link_.GiveUpPlace(roster_.team()->name, Now());
  ClearTeam();
  onTeamLeft.Invoke();
}

void NetworkClient::RejoinFailed(int16_t code, const std::string& message) {
  app_.log().Warning(std::string(kPrefix) + "rejoin refused (" + std::to_string(code) + "): " + message);
  link_.StopRejoining();
  // True when the relay itself refused over a welcomed link: that link stays up for another team
  // request. When the window ran out there is none, so the link is closed and onDisconnected
  // follows at the end.
  bool connected = link_.state() == Link::State::Connected;
  if (!connected) link_.Close();
  onRejoinFailed.Invoke(code, message);
  // The team is still in place while onRejoinFailed runs. It is tested afterwards because a
  // listener may have left or disconnected already.
  if (InTeam()) {
    ClearTeam();
    onTeamLeft.Invoke();
  }
  if (!connected) onDisconnected.Invoke(message);
}

void NetworkClient::Rejoined(const msg::TeamEntered& m) {
  link_.StopRejoining();
  link_.ClearPending();
  // Read before Enter replaces the roster's content, so that a change of master during the absence
  // can be noticed below.
  int32_t oldMaster = roster_.masterActor();
  roster_.Enter(m, false);
  link_.SetRejoinToken(m.rejoinToken);
  app_.log().Info(std::string(kPrefix) + "rejoined team \"" + m.name + "\" as actor " +
                  std::to_string(roster_.localActor()));
  // The relay let our spawns go with the link: they come back where they are now, under the same ids.
  spawner_.Respawn();
  onTeamRejoined.Invoke(m.name);
  // Back as master (nobody else's link was up) is news too: it stepped down when its link dropped.
  if (roster_.masterActor() != oldMaster || IsMasterClient())
    if (const Member* mem = FindMember(roster_.masterActor())) onMasterClientChanged.Invoke(*mem);
}

// ---- network spawn, views and calls ----

GameObject* NetworkClient::Instantiate(const std::string& templatePath, Vector3 position,
                                       Quaternion rotation) {
  return spawner_.Instantiate(templatePath, position, rotation);
}

void NetworkClient::SendRpc(NetworkView& view, std::string_view name, RemoteTarget target,
                            std::vector<RpcArg> args) {
  router_.Send(view, name, target, std::move(args));
}

// ---- messages from the service ----

void NetworkClient::Process(const RelayMessage& message) {
  // The scope belongs to the message type, so the test is compiled in only for team messages; the
  // return leaves the lambda and just drops the message. Other types reach On in any state and do
  // their own checks.
  std::visit(
      [&](auto& m) {
        // Team-scoped messages that were under way when we left belong to the old team.
        if constexpr (Layout<std::decay_t<decltype(m)>>::kScope == wire::Scope::Team)
          if (link_.leaveAcks() > 0 || !InTeam()) return;
        On(m);
      },
      message);
}

// A welcome means one of three things: the server a redirect led to is ready, and the pending
// request goes again; a rejoin try got through, and the token is presented; or a first connect is
// complete. Only the last raises onConnected.
void NetworkClient::On(const msg::Welcome&) {
  if (link_.following()) {
    link_.Arrived();
    return;
  }
  if (link_.state() != Link::State::Connecting) return;
  link_.Welcomed();
  if (link_.rejoining()) {
    app_.log().Info(std::string(kPrefix) + "connected again; rejoining team \"" + roster_.team()->name +
                    "\"");
    link_.Send(msg::RejoinTeam{roster_.team()->name, link_.rejoinToken(), vocabulary().hash});
    return;
  }
  app_.log().Info(std::string(kPrefix) + "connected");
  onConnected.Invoke();
}

void NetworkClient::On(const msg::TeamEntered& m) {
  if (link_.rejoining() && m.rejoined) {
    Rejoined(m);
    return;
  }
  // Ignores an entry while a LeaveTeam is unanswered or a team is already held, which would
  // otherwise be overwritten.
  if (link_.leaveAcks() > 0 || InTeam()) return;
  link_.SetRejoinToken(m.rejoinToken);
  link_.ClearPending();
  link_.ClearFollowingRandom();
  roster_.Enter(m, false);
  spawner_.Restart();
  if (m.created) onTeamCreated.Invoke(m.name);
  // Tested because a listener of onTeamCreated may have left the team again.
  if (InTeam()) onTeamJoined.Invoke(m.name);
}

void NetworkClient::On(const msg::TeamRequestFailed& m) {
  if (link_.leaveAcks() > 0) return;
  if (m.request == TeamRequest::Rejoin) {
    if (!link_.rejoining()) return;
    // Only a directory that cannot answer is worth another try; any other code is final and ends
    // the rejoin.
    if (m.code != ErrorCode::DirectoryUnavailable) {
      RejoinFailed(m.code, m.message);
      return;
    }
    // Nobody can tell yet whether the team is still anywhere: ask again.
    app_.log().Info(std::string(kPrefix) + "rejoin not answered: " + m.message + "; trying again");
    // RejoinDue needs the transport gone, so the link is closed to let the next try start a second
    // later. Close keeps the token and the rejoining flag.
    link_.Close();
    link_.RetryRejoinIn(Now(), 1);
    return;
  }
  // Cleared before the events, so that a listener can make its next request straight from the
  // failure.
  link_.ClearPending();
  if (m.code == ErrorCode::OtherVersion)
    app_.log().Warning(std::string(kPrefix) + "team request refused: " + m.message +
                       " (this build's vocabulary is " + std::to_string(vocabulary().hash) + ")");
  else
    app_.log().Info(std::string(kPrefix) + "team request failed (" + std::to_string(m.code) +
                    "): " + m.message);
  // A random join that followed a redirect was asked again as a plain join, so the answer says
  // Join; the game asked for a random team and hears of that failure instead.
  TeamRequest request = link_.followingRandom() ? TeamRequest::JoinRandom : m.request;
  link_.ClearFollowingRandom();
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
}

void NetworkClient::On(const msg::Redirect& m) {
  if (link_.rejoining() && m.request == TeamRequest::Rejoin) {
    // The team lives on: its own host is where to get back in.
    app_.log().Info(std::string(kPrefix) + "team \"" + m.team + "\" is on " + m.host + ":" +
                    std::to_string(m.port) + "; rejoining there");
    // Closes this link, which also empties the inbox and so ends the loop in NetworkPhase; the new
    // link is opened on its next pass. The rejoin window keeps running.
    link_.RejoinAt(m.host, m.port, Now());
    return;
  }
  std::string failure;
  // FollowRedirect fails before it touches the current transport, so only the request is lost and
  // the client stays connected. Moving goes on in On(Welcome), and Ignored needs nothing.
  if (link_.FollowRedirect(m, failure) == Link::Follow::Failed)
    FailPending(ErrorCode::TeamServerUnreachable, failure);
}

void NetworkClient::On(const msg::TeamLeft&) {
  link_.LeaveAnswered();
}

void NetworkClient::On(const msg::MemberEntered& m) {
  // An actor already known is left as it is, so a repeated message raises no second event.
  if (FindMember(m.member.actor)) return;
  Member mem{m.member.actor, m.member.nickName, m.member.properties, false};
  roster_.Insert(mem);
  onMemberEntered.Invoke(mem);
}

// The member is out of the roster before any listener hears of it. One that was away had its
// leaving raised and its spawns destroyed in On(MemberAway), so only onMemberLeft remains;
// otherwise the leaving comes first, while its objects still exist.
void NetworkClient::On(const msg::MemberLeft& m) {
  Member gone;
  if (!roster_.Remove(m.actor, gone)) return;
  if (gone.isAway) {
    app_.log().Info(std::string(kPrefix) + gone.nickName + " left");
  } else {
    onMemberLeaving.Invoke(gone);
    spawner_.DestroySpawnsOf(m.actor);
  }
  onMemberLeft.Invoke(gone);
}

// The member stays in the roster, marked as away, while its objects go. A repeated message does
// nothing.
void NetworkClient::On(const msg::MemberAway& m) {
  Member* mem = roster_.FindMutable(m.actor);
  if (!mem || mem->isLocal || mem->isAway) return;
  mem->isAway = true;
  // Listeners get a copy, as they may change the roster that mem points into.
  Member away = *mem;
  app_.log().Info(std::string(kPrefix) + away.nickName + " lost connection");
  onMemberLeaving.Invoke(away);
  spawner_.DestroySpawnsOf(m.actor);
  onMemberAway.Invoke(away);
}

void NetworkClient::On(const msg::MemberBack& m) {
  // Must be read before the Insert, after which the actor is in the roster either way.
  bool known = FindMember(m.member.actor) != nullptr;
  Member* mem = &roster_.Insert(Member{m.member.actor, {}, {}, false});
  if (mem->isLocal) return;
  if (known && !mem->isAway) {
    // Back on a new link before the relay saw the old one drop, so nobody heard it was away: what its
    // drop does to its objects happens now, without a word, and it spawns afresh.
    Member dropped = *mem;
    onMemberLeaving.Invoke(dropped);
    spawner_.DestroySpawnsOf(dropped.actorNumber);
    // The listeners may have changed the roster, so the old pointer is not used again; a member
    // removed meanwhile ends the handling.
    mem = roster_.FindMutable(dropped.actorNumber);
    if (!mem) return;
  }
  mem->isAway = false;
  mem->nickName = m.member.nickName;
  mem->properties = m.member.properties;
  Member back = *mem;
  app_.log().Info(std::string(kPrefix) + back.nickName + " is back");
  onMemberBack.Invoke(back);
  // What the calls it missed changed, before it plays on: the master's calls after this one reach it
  // after the block.
  if (IsMasterClient()) SendSharedState(back.actorNumber);
}

// The resend comes last, once the roster names the new master. An actor missing from the roster is
// still recorded as master, but raises no event.
void NetworkClient::On(const msg::MasterClientChanged& m) {
  roster_.SetMaster(m.actor);
  if (const Member* mem = FindMember(m.actor)) onMasterClientChanged.Invoke(*mem);
  router_.ResendAwaitingPassOn();
}

void NetworkClient::On(const msg::MemberUpdated& m) {
  Member* mem = roster_.FindMutable(m.actor);
  // The local member's own changes were applied when SetNickName or SetProperties made them, so
  // they are not applied a second time.
  if (!mem || mem->isLocal) return;
  if (m.hasNickName) mem->nickName = m.nickName;
  for (auto& [k, v] : m.properties) mem->properties[k] = v;
  // Listeners get the changed properties, not the full set; a new nickname alone raises no event.
  if (!m.properties.empty()) onMemberPropertiesChanged.Invoke(*mem, m.properties);
}

void NetworkClient::On(const msg::TeamFlagsChanged& m) {
  TeamInfo& t = roster_.teamInfo();
  t.isOpen = m.open;
  t.isVisible = m.visible;
}

void NetworkClient::On(const msg::RpcCall& m) {
  router_.On(m);
}

void NetworkClient::On(const msg::ViewsSpawned& m) {
  spawner_.SpawnRemote(m.spawn);
}

void NetworkClient::On(const msg::ViewDespawned& m) {
  spawner_.On(m);
}

void NetworkClient::On(const msg::PositionSynced& m) {
  // Stamped with the same clock that ApplyPositions is given each frame.
  spawner_.On(m, Now());
}

void NetworkClient::On(const msg::SharedStateFrom& m) {
  // A dropped block raises nothing; one read only in part still raises the event, with false as
  // its last argument.
  if (std::optional<bool> whole = catchUp_.Read(m))
    onSharedStateRead.Invoke(m.sender, m.state.size(), *whole);
}

// Drops the client's own voice and that of actors not in the roster. The span points into the
// message, so a listener that needs the sound later must copy it.
void NetworkClient::On(const msg::VoiceFrom& m) {
  if (m.sender != roster_.localActor() && FindMember(m.sender))
    onVoice.Invoke(m.sender, m.sequence, std::span<const uint8_t>(m.opus));
}

}  // namespace sv::net
