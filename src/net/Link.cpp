#include "net/Link.h"

#include <algorithm>

#include "engine/App.h"
#include "net/core/Enet.h"
#include "net/core/Hub.h"

namespace sv::net {

namespace {
constexpr const char* kPrefix = "net: ";
}  // namespace

// Greets the relay on a link of its own, gives the place up with its token and waits for the relay to
// end the link (it answers nothing else), or for its deadline.
struct Link::Parting : TransportSink {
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

Link::Link(App& app) : app_(app) {}

Link::~Link() {
  Close();
}

// ---- opening and closing ----

std::unique_ptr<ClientTransport> Link::OpenEnet(const std::string& host, uint16_t port,
                                                std::string& error) const {
  return EnetClientTransport::Create(
      {host, port, settings_.peerTimeoutMs,
       static_cast<uint32_t>(std::clamp(settings_.timeoutSeconds, 0.0, 600.0) * 1000)},
      &error);
}

void Link::Configure(const ConnectSettings& s) {
  settings_ = s;
  teamHost_ = s.host;
  teamPort_ = s.port;
  rejoining_ = false;
}

bool Link::Open(std::string& error) {
  const ConnectSettings& s = settings_;
  if (s.carrier == Carrier::Hub) {
    if (!s.hub)
      error = "the Hub carrier needs ConnectSettings::hub";
    else
      transport_ = s.hub->Connect();
  } else if (s.carrier == Carrier::Custom) {
    if (s.makeTransport) transport_ = s.makeTransport();
    if (!transport_) error = "the Custom carrier made no transport";
  } else {
    transport_ = OpenEnet(s.host, s.port, error);
  }
  if (!transport_) return false;
  state_ = State::Connecting;
  connectDeadline_ = app_.time().realtimeSinceStartup + s.timeoutSeconds;
  return true;
}

void Link::Close() {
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

// ---- sending ----

void Link::Send(const ClientMessage& m, bool reliable) {
  if (!transport_) return;
  scratch_.clear();
  Encode(m, scratch_);
  transport_->Send(scratch_, reliable);
}

void Link::SendEncoded(std::span<const uint8_t> packet, bool reliable) {
  if (transport_) transport_->Send(packet, reliable);
}

void Link::Requested(ClientMessage request, Pending pending) {
  lastRequest_ = std::move(request);
  hops_ = 0;
  pending_ = pending;
}

// ---- each frame ----

void Link::OnConnected() {
  Send(msg::Hello{});
}

void Link::OnDisconnected(const std::string& reason) {
  // Handled after the transport's Poll returns: the handlers may connect again or destroy things.
  lostReason_ = reason;
}

void Link::OnPacket(std::span<const uint8_t> packet) {
  inbox_.emplace_back(packet.begin(), packet.end());
}

std::optional<std::string> Link::Poll(double now) {
  PollParting(now);
  if (!transport_) return std::nullopt;
  transport_->Poll(now, *this);
  std::optional<std::string> lost = std::move(lostReason_);
  lostReason_.reset();
  return lost;
}

bool Link::LoseTransport() {
  retired_ = std::move(transport_);
  if (following_) return false;
  inbox_.clear();
  state_ = State::Disconnected;
  pending_ = Pending::None;
  leaveAcks_ = 0;
  return retired_ && retired_->EndedByRelay();
}

void Link::RetireClosed() {
  if (transport_) transport_->Close();
  retired_ = std::move(transport_);
}

void Link::Flush() {
  if (transport_) transport_->Flush();
}

Link::Pending Link::TakeFailedRequest() {
  Pending p = followingRandom_ ? Pending::JoinRandom : pending_;
  pending_ = Pending::None;
  followingRandom_ = false;
  return p;
}

// ---- following a team to its shard or relay ----

Link::Follow Link::FollowRedirect(const msg::Redirect& r, std::string& failure) {
  if (pending_ == Pending::None || !lastRequest_ || leaveAcks_ > 0) return Follow::Ignored;
  // A few hops cover a team that moved while the client was on its way; more is a loop.
  if (++hops_ > 4) {
    failure = "The service sent this client round in circles";
    return Follow::Failed;
  }
  if (settings_.carrier != Carrier::Enet) {
    failure = "The team is on another server, which this carrier cannot reach";
    return Follow::Failed;
  }
  if (r.request == TeamRequest::JoinRandom) {
    if (auto* jr = std::get_if<msg::JoinRandomTeam>(&*lastRequest_)) {
      lastRequest_ = msg::JoinTeam{r.team, jr->nickName, jr->properties, jr->vocabulary};
      followingRandom_ = true;
    }
  }
  std::string error;
  auto next = OpenEnet(r.host, r.port, error);
  if (!next) {
    failure = "Cannot reach the team's server: " + error;
    return Follow::Failed;
  }
  app_.log().Info(std::string(kPrefix) + "team \"" + r.team + "\" is on " + r.host + ":" +
                  std::to_string(r.port) + "; moving there");
  teamHost_ = r.host;
  teamPort_ = r.port;
  if (transport_) transport_->Close();
  transport_ = std::move(next);
  inbox_.clear();  // the rest came from the server we left
  following_ = true;
  followDeadline_ = app_.time().realtimeSinceStartup + settings_.timeoutSeconds;
  return Follow::Moving;
}

void Link::Arrived() {
  following_ = false;
  if (lastRequest_) Send(*lastRequest_);
}

void Link::FollowFailed() {
  following_ = false;
  inbox_.clear();
  state_ = State::Disconnected;
  leaveAcks_ = 0;
}

// ---- rejoining after a dropped link ----

void Link::StartRejoin(double now) {
  rejoining_ = true;
  rejoinAsked_ = settings_.askBeforeRejoin;
  rejoinViaFront_ = false;
  rejoinDeadline_ = now + settings_.rejoinSeconds;
  nextRejoinTry_ = now;
}

void Link::RejoinAt(const std::string& host, uint16_t port, double now) {
  teamHost_ = host;
  teamPort_ = port;
  Close();
  rejoinViaFront_ = false;
  nextRejoinTry_ = now;
}

std::unique_ptr<ClientTransport> Link::OpenTeamLink(std::string& error) {
  std::unique_ptr<ClientTransport> link;
  if (settings_.carrier == Carrier::Hub) {
    if (settings_.hub) link = settings_.hub->Connect();
  } else if (settings_.carrier == Carrier::Custom) {
    if (settings_.makeTransport) link = settings_.makeTransport();
  } else if (settings_.carrier == Carrier::Enet) {
    link = OpenEnet(teamHost_, teamPort_, error);
  }
  if (!link && error.empty()) error = "no transport";
  return link;
}

bool Link::Reconnect(const std::string& team, double now, std::string& error) {
  // Every other try asks the relay this client first reached, when the team lives elsewhere: a team whose
  // relay died is never answered where it lived, but that relay finds out from the team directory
  // whether it is still anywhere.
  bool viaFront = rejoinViaFront_ && settings_.carrier == Carrier::Enet &&
                  (settings_.host != teamHost_ || settings_.port != teamPort_);
  rejoinViaFront_ = !rejoinViaFront_;
  if (viaFront) {
    app_.log().Info(std::string(kPrefix) + "asking the relay at " + settings_.host + ":" +
                    std::to_string(settings_.port) + " for team \"" + team + "\"");
    transport_ = OpenEnet(settings_.host, settings_.port, error);
  } else {
    transport_ = OpenTeamLink(error);
  }
  if (!transport_) return false;
  state_ = State::Connecting;
  connectDeadline_ = now + std::min(settings_.timeoutSeconds, std::max(1.0, rejoinDeadline_ - now));
  return true;
}

void Link::AbandonTry(double now) {
  if (transport_) transport_->Close();
  transport_.reset();
  state_ = State::Disconnected;
  nextRejoinTry_ = now;
}

void Link::Answered(double now) {
  rejoinAsked_ = false;
  nextRejoinTry_ = now;
}

void Link::GiveUpPlace(const std::string& team, double now) {
  rejoining_ = false;
  Close();
  // Left alone, the relay would keep the place for its whole window and the others would see this
  // member as having lost its connection until then, not as having left.
  std::string error;
  if (auto link = OpenTeamLink(error)) {
    parting_ = std::make_unique<Parting>();
    parting_->link = std::move(link);
    parting_->place = msg::GiveUpPlace{team, rejoinToken_};
    parting_->deadline = now + settings_.timeoutSeconds;
  } else {
    app_.log().Warning(std::string(kPrefix) + "cannot give up the place kept in team \"" + team +
                       "\": " + error);
  }
}

void Link::PollParting(double now) {
  if (!parting_) return;
  parting_->link->Poll(now, *parting_);
  bool late = now >= parting_->deadline;
  if (!parting_->ended && !late) return;
  if (parting_->sent)
    app_.log().Info(std::string(kPrefix) + "gave up the place kept in team \"" + parting_->place.name + "\"");
  else
    app_.log().Warning(std::string(kPrefix) +
                       "could not reach the relay to give up the place kept in team \"" +
                       parting_->place.name + "\"; it is freed when the relay stops waiting");
  parting_.reset();
}

}  // namespace sv::net
