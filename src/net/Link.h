// The link to the service, as one client holds it: the transport over the configured carrier, the
// greeting, following a team to the shard or relay that holds it, and getting back in after the link
// drops in a team (trying again until the rejoin window ends, or giving the kept place up on a link of
// its own). What a dropped link or a refused rejoin means for the team is the client's (NetworkClient):
// the link keeps the bookkeeping and answers what is due.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "net/core/Transport.h"
#include "net/core/Types.h"
#include "net/core/Wire.h"

namespace sv {
class App;
}

namespace sv::net {

class Hub;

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

class Link : private TransportSink {
 public:
  enum class State { Disconnected, Connecting, Connected };
  // The team request waiting for its answer.
  enum class Pending { None, Create, Join, JoinRandom };

  explicit Link(App& app);
  ~Link() override;
  Link(const Link&) = delete;
  Link& operator=(const Link&) = delete;

  ConnectSettings& settings() { return settings_; }
  const ConnectSettings& settings() const { return settings_; }
  State state() const { return state_; }
  bool offline() const { return offline_; }
  void SetOffline(bool offline) { offline_ = offline; }
  bool HasTransport() const { return transport_ != nullptr; }

  // ---- opening and closing ----
  // Takes the settings a connection is made with; the team lives where they point until a redirect.
  void Configure(const ConnectSettings& s);
  // Opens a transport over the configured carrier (not Offline) and starts waiting for the welcome; false
  // with `error` when none could be opened.
  bool Open(std::string& error);
  // The service's welcome came on a link being opened.
  void Welcomed() { state_ = State::Connected; }
  // Ends the transport and everything waiting on it: the state, the request, the redirect being followed.
  void Close();

  // ---- sending ----
  void Send(const ClientMessage& m, bool reliable = true);
  void SendEncoded(std::span<const uint8_t> packet, bool reliable);
  // Records a team request just sent, to be asked again where a redirect sends it.
  void Requested(ClientMessage request, Pending pending);

  // ---- each frame ----
  // Delivers what arrived into the inbox; the reason when the link was lost meanwhile (the transport is
  // then still held: LoseTransport() hands it over).
  std::optional<std::string> Poll(double now);
  // Takes the transport off: it is kept until ReleaseRetired(), since it may be in the middle of its own
  // Poll. The link is down then, and the request and leaves it carried are gone; true when the relay
  // ended it on purpose (no team to rejoin). While following a redirect it only takes the transport
  // (false): FollowFailed() ends the rest.
  bool LoseTransport();
  void ReleaseRetired() { retired_.reset(); }
  // Ends the transport and keeps it likewise (a redirect's server that never answered).
  void RetireClosed();
  // Puts queued packets on the wire without waiting for the next Poll.
  void Flush();
  // The messages that arrived, in order, still to be handled.
  std::deque<Bytes>& inbox() { return inbox_; }
  // No answer within the time-out: for a connect, for a redirect being followed.
  bool ConnectTimedOut(double now) const { return state_ == State::Connecting && now >= connectDeadline_; }
  bool FollowTimedOut(double now) const { return following_ && now >= followDeadline_; }

  // ---- team requests ----
  Pending pending() const { return pending_; }
  void ClearPending() { pending_ = Pending::None; }
  // A random join followed to the team reserved for it fails as a random join.
  bool followingRandom() const { return followingRandom_; }
  void ClearFollowingRandom() { followingRandom_ = false; }
  // The request that failed when a redirect could not be followed, and forgets it.
  Pending TakeFailedRequest();
  // LeaveTeam answers still to come: team messages before them are stale.
  int leaveAcks() const { return leaveAcks_; }
  void LeaveSent() { ++leaveAcks_; }
  void LeaveAnswered() {
    if (leaveAcks_ > 0) --leaveAcks_;
  }

  // ---- following a team to its shard or relay ----
  bool following() const { return following_; }
  // Moves the link to where the redirect says: Moving when it is on its way; Failed with why in
  // `failure`, and the request then fails with ErrorCode::TeamServerUnreachable; Ignored for a redirect
  // that nothing waiting asked for (stale).
  enum class Follow { Ignored, Moving, Failed };
  Follow FollowRedirect(const msg::Redirect& r, std::string& failure);
  // The welcome on the team's server: the request goes again there.
  void Arrived();
  // A redirect could not be followed: the link it left is gone too.
  void FollowFailed();

  // ---- rejoining after a dropped link ----
  uint64_t rejoinToken() const { return rejoinToken_; }
  void SetRejoinToken(uint64_t token) { rejoinToken_ = token; }
  bool rejoining() const { return rejoining_; }
  bool rejoinAsked() const { return rejoinAsked_; }
  // The link dropped in a team: try to get back in from now until the rejoin window ends.
  void StartRejoin(double now);
  void StopRejoining() { rejoining_ = false; }
  // Tries again in `seconds` (a failed attempt, a directory that cannot tell yet).
  void RetryRejoinIn(double now, double seconds) { nextRejoinTry_ = now + seconds; }
  // The team lives on at `host:port`: the next try goes there, at once.
  void RejoinAt(const std::string& host, uint16_t port, double now);
  // A rejoin try is due, and whether its window has run out.
  bool RejoinDue(double now) const { return rejoining_ && !transport_ && now >= nextRejoinTry_; }
  bool RejoinExpired(double now) const { return now >= rejoinDeadline_; }
  // Back on a fresh link to the host that held the team (or, every other try, the relay first reached);
  // false with `error` when it cannot even be opened. `team` names it for the log.
  bool Reconnect(const std::string& team, double now, std::string& error);
  // A try whose welcome did not come in time: the next one starts at once.
  void AbandonTry(double now);
  // The player's answer when asked before rejoining.
  void Answered(double now);
  // Gives up the kept place in `team` on a link of its own, which outlives the team and any new
  // connection.
  void GiveUpPlace(const std::string& team, double now);

 private:
  // TransportSink
  void OnConnected() override;
  void OnDisconnected(const std::string& reason) override;
  void OnPacket(std::span<const uint8_t> packet) override;

  // A new link to where the team lives, over the configured carrier; null with `error` when it cannot
  // be opened.
  std::unique_ptr<ClientTransport> OpenTeamLink(std::string& error);
  std::unique_ptr<ClientTransport> OpenEnet(const std::string& host, uint16_t port, std::string& error) const;
  void PollParting(double now);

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
  int leaveAcks_ = 0;
  // Where the team lives (after any redirect) and what gets this member back in after a drop.
  std::string teamHost_;
  uint16_t teamPort_ = 0;
  uint64_t rejoinToken_ = 0;
  bool rejoining_ = false;
  bool rejoinAsked_ = false;     // while rejoining: waiting for the player's answer before trying
  bool rejoinViaFront_ = false;  // the next try asks the relay of settings_ rather than the team's host
  double rejoinDeadline_ = 0;
  double nextRejoinTry_ = 0;
  struct Parting;
  std::unique_ptr<Parting> parting_;
  Bytes scratch_;
};

}  // namespace sv::net
