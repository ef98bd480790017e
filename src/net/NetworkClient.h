// The networking service as one App sees it: the connection, offline mode, teams, the member list with
// actor numbers, nicknames and properties, the master client, network spawns, remote calls and position
// sync. Reach it with `app.Service<net::NetworkClient>()`.
//
// Carriers (ConnectSettings::carrier): Offline (no network at all: a one-member team at once, the local
// member its master client), Hub (an in-process hub shared by several Apps, for tests), Enet (UDP to
// shadowvorn-relay), Custom (a transport the caller makes).
//
// When things happen:
// - Answers from the service (connected, team created/joined/failed, members entering and leaving, the
//   master moving, property changes, remote calls, spawns, positions) are delivered in the App's
//   network phase, at the start of a frame, in the order they arrived. While a scene switch is pending,
//   delivery stops for the rest of the frame and resumes once the new scene is in place, so messages
//   sent after a level change never reach the old scene.
// - Offline, every team request is answered at once, inside the call.
// - LeaveTeam ends the team locally at once (onTeamLeft is raised inside the call).
// - Remote calls to `All` run on the sender at once, inside the sending call; so do `MasterClient`
//   calls sent by the master client.
// Event arguments are transient: copy what you keep.
//
// Inside, the client is a few pieces behind this one face: the link and its rejoin (Link.h), the team
// and its members (Roster.h), the networked objects and spawns (Spawner.h) and the remote-call router
// with its vetting (RpcRouter.h), and bringing a member up to date with the master's shared state
// (CatchUp.h). Each message from the service has one handler here, On(const msg::X&),
// which drives the pieces and raises the events; whether a message belongs to the team is said by its
// layout (Wire.h), not by the handler.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/App.h"
#include "engine/Event.h"
#include "engine/Math.h"
#include "net/CatchUp.h"
#include "net/Link.h"
#include "net/Roster.h"
#include "net/Rpc.h"
#include "net/RpcRouter.h"
#include "net/Spawner.h"
#include "net/Vocabulary.h"
#include "net/core/Transport.h"
#include "net/core/Wire.h"

namespace sv::net {

class NetworkView;
class NetworkTransform;

class NetworkClient : public AppService {
 public:
  explicit NetworkClient(App& app);
  ~NetworkClient() override;

  // ---- connection ----
  // The application's configured settings, used by Connect().
  ConnectSettings& settings() { return link_.settings(); }
  // Starts connecting; onConnected or onConnectFailed follows. False (with a log line) when connected
  // or connecting already. The Offline carrier switches to offline mode and raises onConnected at once.
  bool Connect();
  bool Connect(const ConnectSettings& settings);
  // Leaves any team (online or offline) and closes the connection; ends offline mode.
  void Disconnect();
  // Offline mode: no network; team requests are answered at once. Switching it on ends any
  // connection; switching it off ends the offline team.
  void SetOfflineMode(bool offline);
  bool IsOffline() const { return link_.offline(); }
  // Connected to the service and welcomed, or in offline mode.
  bool IsConnected() const { return link_.offline() || link_.state() == Link::State::Connected; }
  bool IsConnecting() const { return link_.state() == Link::State::Connecting; }
  // The link dropped while in a team, and the client is getting back in: the team, the members and
  // the local objects stay as they were meanwhile (calls sent in between are lost).
  bool IsRejoining() const { return link_.rejoining(); }
  // With ConnectSettings::askBeforeRejoin: the link dropped in a team and the client waits to be told
  // (IsRejoining() holds meanwhile). Rejoin() starts getting back in, as the client otherwise does by
  // itself; false when no answer is awaited. DeclineRejoin() gives the team up instead (also while trying):
  // the team ends here at once, onTeamLeft raised inside the call, and the connection with it; a short
  // link of its own then frees the kept place on the relay, so that the others see the member leave now
  // rather than when the relay's window runs out (which frees it all the same when that link fails).
  bool AwaitingRejoinAnswer() const { return link_.rejoining() && link_.rejoinAsked(); }
  bool Rejoin();
  void DeclineRejoin();

  // ---- the local member (settable before any connection; shared on joining) ----
  void SetNickName(std::string nickName);
  const std::string& NickName() const { return roster_.nickName; }
  // Adds or replaces the listed properties; the others stay. In a team the change reaches everyone.
  void SetProperties(const Properties& changes);
  const Properties& LocalProperties() const { return roster_.properties; }

  // ---- teams ----
  // Requests return whether they were sent (connected, not in a team, no other request waiting);
  // otherwise a log line says why, and so does refusal() until the next request.
  bool CreateTeam(const std::string& name, const TeamOptions& options = {});
  bool JoinTeam(const std::string& name);
  bool JoinRandomTeam();
  bool LeaveTeam();
  void SetTeamOpen(bool open);
  void SetTeamVisible(bool visible);

  // Why the last team request was refused at once, in words for the player; empty after one sent.
  const std::string& refusal() const { return refusal_; }

  bool InTeam() const { return roster_.InTeam(); }
  const TeamInfo* CurrentTeam() const { return roster_.team() ? &*roster_.team() : nullptr; }
  // In the service's order: by actor number.
  const std::vector<Member>& Members() const { return roster_.members(); }
  const Member* FindMember(int32_t actor) const { return roster_.Find(actor); }
  const Member* LocalMember() const { return FindMember(roster_.localActor()); }
  int32_t LocalActorNumber() const { return InTeam() ? roster_.localActor() : 0; }
  int32_t MasterClientActorNumber() const { return InTeam() ? roster_.masterActor() : 0; }
  const Member* MasterClient() const { return FindMember(roster_.masterActor()); }
  // Not while rejoining: a master whose link dropped steps down at once (the relay hands the role to
  // the lowest member whose link is up), so nothing master-drawn runs here beside the next master.
  bool IsMasterClient() const {
    return InTeam() && !link_.rejoining() && roster_.localActor() == roster_.masterActor();
  }
  // The team's leader is its creator, actor number 1, whoever is master client now.
  bool IsLeader() const { return InTeam() && roster_.localActor() == 1; }

  // ---- events ----
  Event<> onConnected;
  Event<const std::string&> onConnectFailed;  // the reason
  Event<const std::string&> onDisconnected;   // an established connection ended (not by Disconnect)
  Event<const std::string&> onTeamCreated;    // the team's name; onTeamJoined follows
  Event<int16_t, const std::string&> onCreateTeamFailed;
  Event<const std::string&> onTeamJoined;
  Event<int16_t, const std::string&> onJoinTeamFailed;
  Event<int16_t, const std::string&> onJoinRandomTeamFailed;
  Event<> onTeamLeft;
  Event<const Member&> onMemberEntered;
  // A member has left (or dropped off) and its spawned objects are about to go: the last moment to take
  // back what they hold that is not theirs (a tool in a player's hand). onMemberLeft follows, after them.
  // Raised too for every member when this client's own link drops in a team: the others' objects go here
  // then as well, until the rejoin brings them back.
  Event<const Member&> onMemberLeaving;
  Event<const Member&> onMemberLeft;
  // A member's link dropped ("<name> lost connection"): its spawns are gone (onMemberLeaving came first),
  // its slot waits for it. onMemberBack follows if it rejoins in time, onMemberLeft if not. A member
  // back on a new link before the relay saw its old one drop raises onMemberBack alone (onMemberLeaving
  // just before it, for the objects that went with the old link).
  Event<const Member&> onMemberAway;
  Event<const Member&> onMemberBack;
  // This client's own link dropped in a team and it is rejoining (the reason); onTeamRejoined follows,
  // or onRejoinFailed (the code, the message) and then onTeamLeft.
  Event<const std::string&> onConnectionLost;
  Event<const std::string&> onTeamRejoined;  // the team's name
  Event<int16_t, const std::string&> onRejoinFailed;
  // Raised when the master client changes; also when this member steps down because its own link
  // dropped (with the member the relay will name, as far as this member can tell), and when it rejoins
  // as master again (nobody else's link was up).
  Event<const Member&> onMasterClientChanged;
  Event<const Member&, const Properties&> onMemberPropertiesChanged;  // the member, the changed ones

  // ---- catching up (net/SharedState.h) ----
  // The master client sends the scene's full shared state to one other member: to a member back from a
  // dropped link it does so by itself, at its onMemberBack. (No one joins during a mission: the team is
  // closed when the game starts; a later joiner would be brought up to date with the same call.) False,
  // with a log line, when not the master, offline, or the block is over the bound.
  bool SendSharedState(int32_t actor);
  // The block went to `actor` (its size in bytes). Raised now, inside SendSharedState.
  Event<int32_t, size_t> onSharedStateSent;
  // A block from the master client was read into this member's scene as soon as it arrived, in the
  // network phase, before anything after it (the sender, its size, whether every part read). A block
  // from anyone else is dropped with a warning.
  Event<int32_t, size_t, bool> onSharedStateRead;

  // ---- voice ----
  // Sends one encoded voice frame to the rest of the team, unreliably; nothing outside a team or offline.
  void SendVoice(uint16_t sequence, std::span<const uint8_t> opus);
  // A voice frame from another member: its actor, its sequence, the frame (transient). Raised in the
  // network phase.
  Event<int32_t, uint16_t, std::span<const uint8_t>> onVoice;

  // ---- tracing ----
  // One remote call as this device handles it: `sent` once this device has sent it (before it runs here),
  // otherwise when it is handed to the components of its view (a call to All runs here too, so it is
  // traced as sent and then as received). Only a call that passed the sender's right, its argument checks
  // and the master client's vetting is traced as received; one that failed them is traced as `dropped`,
  // with why, and nothing here ran it. Raised now; the record is transient.
  struct RpcTrace {
    bool sent = false;
    int32_t viewId = 0;
    std::string_view name;
    RemoteTarget target = RemoteTarget::All;  // meaningful when sent
    int32_t senderActor = 0;                  // meaningful when received or dropped
    const std::vector<RpcArg>* args = nullptr;
    bool dropped = false;
    std::string_view why;  // meaningful when dropped
  };
  Event<const RpcTrace&> onRpcTraced;
  // Raised once the components of a call traced as received have run it (and whatever it sent in turn):
  // the moment a call's effects are whole on this device.
  Event<std::string_view> onRpcHandled;
  // Fault injection, for the tests that prove a lost call is noticed: a call from another member for which
  // this answers true is dropped on arrival, before it is traced or run. Never set by the game.
  std::function<bool(std::string_view name, int32_t senderActor)> dropIncoming;

  // ---- network spawn ----
  // Creates the template here and on every member of the team (later joiners too), with the same view
  // ids and this member as owner. The template must hold at least one NetworkView. Null (with a log
  // line) when not in a team or the template cannot be built.
  GameObject* Instantiate(const std::string& templatePath, Vector3 position, Quaternion rotation);

  // ---- views and calls (used by NetworkView; game code calls view.RPC) ----
  NetworkView* FindView(int32_t viewId) { return spawner_.Find(viewId); }
  void SendRpc(NetworkView& view, std::string_view name, RemoteTarget target, std::vector<RpcArg> args);

  // ---- diagnostics ----
  uint64_t deliveredMessages() const { return delivered_; }
  // This build's remote calls and content, as it brings them to a team (read once, on first use).
  const Vocabulary& vocabulary();

 private:
  friend class NetworkView;
  friend class NetworkTransform;

  void NetworkPhase();
  void SyncPhase();
  // What a lost link means for the team: following a redirect fails, a rejoin try is over, a drop in a
  // team starts getting back in (the others' objects go here meanwhile), or the connection has ended.
  void HandleLostConnection(const std::string& reason);
  void RejoinFailed(int16_t code, const std::string& message);
  void Rejoined(const msg::TeamEntered& m);
  // A redirect could not be followed: the request fails, and the link it left is gone too.
  void FollowFailed(const std::string& reason);
  void FailPending(int16_t code, const std::string& message);
  bool CanRequest(const char* what);
  void Refuse(const char* what, std::string why);
  bool CheckProperties(const Properties& p, const char* what);
  void EnterOfflineTeam(const std::string& name, const TeamOptions& options);
  void ClearTeam();
  void RegisterView(NetworkView& v) { spawner_.Register(v); }
  void ViewDestroyed(NetworkView& v) { spawner_.Destroyed(v); }
  void RegisterTransform(NetworkTransform& t) { spawner_.Register(t); }
  void UnregisterTransform(NetworkTransform& t) { spawner_.Unregister(t); }
  double Now() const;

  // ---- messages from the service, one handler each ----
  // Team-scoped ones (their layout says so) reach their handler only in the team they were sent for.
  void Process(const RelayMessage& m);
  void On(const msg::Welcome& m);
  void On(const msg::TeamEntered& m);
  void On(const msg::TeamRequestFailed& m);
  void On(const msg::TeamLeft& m);
  void On(const msg::MemberEntered& m);
  void On(const msg::MemberLeft& m);
  void On(const msg::MasterClientChanged& m);
  void On(const msg::MemberUpdated& m);
  void On(const msg::TeamFlagsChanged& m);
  void On(const msg::RpcCall& m);
  void On(const msg::ViewsSpawned& m);
  void On(const msg::ViewDespawned& m);
  void On(const msg::PositionSynced& m);
  void On(const msg::Redirect& m);
  void On(const msg::VoiceFrom& m);
  void On(const msg::MemberAway& m);
  void On(const msg::MemberBack& m);
  void On(const msg::SharedStateFrom& m);

  App& app_;
  // The pieces, in the order they are made: each names only those before it, and this client (which
  // the views answer to, and whose events the router raises).
  Link link_;
  Roster roster_;
  Spawner spawner_;
  RpcRouter router_;
  CatchUp catchUp_;

  std::string refusal_;
  std::optional<Vocabulary> vocabulary_;
  ListenerHandle networkHook_, syncHook_;
  uint64_t delivered_ = 0;
};

}  // namespace sv::net
