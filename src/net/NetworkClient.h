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
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/App.h"
#include "engine/Event.h"
#include "engine/Math.h"
#include "net/Rpc.h"
#include "net/Vocabulary.h"
#include "net/core/Transport.h"
#include "net/core/Wire.h"

namespace sv::net {

class Hub;
class NetworkView;
class NetworkTransform;

enum class Carrier : uint8_t { Offline, Hub, Enet, Custom };

struct ConnectSettings {
  Carrier carrier = Carrier::Enet;
  std::string host = "127.0.0.1";
  uint16_t port = kDefaultPort;
  Hub* hub = nullptr;             // for Carrier::Hub; not owned, must outlive the connection
  double timeoutSeconds = 10;     // real seconds to wait for the service's welcome
  uint32_t peerTimeoutMs = 5000;  // silence after which an established link counts as lost (ENet)
  // After a link drops unexpectedly in a team (not after LeaveTeam or Disconnect), connect again and
  // rejoin in place, trying for this many real seconds (the relay keeps the slot for its own window).
  // 0: a drop ends the team here, as any lost connection does.
  double rejoinSeconds = 60;
  // Ask first: after such a drop the client waits for Rejoin() or DeclineRejoin() (the desktop game asks
  // its player) instead of trying at once. The rejoin's time runs from the drop all the same.
  bool askBeforeRejoin = false;
  // Carrier::Custom: the caller makes the transport (fault-injecting doubles, fuzzing).
  std::function<std::unique_ptr<ClientTransport>()> makeTransport;
};

struct TeamOptions {
  bool isOpen = true;            // others may join
  bool isVisible = true;         // random joins may pick it
  int maxMembers = kMaxMembers;  // 1..4; 0 means 4
};

struct TeamInfo {
  std::string name;
  bool isOpen = true;
  bool isVisible = true;
  int maxMembers = kMaxMembers;
  bool isOffline = false;
};

struct Member {
  int32_t actorNumber = 0;  // 1 for the team's creator (its leader), rising with each join
  std::string nickName;
  Properties properties;
  bool isLocal = false;
  bool isAway = false;  // its link dropped; it may rejoin in place

  bool Has(std::string_view key) const { return properties.find(key) != properties.end(); }
  // Typed reads; the fallback when the property is missing or of another type.
  bool GetBool(std::string_view key, bool fallback = false) const;
  int32_t GetInt(std::string_view key, int32_t fallback = 0) const;
  float GetFloat(std::string_view key, float fallback = 0) const;
  std::string GetText(std::string_view key, std::string fallback = {}) const;
};

class NetworkClient : public AppService, private TransportSink {
 public:
  explicit NetworkClient(App& app);
  ~NetworkClient() override;

  // ---- connection ----
  // The application's configured settings, used by Connect().
  ConnectSettings& settings() { return settings_; }
  // Starts connecting; onConnected or onConnectFailed follows. False (with a log line) when connected
  // or connecting already. The Offline carrier switches to offline mode and raises onConnected at once.
  bool Connect();
  bool Connect(const ConnectSettings& settings);
  // Leaves any team (online or offline) and closes the connection; ends offline mode.
  void Disconnect();
  // Offline mode: no network; team requests are answered at once. Switching it on ends any
  // connection; switching it off ends the offline team.
  void SetOfflineMode(bool offline);
  bool IsOffline() const { return offline_; }
  // Connected to the service and welcomed, or in offline mode.
  bool IsConnected() const { return offline_ || state_ == State::Connected; }
  bool IsConnecting() const { return state_ == State::Connecting; }
  // The link dropped while in a team, and the client is getting back in: the team, the members and
  // the local objects stay as they were meanwhile (calls sent in between are lost).
  bool IsRejoining() const { return rejoining_; }
  // With ConnectSettings::askBeforeRejoin: the link dropped in a team and the client waits to be told
  // (IsRejoining() holds meanwhile). Rejoin() starts getting back in, as the client otherwise does by
  // itself; false when no answer is awaited. DeclineRejoin() gives the team up instead (also while trying):
  // the team ends here at once, onTeamLeft raised inside the call, and the connection with it; a short
  // link of its own then frees the kept place on the relay, so that the others see the member leave now
  // rather than when the relay's window runs out (which frees it all the same when that link fails).
  bool AwaitingRejoinAnswer() const { return rejoining_ && rejoinAsked_; }
  bool Rejoin();
  void DeclineRejoin();

  // ---- the local member (settable before any connection; shared on joining) ----
  void SetNickName(std::string nickName);
  const std::string& NickName() const { return nickName_; }
  // Adds or replaces the listed properties; the others stay. In a team the change reaches everyone.
  void SetProperties(const Properties& changes);
  const Properties& LocalProperties() const { return properties_; }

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

  bool InTeam() const { return team_.has_value(); }
  const TeamInfo* CurrentTeam() const { return team_ ? &*team_ : nullptr; }
  // In the service's order: by actor number.
  const std::vector<Member>& Members() const { return members_; }
  const Member* FindMember(int32_t actor) const;
  const Member* LocalMember() const { return FindMember(localActor_); }
  int32_t LocalActorNumber() const { return InTeam() ? localActor_ : 0; }
  int32_t MasterClientActorNumber() const { return InTeam() ? masterActor_ : 0; }
  const Member* MasterClient() const { return FindMember(masterActor_); }
  // Not while rejoining: a master whose link dropped steps down at once (the relay hands the role to
  // the lowest member whose link is up), so nothing master-drawn runs here beside the next master.
  bool IsMasterClient() const { return InTeam() && !rejoining_ && localActor_ == masterActor_; }
  // The team's leader is its creator, actor number 1, whoever is master client now.
  bool IsLeader() const { return InTeam() && localActor_ == 1; }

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
  NetworkView* FindView(int32_t viewId);
  void SendRpc(NetworkView& view, std::string_view name, RemoteTarget target, std::vector<RpcArg> args);

  // ---- diagnostics ----
  uint64_t deliveredMessages() const { return delivered_; }
  // This build's remote calls and content, as it brings them to a team (read once, on first use).
  const Vocabulary& vocabulary();

 private:
  friend class NetworkView;
  friend class NetworkTransform;
  enum class State { Disconnected, Connecting, Connected };
  enum class Pending { None, Create, Join, JoinRandom };

  // TransportSink
  void OnConnected() override;
  void OnDisconnected(const std::string& reason) override;
  void OnPacket(std::span<const uint8_t> packet) override;

  void HandleLostConnection(const std::string& reason);
  // Back on a fresh link to the host that held the team; false when it cannot even be opened.
  bool Reconnect(std::string& error);
  // A new link to where the team lives, over the configured carrier; null with `error` when it cannot
  // be opened.
  std::unique_ptr<ClientTransport> OpenTeamLink(std::string& error);
  void RejoinFailed(int16_t code, const std::string& message);
  void Rejoined(const msg::TeamEntered& m);
  // The local spawns, as sent: a rejoin sends the live ones again where they are now.
  std::vector<SpawnRecord> localSpawns_;
  void FollowRedirect(const msg::Redirect& r);
  // A redirect could not be followed: the request fails, and the link it left is gone too.
  void FollowFailed(const std::string& reason);
  void FailPending(int16_t code, const std::string& message);
  void NetworkPhase();
  void SyncPhase();
  void Process(const RelayMessage& m);
  void Dispatch(NetworkView& view, std::string_view name, std::vector<RpcArg>& args, const RpcInfo& info);
  bool Allowed(const NetworkView& view, Sender allowed, int32_t sender) const;
  // The sender's right, the argument types and the bounds; empty when the call is admitted, otherwise
  // why not, after a log line saying which failed. `where()` names the call for that line; it is made
  // only when a line is written, so an admitted call builds no text.
  template <class Where>
  std::string Refusal(const RpcTable::Entry& e, const NetworkView& view, const std::vector<RpcArg>& args,
                      const RpcInfo& info, const Where& where);
  void TraceDropped(const NetworkView& view, std::string_view name, const std::vector<RpcArg>& args,
                    const RpcInfo& info, std::string_view why);
  // The first declaration of `name` on the view's components that the master client vets, or null;
  // `where` names it for log lines.
  const RpcTable::Entry* FindVetted(NetworkView& view, std::string_view name, std::string& where);
  // Whether the master client is passing on a call it has vetted (it is not vetted again).
  bool passingOn_ = false;
  void SendMessage(const ClientMessage& m, bool reliable = true);
  bool CanRequest(const char* what);
  void Refuse(const char* what, std::string why);
  std::string refusal_;
  void EnterOfflineTeam(const std::string& name, const TeamOptions& options);
  void ClearTeam();
  void SpawnRemote(const SpawnRecord& s);
  GameObject* Spawn(const SpawnRecord& s, bool local);
  void DestroySpawnsOf(int32_t actor);  // 0: every spawn
  void CloseTransport();
  void RegisterView(NetworkView& v);
  void UnregisterView(NetworkView& v);
  void RegisterTransform(NetworkTransform& t);
  void UnregisterTransform(NetworkTransform& t);
  void ViewDestroyed(NetworkView& v);
  Member* FindMemberMutable(int32_t actor);
  bool CheckProperties(const Properties& p, const char* what);
  double Now() const;

  App& app_;
  ConnectSettings settings_;
  State state_ = State::Disconnected;
  bool offline_ = false;
  std::unique_ptr<ClientTransport> transport_;
  std::unique_ptr<ClientTransport> retired_;  // lost during its own Poll; freed once that returns
  std::optional<std::string> lostReason_;
  double connectDeadline_ = 0;
  std::deque<Bytes> inbox_;
  Pending pending_ = Pending::None;
  // The last team request, asked again where a redirect sends it. While following, the client stays
  // "connected": the game sees one service, whichever shard or relay holds its team.
  std::optional<ClientMessage> lastRequest_;
  bool following_ = false;
  bool followingRandom_ = false;  // a random join, asked again as a join of the team reserved for it
  int hops_ = 0;
  double followDeadline_ = 0;
  int leaveAcks_ = 0;  // TeamLeft answers still to come: team messages before them are stale
  // Where the team lives (after any redirect) and what gets this member back in after a drop.
  std::string teamHost_;
  uint16_t teamPort_ = 0;
  uint64_t rejoinToken_ = 0;
  bool rejoining_ = false;
  bool rejoinAsked_ = false;     // while rejoining: waiting for Rejoin() before trying
  bool rejoinViaFront_ = false;  // the next try asks the relay of settings_ rather than the team's host
  double rejoinDeadline_ = 0;
  double nextRejoinTry_ = 0;
  // The link that gives a declined team's kept place up; it outlives the team, and any new connection.
  struct Parting;
  std::unique_ptr<Parting> parting_;
  void PollParting();

  std::string nickName_;
  Properties properties_;
  std::optional<Vocabulary> vocabulary_;
  std::optional<TeamInfo> team_;
  std::vector<Member> members_;
  int32_t localActor_ = 0;
  int32_t masterActor_ = 0;
  int32_t nextSpawnIndex_ = 1;

  // This member's vetted calls, sent to the master client to vet and pass on, until its passing one on
  // comes back. A master that drops out with calls in flight never passes them on; the relay tells of
  // the new master after everything the old one passed on, so what is still here then goes again to the
  // new one, and a press made in that moment is not lost. A call the master refused never comes back,
  // so one older than kPassOnWaitSeconds (the longest a dead master goes unnoticed, and more) is let go.
  struct AwaitingPassOn {
    int32_t viewId = 0;
    std::string name;
    std::vector<RpcArg> args;
    double sentAt = 0;
  };
  static constexpr double kPassOnWaitSeconds = 15;
  static constexpr size_t kMaxAwaitingPassOn = 64;
  std::deque<AwaitingPassOn> awaitingPassOn_;
  void ForgetStalePassOns();
  void PassedOn(const NetworkView& view, std::string_view name, const std::vector<RpcArg>& args);
  void ResendAwaitingPassOn();

  // Handles, not pointers: a view on an object that never became active gets no OnDestroy.
  std::vector<Ref<NetworkView>> views_;
  std::unordered_map<int32_t, Ref<NetworkView>> viewCache_;
  std::vector<Ref<NetworkTransform>> transforms_;
  ListenerHandle networkHook_, syncHook_;
  uint64_t delivered_ = 0;
  Bytes scratch_;
};

}  // namespace sv::net
