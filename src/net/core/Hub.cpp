/*
 * An in-memory network: one relay and its client links in a single process, with delay, jitter,
 * loss and cut links simulated. Client packets reach the relay at once inside Send; what the relay
 * sends back is queued on the receiver's link with a due time and handed over by that link's Poll.
 * Polling also moves the shared clock forward and runs the relay's timed work, so no time passes
 * while nobody polls. Nothing is locked, so the hub and its transports belong on one thread.
 */
#include "net/core/Hub.h"

#include <algorithm>
#include <deque>
#include <random>
#include <unordered_map>

namespace sv::net {

namespace {

struct Delivery {
  double at = 0;
  Bytes bytes;
};

// One link, shared by the core's map and its transport. Closing removes it from the map, after
// which only the transport keeps it alive. A cut link is silent but the relay still counts it as
// present; a pending disconnect is already known to the relay, but not yet to the client.
struct Endpoint {
  PeerId id = 0;
  bool clockSet = false;
  double offset = 0;  // hub time = local time + offset
  double time = 0;    // this endpoint's hub time at its last poll
  bool connectPending = true;
  double connectAt = 0;
  bool connected = false;
  bool cut = false;
  double cutAt = 0;
  bool closed = false;             // no more events of any kind
  bool disconnectPending = false;  // the relay ended the link
  double disconnectAt = 0;
  std::string disconnectReason;
  bool endedByRelay = false;
  std::deque<Delivery> reliable;  // `at` never decreases along the queue
  std::vector<Delivery> unreliable;
};

}  // namespace

struct Hub::Core : RelayLink {
  // The relay gets a reference to this object before the members below it exist, and outlives them
  // on destruction, so it must not call back from its constructor or destructor.
  HubSettings settings;
  Relay relay;
  std::mt19937_64 rng;
  std::unordered_map<PeerId, std::shared_ptr<Endpoint>> endpoints;
  PeerId nextId = 1;
  double now = 0;
  std::vector<std::string> log;
  std::function<void(std::string_view)> sink;
  std::vector<PeerId> relayDisconnects;  // asked for by the relay during one of its calls
  bool alive = true;

  explicit Core(HubSettings s) : settings(s), relay(*this, s.relay), rng(s.seed) {}

  // Drawn from the seeded generator, so the same seed and the same sequence of sends give the same
  // losses and jitter.
  double Uniform() { return std::uniform_real_distribution<double>(0, 1)(rng); }

  void Send(std::span<const PeerId> peers, std::span<const uint8_t> packet, bool reliable) override {
    for (PeerId id : peers) {
      auto it = endpoints.find(id);
      if (it == endpoints.end()) continue;
      Endpoint& e = *it->second;
      if (e.cut || e.closed || e.disconnectPending) continue;
      double at = now + settings.delay + (settings.jitter > 0 ? Uniform() * settings.jitter : 0);
      bool lost = settings.loss > 0 && Uniform() < settings.loss;
      if (reliable) {
        if (lost) at += settings.resendDelay;
        // Keeps the queue in order when an earlier packet was delayed. With delay 0.05,
        // resendDelay 0.2 and no jitter, a packet lost at 1.00 is due at 1.25; one sent at 1.01
        // would be due at 1.06 but waits until 1.25 too.
        if (!e.reliable.empty()) at = std::max(at, e.reliable.back().at);
        e.reliable.push_back({at, Bytes(packet.begin(), packet.end())});
      } else if (!lost) {
        e.unreliable.push_back({at, Bytes(packet.begin(), packet.end())});
      }
    }
  }

  // Only queued, because the relay may ask in the middle of one of its own calls or while Tick
  // walks the endpoints. The next Tick carries it out.
  void Disconnect(PeerId peer) override { relayDisconnects.push_back(peer); }

  void Log(std::string_view line) override {
    log.emplace_back(line);
    if (sink) sink(line);
  }

  // Work that waits for the clock: links the relay closed, cut links timing out.
  void Tick() {
    // Taken out first: OnDisconnect below may queue further requests, which then wait for the next
    // Tick.
    auto pending = std::move(relayDisconnects);
    relayDisconnects.clear();
    for (PeerId id : pending) {
      auto it = endpoints.find(id);
      if (it == endpoints.end()) continue;
      Endpoint& e = *it->second;
      if (e.closed || e.disconnectPending) continue;
      e.disconnectPending = true;
      e.disconnectAt = now + settings.delay;
      e.disconnectReason = "the relay closed the connection";
      e.endedByRelay = true;
      relay.OnDisconnect(id);
    }
    for (auto& [id, ep] : endpoints) {
      Endpoint& e = *ep;
      if (e.cut && !e.disconnectPending && !e.closed && now >= e.cutAt + settings.cutTimeout) {
        e.disconnectPending = true;
        // Counted from the cut, not from this call: cut at 10 with a cutTimeout of 5 gives 15,
        // even when the first Tick after that runs at 17.
        e.disconnectAt = e.cutAt + settings.cutTimeout;
        e.disconnectReason = "the connection timed out";
        if (e.connected) relay.OnDisconnect(id);
      }
    }
    relay.Tick(now);
  }

  void Close(PeerId id) {
    auto it = endpoints.find(id);
    if (it == endpoints.end()) return;
    Endpoint& e = *it->second;
    // A pending disconnect means the relay has already been told, so it must not hear of this peer
    // twice.
    bool wasConnected = e.connected && !e.disconnectPending;
    e.closed = true;
    // May destroy the endpoint, so `e` is not used past here. Erasing before OnDisconnect also
    // keeps the relay's resulting sends from reaching the leaver.
    endpoints.erase(it);
    if (wasConnected) relay.OnDisconnect(id, true);  // a polite close
  }
};

namespace {

class HubTransport : public ClientTransport {
 public:
  HubTransport(std::shared_ptr<Hub::Core> core, std::shared_ptr<Endpoint> e)
      : core_(core), e_(std::move(e)) {}
  ~HubTransport() override { Close(); }

  bool EndedByRelay() const override { return e_->endedByRelay; }

  void Send(std::span<const uint8_t> packet, bool reliable) override {
    (void)reliable;  // the hub's relay sees both kinds alike; only delivery differs
    auto core = core_.lock();
    if (!core || !e_->connected || e_->cut || e_->closed || e_->disconnectPending) return;
    core->relay.OnReceive(e_->id, packet, core->now);
  }

  void Poll(double localNow, TransportSink& sink) override {
    auto core = core_.lock();
    Endpoint& e = *e_;
    if (e.closed) return;
    if (!core || !core->alive) {
      e.closed = true;
      if (e.connected) sink.OnDisconnected("the hub is gone");
      return;
    }
    if (!e.clockSet) {
      e.clockSet = true;
      // Ties the caller's clock to the hub's at the first poll. If the hub is at 12 and the caller
      // at 100, the offset is -88, and local 101 later means hub time 13.
      e.offset = core->now - localNow;
      e.connectAt = core->now + core->settings.delay;
    }
    e.time = localNow + e.offset;
    // Endpoints may poll with clocks that lag each other; the shared time never goes back.
    core->now = std::max(core->now, e.time);
    core->Tick();
    if (e.connectPending && e.time >= e.connectAt && !e.cut) {
      e.connectPending = false;
      e.connected = true;
      core->relay.OnConnect(e.id, core->now);
      sink.OnConnected();
      if (e.closed) return;
    }
    // Reliable first, then unreliable; the two have no order between them, as on a real link.
    while (!e.closed && !e.reliable.empty() && e.reliable.front().at <= e.time) {
      // Moved out and popped before the callback, which may close the link or cause new packets to
      // be queued.
      Bytes b = std::move(e.reliable.front().bytes);
      e.reliable.pop_front();
      sink.OnPacket(b);
    }
    if (!e.closed && !e.unreliable.empty()) {
      std::vector<Delivery> due;
      // Packets not yet due stay in front in their sending order; the due ones are moved to a
      // separate list, so that sends made from the callbacks can't invalidate this loop. Jitter
      // can make them arrive in another order than they were sent.
      auto split = std::stable_partition(e.unreliable.begin(), e.unreliable.end(),
                                         [&](const Delivery& d) { return d.at > e.time; });
      due.assign(std::make_move_iterator(split), std::make_move_iterator(e.unreliable.end()));
      e.unreliable.erase(split, e.unreliable.end());
      std::stable_sort(due.begin(), due.end(), [](auto& a, auto& b) { return a.at < b.at; });
      for (auto& d : due) {
        if (e.closed) break;
        sink.OnPacket(d.bytes);
      }
    }
    if (!e.closed && e.disconnectPending && e.time >= e.disconnectAt) {
      std::string reason = e.disconnectReason;
      // Closed before the sink hears of it, so a callback that calls Close again finds nothing
      // left to do.
      core->Close(e.id);
      sink.OnDisconnected(reason);
    }
  }

  void Close() override {
    if (e_->closed) return;
    if (auto core = core_.lock()) {
      core->Close(e_->id);
    } else {
      e_->closed = true;
    }
  }

 private:
  // Weak, so a transport can outlive its hub without keeping the relay alive.
  std::weak_ptr<Hub::Core> core_;
  std::shared_ptr<Endpoint> e_;
};

}  // namespace

Hub::Hub(HubSettings settings) : core_(std::make_shared<Core>(settings)) {}
Hub::~Hub() {
  core_->alive = false;
  // Peers still linked leave their teams now, while the relay exists.
  std::vector<PeerId> ids;
  // Ids are copied first because Close erases from the map.
  for (auto& [id, e] : core_->endpoints) ids.push_back(id);
  for (PeerId id : ids) core_->Close(id);
}

std::unique_ptr<ClientTransport> Hub::Connect() {
  auto e = std::make_shared<Endpoint>();
  e->id = core_->nextId++;
  core_->endpoints[e->id] = e;
  return std::make_unique<HubTransport>(core_, e);
}

HubSettings& Hub::settings() {
  return core_->settings;
}

// Drops what is in flight and silences both directions for good. Neither side is told until
// cutTimeout has passed; false when the peer is unknown or already cut.
bool Hub::CutOff(PeerId peer) {
  auto it = core_->endpoints.find(peer);
  if (it == core_->endpoints.end() || it->second->cut || it->second->closed) return false;
  it->second->cut = true;
  it->second->cutAt = core_->now;
  it->second->reliable.clear();
  it->second->unreliable.clear();
  return true;
}

bool Hub::CutOff(std::string_view team, int32_t actor) {
  PeerId p = core_->relay.PeerOf(team, actor);
  // Ids start at 1, so 0 can stand for no such member.
  return p != 0 && CutOff(p);
}

Relay& Hub::relay() {
  return core_->relay;
}
double Hub::now() const {
  return core_->now;
}
const std::vector<std::string>& Hub::relayLog() const {
  return core_->log;
}
void Hub::SetLogSink(std::function<void(std::string_view)> sink) {
  core_->sink = std::move(sink);
}

}  // namespace sv::net
