#include "net/core/RelayService.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>

#include "net/core/EnetHost.h"

namespace sv::net {

int DefaultShardCount() {
  cpu_set_t set;
  CPU_ZERO(&set);
  int n = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
  return std::clamp(n, 1, kDefaultShardCap);
}

// Decides, for one host, where a team request goes. The front holds no teams: it reserves a new team's
// name for the least loaded shard and sends every client on. A shard (or a relay without shards) holds
// the teams it creates and sends clients elsewhere only for teams held elsewhere.
struct RelayService::Router : TeamRouter {
  RelayService* service = nullptr;
  TeamDirectory::Session* directory = nullptr;
  TeamLocation self;
  bool holdsTeams = true;
  std::atomic<int>* teams = nullptr;  // this host's count, read by the front to place new teams

  Route Place(TeamRequest request, std::string_view name, uint64_t vocabulary) override {
    Route r;
    TeamLocation at;
    switch (request) {
      case TeamRequest::Create: {
        if (holdsTeams) {
          at = self;
        } else if (auto shard = service->PlaceNewTeam()) {
          at = *shard;
        } else {
          return Failed(ErrorCode::RelayFull, "This relay has no room for another team");
        }
        DirectoryStatus st = directory->Reserve(name, at);
        if (st == DirectoryStatus::Taken) {
          if (!holdsTeams) service->Unplace(at);
          // Someone is on the way to make it: this client asks the same place, which answers both in
          // order, so that "exists" is only ever said once the team can be joined.
          TeamLocation making;
          if (directory->FindReserved(name, making) == DirectoryStatus::Ok && !(making == self))
            return Sent(making, std::string(name));
          return Failed(ErrorCode::TeamExists, "A team named \"" + std::string(name) + "\" exists");
        }
        if (!holdsTeams && st == DirectoryStatus::Reserved) service->Unplace(at);  // not a new team
        if (at == self) {
          // Counted by the front already when it sent the client here.
          if (teams && st == DirectoryStatus::Ok) teams->fetch_add(1, std::memory_order_relaxed);
          return r;
        }
        return Sent(at, std::string(name));
      }
      case TeamRequest::Join: {
        DirectoryStatus st = directory->Find(name, at);
        if (st == DirectoryStatus::Unavailable)
          return Failed(ErrorCode::DirectoryUnavailable, "The team directory cannot be reached, and team \"" +
                                                             std::string(name) +
                                                             "\" is not on this relay; try again shortly");
        if (st != DirectoryStatus::Ok)
          return Failed(ErrorCode::TeamNotFound, "No team named \"" + std::string(name) + "\" exists");
        return at == self ? r : Sent(at, std::string(name));
      }
      case TeamRequest::JoinRandom: {
        std::string team;
        if (directory->ClaimRandom(team, at, vocabulary) != DirectoryStatus::Ok)
          return Failed(ErrorCode::NoOpenTeam, "No open, visible team with room was found");
        if (at == self) {
          r.team = team;
          return r;
        }
        return Sent(at, team);
      }
      case TeamRequest::Rejoin: {
        // Asked for a team this host does not hold. A place that names this very host is a directory entry
        // its last holder left behind (this relay was restarted under it).
        DirectoryStatus st = directory->Find(name, at);
        if (st == DirectoryStatus::Unavailable)
          return Failed(ErrorCode::DirectoryUnavailable,
                        "The team directory cannot be reached; try again shortly");
        if (st != DirectoryStatus::Ok || at == self)
          return Failed(ErrorCode::TeamNotFound, "No team named \"" + std::string(name) + "\" exists");
        return Sent(at, std::string(name));
      }
    }
    return r;
  }
  void Changed(const RelayTeamState& t) override { directory->Update(self, t); }
  void Ended(std::string_view name) override {
    if (teams) teams->fetch_sub(1, std::memory_order_relaxed);
    directory->Remove(name);
  }

  static Route Failed(int16_t code, std::string message) {
    Route r;
    r.kind = Route::Fail;
    r.code = code;
    r.message = std::move(message);
    return r;
  }
  static Route Sent(const TeamLocation& at, std::string team) {
    Route r;
    r.kind = Route::Elsewhere;
    r.host = at.host;
    r.port = at.port;
    r.team = std::move(team);
    return r;
  }
};

struct RelayService::Shard {
  int index = 0;
  size_t slots = 0;
  EnetRelayServer server;
  std::unique_ptr<TeamDirectory::Session> session;
  Router router;
  std::atomic<int> teams{0};
  std::atomic<bool> alive{true};
  // Counts published by the shard's thread after each service call, for Stats().
  std::atomic<uint64_t> peers{0}, received{0}, deliveries{0}, dropped{0};
  std::thread thread;
};

RelayService::RelayService() = default;
RelayService::~RelayService() {
  Stop();
}

bool RelayService::Start(const RelayServiceOptions& options, std::string* error) {
  if (running_) {
    if (error) *error = "the relay is running already";
    return false;
  }
  options_ = options;
  options_.shards = std::clamp(options.shards, 0, kMaxShards);
  publicHost_ = options.publicHost.empty() ? options.server.address : options.publicHost;
  if (options_.shards > 0 && publicHost_ == "0.0.0.0") {
    if (error)
      *error =
          "listening on every address, the relay needs --public-host to tell clients where its shards are";
    return false;
  }
  // The bound on unfinished packets holds for the process: each host gets its share.
  EnetServerOptions perHost = options.server;
  perHost.guard.waitingBytesTotal =
      std::max(options.server.guard.waitingBytesTotal / static_cast<size_t>(options_.shards + 1),
               4 * kMaxMessageBytes);
  if (!front_.Start(perHost, error)) return false;
  TeamLocation frontAt{publicHost_, front_.port()};
  DirectoryOptions d = options.directory;
  if (d.relayId.empty()) d.relayId = frontAt.ToString();
  if (!d.log) d.log = options.server.log;
  directory_ = TeamDirectory::Create(d, error);
  if (!directory_) {
    front_.Stop();
    return false;
  }
  // A lone relay keeping its own directory needs no router: the Relay's own team map is the directory.
  if (options_.shards > 0 || directory_->shared()) {
    frontSession_ = directory_->Open();
    frontRouter_ = std::make_unique<Router>();
    frontRouter_->service = this;
    frontRouter_->directory = frontSession_.get();
    frontRouter_->self = frontAt;
    frontRouter_->holdsTeams = options_.shards == 0;
    front_.SetRouter(frontRouter_.get());
  }
  // Slots sized to need: ENet walks every slot of a host several times per service call.
  size_t members = std::max<size_t>(options.server.maxPeers, 1);
  for (int i = 0; i < options_.shards; ++i) {
    auto s = std::make_unique<Shard>();
    s->index = i;
    s->slots = std::min<size_t>(
        (members + static_cast<size_t>(options_.shards) - 1) / static_cast<size_t>(options_.shards) + 16,
        ENET_PROTOCOL_MAXIMUM_PEER_ID);
    EnetServerOptions so = perHost;
    so.maxPeers = s->slots;
    if (options.firstShardPort != 0)
      so.port = static_cast<uint16_t>(options.firstShardPort + i);
    else
      so.port = front_.port() == 0 || options.server.port == 0
                    ? 0
                    : static_cast<uint16_t>(options.server.port + 1 + i);
    if (!s->server.Start(so, error)) {
      if (error) *error = "shard " + std::to_string(i) + ": " + *error;
      Stop();
      front_.Stop();
      return false;
    }
    s->session = directory_->Open();
    s->router.service = this;
    s->router.directory = s->session.get();
    s->router.self = {publicHost_, s->server.port()};
    s->router.holdsTeams = true;
    s->router.teams = &s->teams;
    s->server.SetRouter(&s->router);
    shards_.push_back(std::move(s));
  }
  stop_ = false;
  running_ = true;
  for (auto& s : shards_) s->thread = std::thread([this, sp = s.get()] { RunShard(*sp); });
  if (directory_->shared()) refresher_ = std::thread([this] { RunRefresher(); });
  return true;
}

std::optional<TeamLocation> RelayService::PlaceNewTeam() {
  Shard* best = nullptr;
  int bestTeams = 0;
  for (auto& s : shards_) {
    if (!s->alive.load(std::memory_order_relaxed)) continue;
    int t = s->teams.load(std::memory_order_relaxed);
    if (static_cast<size_t>(t + 1) * kMaxMembers > s->slots) continue;
    if (!best || t < bestTeams) {
      best = s.get();
      bestTeams = t;
    }
  }
  if (!best) return std::nullopt;
  // Counted at once, so a burst of creates spreads before the shards see their clients; a reservation
  // nobody takes is taken off again when it lapses.
  best->teams.fetch_add(1, std::memory_order_relaxed);
  return best->router.self;
}

void RelayService::Unplace(const TeamLocation& at) {
  for (auto& s : shards_)
    if (s->router.self == at) s->teams.fetch_sub(1, std::memory_order_relaxed);
}

void RelayService::Refresh(TeamDirectory::Session& session,
                           const std::function<bool(size_t batches)>& between) {
  for (auto& [name, at] : directory_->Refresh(session, between)) Unplace(at);
}

void RelayService::RunShard(Shard& s) {
  char name[16];
  std::snprintf(name, sizeof name, "sv-shard-%d", s.index);
  pthread_setname_np(pthread_self(), name);
  try {
    bool busy = false;
    while (!stop_.load(std::memory_order_relaxed)) {
      // Traffic wakes it at once; the time-out only paces ENet's timers (resends, and pings at most once
      // a second), which matter only while messages flow. Members that merely keep their links alive
      // (a team in its hub, a paused game) need no tighter pace than an empty shard: each wake walks
      // every slot, and an idle relay must cost next to nothing.
      auto& st = s.server.relay().stats();
      const uint64_t before = st.received;
      s.server.Service(busy ? 100 : 250);
      busy = st.received != before;
      s.peers.store(s.server.connectedPeers(), std::memory_order_relaxed);
      s.received.store(st.received, std::memory_order_relaxed);
      s.deliveries.store(st.deliveries, std::memory_order_relaxed);
      s.dropped.store(st.TotalDropped(), std::memory_order_relaxed);
    }
  } catch (const std::exception& e) {
    // A fault in one shard is a bug; it must not end the others' games.
    if (options_.server.log)
      options_.server.log("relay: shard " + std::to_string(s.index) + " stopped on an error: " + e.what());
  } catch (...) {
    if (options_.server.log)
      options_.server.log("relay: shard " + std::to_string(s.index) + " stopped on an error");
  }
  // Its members are told at once (Stop), so they can come back through the front to a shard that runs.
  s.alive = false;
  s.server.Stop();
}

void RelayService::RunRefresher() {
  pthread_setname_np(pthread_self(), "sv-directory");
  auto session = directory_->Open();
  auto every = std::chrono::duration<double>(directory_->options().ttlSeconds / 3);
  // A round's batches are spread over half the interval, so that Redis and this thread take a little
  // time often rather than a burst that the shards beside them would feel.
  auto pause = [&](size_t batches) {
    std::unique_lock lock(refreshMutex_);
    return !refreshWake_.wait_for(lock, every / 2 / static_cast<double>(std::max<size_t>(batches, 1)),
                                  [&] { return stop_.load(); });
  };
  std::unique_lock lock(refreshMutex_);
  while (!stop_) {
    lock.unlock();
    Refresh(*session, pause);
    lock.lock();
    refreshWake_.wait_for(lock, every / 2, [&] { return stop_.load(); });
  }
}

void RelayService::Service(uint32_t timeoutMs) {
  front_.Service(timeoutMs);
  // Without a refresher thread the front forgets reservations nobody took.
  if (directory_ && !directory_->shared() && frontSession_) {
    auto now = std::chrono::steady_clock::now();
    if (now - lastRefresh_ > std::chrono::seconds(1)) {
      lastRefresh_ = now;
      Refresh(*frontSession_);
    }
  }
}

void RelayService::Stop() {
  {
    std::lock_guard lock(refreshMutex_);
    stop_ = true;
  }
  refreshWake_.notify_all();
  for (auto& s : shards_)
    if (s->thread.joinable()) s->thread.join();
  if (refresher_.joinable()) refresher_.join();
  front_.Stop();
  // Teams leave the shared directory at once rather than at the end of their time-to-live.
  if (directory_ && directory_->shared() && running_) {
    auto session = directory_->Open();
    directory_->RemoveAll(*session);
  }
  shards_.clear();
  frontRouter_.reset();
  frontSession_.reset();
  directory_.reset();
  running_ = false;
}

std::vector<uint16_t> RelayService::shardPorts() const {
  std::vector<uint16_t> out;
  for (auto& s : shards_) out.push_back(s->server.port());
  return out;
}

std::string RelayService::Stats() const {
  uint64_t peers = front_.connectedPeers(), received = 0, deliveries = 0, dropped = 0;
  int teams = 0;
  // The front's own relay is read on this thread; the shards' counts come from their threads.
  if (front_.running()) {
    auto& fr = front_.relay().stats();
    received += fr.received;
    deliveries += fr.deliveries;
    dropped += fr.TotalDropped();
    teams += static_cast<int>(front_.relay().TeamCount());
  }
  for (auto& s : shards_) {
    peers += s->peers.load(std::memory_order_relaxed);
    received += s->received.load(std::memory_order_relaxed);
    deliveries += s->deliveries.load(std::memory_order_relaxed);
    dropped += s->dropped.load(std::memory_order_relaxed);
    teams += s->teams.load(std::memory_order_relaxed);
  }
  auto& g = front_.guardStats();
  return std::to_string(peers) + " peers, " + std::to_string(teams) + " teams, " + std::to_string(received) +
         " received, " + std::to_string(deliveries) + " delivered, " + std::to_string(dropped) +
         " dropped; front: " + std::to_string(g.halfOpen) + " half-open, " +
         std::to_string(g.refusedConnects) + " requests refused, " + std::to_string(g.expiredHalfOpen) +
         " expired, " + std::to_string(g.waitingBytes) + " bytes waiting (peak " +
         std::to_string(g.peakWaitingBytes) + ")";
}

}  // namespace sv::net
