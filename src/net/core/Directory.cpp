#include "net/core/Directory.h"

#include <hiredis/hiredis.h>
#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace sv::net {

namespace {

double NowSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Wall-clock milliseconds: the scores in Redis are compared across relays and machines.
long long WallMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

timeval ToTimeval(double seconds) {
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(seconds);
  tv.tv_usec = static_cast<suseconds_t>((seconds - std::floor(seconds)) * 1e6);
  return tv;
}

// KEYS: team. ARGV: host, port, relay, ttl ms, created ms. 1: reserved (or already reserved for the same
// place and not yet created), 0: the name is taken.
constexpr const char* kReserve = R"(
local t = redis.call('HMGET', KEYS[1], 'host', 'port', 'pending')
if t[1] then
  if t[1] == ARGV[1] and t[2] == ARGV[2] and t[3] == '1' then return 1 end
  return 0
end
redis.call('HSET', KEYS[1], 'host', ARGV[1], 'port', ARGV[2], 'relay', ARGV[3], 'members', 0, 'max', 0,
           'open', 0, 'visible', 0, 'created', ARGV[5], 'pending', 1)
redis.call('PEXPIRE', KEYS[1], ARGV[4])
return 1
)";

// KEYS: team, open set, claims. ARGV: host, port, relay, members, max, open, visible, ttl ms, arrivals,
// name, created ms, vocabulary. 0 when another relay holds the name.
constexpr const char* kUpdate = R"(
local owner = redis.call('HGET', KEYS[1], 'relay')
if owner and owner ~= ARGV[3] then return 0 end
local created = redis.call('HGET', KEYS[1], 'created') or ARGV[11]
redis.call('HSET', KEYS[1], 'host', ARGV[1], 'port', ARGV[2], 'relay', ARGV[3], 'members', ARGV[4],
           'max', ARGV[5], 'open', ARGV[6], 'visible', ARGV[7], 'created', created, 'pending', 0,
           'vocabulary', ARGV[12])
redis.call('PEXPIRE', KEYS[1], ARGV[8])
local arrivals = tonumber(ARGV[9])
if arrivals > 0 then redis.call('ZPOPMIN', KEYS[3], arrivals) end
if ARGV[6] == '1' and ARGV[7] == '1' and tonumber(ARGV[4]) < tonumber(ARGV[5]) then
  redis.call('ZADD', KEYS[2], created, ARGV[10])
else
  redis.call('ZREM', KEYS[2], ARGV[10])
end
return 1
)";

// KEYS: team, open set, claims. ARGV: relay, name.
constexpr const char* kRemove = R"(
if redis.call('HGET', KEYS[1], 'relay') == ARGV[1] then
  redis.call('DEL', KEYS[1], KEYS[3])
  redis.call('ZREM', KEYS[2], ARGV[2])
end
return 1
)";

// KEYS: open set. ARGV: now ms, claim ms, ticket, prefix, vocabulary. The oldest open, visible team of
// that vocabulary whose members and live reservations leave room: {name, host, port}, or nil. Names whose
// team has expired are dropped.
constexpr const char* kClaimRandom = R"(
local names = redis.call('ZRANGE', KEYS[1], 0, 63)
for _, n in ipairs(names) do
  local t = redis.call('HMGET', ARGV[4] .. 'team:' .. n, 'host', 'port', 'members', 'max', 'open', 'visible',
                      'vocabulary')
  if not t[1] then
    redis.call('ZREM', KEYS[1], n)
  else
    local ck = ARGV[4] .. 'claims:' .. n
    redis.call('ZREMRANGEBYSCORE', ck, '-inf', ARGV[1])
    local live = redis.call('ZCARD', ck)
    if t[5] == '1' and t[6] == '1' and t[7] == ARGV[5] and tonumber(t[3]) + live < tonumber(t[4]) then
      redis.call('ZADD', ck, tonumber(ARGV[1]) + tonumber(ARGV[2]), ARGV[3])
      redis.call('PEXPIRE', ck, 2 * tonumber(ARGV[2]))
      return {n, t[1], t[2]}
    end
  end
end
return false
)";

// hiredis writes with write(): to a Redis that just died that raises SIGPIPE, which would end the
// process. Blocked on this thread for the length of a command, and a SIGPIPE the command raised is
// taken off before unblocking, whatever the process does with the signal otherwise.
class NoSigpipe {
 public:
  NoSigpipe() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    wasPending_ = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipe_, &old_);
  }
  ~NoSigpipe() {
    if (!wasPending_) {
      timespec now{};
      sigtimedwait(&pipe_, nullptr, &now);
    }
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }

 private:
  sigset_t pipe_, old_;
  bool wasPending_ = false;
};

}  // namespace

// One connection to Redis. A failure drops the connection, and no attempt is made again before the
// retry time, so callers see Unavailable at once while Redis is away instead of a time-out each.
class RedisLink {
 public:
  RedisLink(const DirectoryOptions& o) : o_(o) {}
  ~RedisLink() { Drop(); }

  // The reply to one command, or null when Redis is not reachable.
  struct Reply {
    redisReply* r = nullptr;
    ~Reply() {
      if (r) freeReplyObject(r);
    }
    explicit operator bool() const { return r != nullptr; }
  };
  std::unique_ptr<Reply> Command(const std::vector<std::string>& args) {
    if (!Connect()) return std::make_unique<Reply>();
    std::vector<const char*> argv;
    std::vector<size_t> lens;
    for (auto& a : args) {
      argv.push_back(a.data());
      lens.push_back(a.size());
    }
    auto out = std::make_unique<Reply>();
    {
      NoSigpipe guard;
      out->r = static_cast<redisReply*>(
          redisCommandArgv(ctx_, static_cast<int>(argv.size()), argv.data(), lens.data()));
    }
    if (!out->r) {
      Fail(ctx_->errstr);
      return out;
    }
    if (out->r->type == REDIS_REPLY_ERROR) {
      // Redis answered: it is up, the command was wrong. Said once, treated as no answer.
      Say(std::string("redis refused a command: ") + out->r->str);
      freeReplyObject(out->r);
      out->r = nullptr;
      return out;
    }
    up_ = true;
    return out;
  }
  // Sends every command before reading an answer, so a batch costs one round trip rather than one per
  // command. True when every command was answered; the first failure drops the connection.
  bool Pipeline(const std::vector<std::vector<std::string>>& commands) {
    if (commands.empty()) return true;
    if (!Connect()) return false;
    NoSigpipe guard;
    std::vector<const char*> argv;
    std::vector<size_t> lens;
    for (auto& args : commands) {
      argv.clear();
      lens.clear();
      for (auto& a : args) {
        argv.push_back(a.data());
        lens.push_back(a.size());
      }
      if (redisAppendCommandArgv(ctx_, static_cast<int>(argv.size()), argv.data(), lens.data()) != REDIS_OK) {
        Fail(ctx_->errstr);
        return false;
      }
    }
    bool refused = false;
    for (size_t i = 0; i < commands.size(); ++i) {
      void* raw = nullptr;
      if (redisGetReply(ctx_, &raw) != REDIS_OK || !raw) {
        Fail(ctx_->errstr);
        return false;
      }
      auto* r = static_cast<redisReply*>(raw);
      if (r->type == REDIS_REPLY_ERROR && !refused) {
        Say(std::string("redis refused a command: ") + r->str);
        refused = true;
      }
      freeReplyObject(r);
    }
    up_ = true;
    return true;
  }
  bool up() const { return up_; }

 private:
  bool Connect() {
    if (ctx_) return true;
    double now = NowSeconds();
    if (now < retryAt_) return false;
    timeval tv = ToTimeval(o_.redisTimeoutSeconds);
    const std::string& u = o_.url;
    if (u.rfind("unix://", 0) == 0) {
      ctx_ = redisConnectUnixWithTimeout(u.substr(7).c_str(), tv);
    } else {
      std::string hp = u.substr(8);  // after "redis://"
      size_t colon = hp.rfind(':');
      std::string host = colon == std::string::npos ? hp : hp.substr(0, colon);
      int port = colon == std::string::npos ? 6379 : std::stoi(hp.substr(colon + 1));
      ctx_ = redisConnectWithTimeout(host.c_str(), port, tv);
    }
    if (!ctx_ || ctx_->err) {
      Fail(ctx_ ? ctx_->errstr : "no memory for a connection");
      return false;
    }
    redisSetTimeout(ctx_, tv);
    if (!up_ && wasDown_) Say("redis is reachable again at " + u);
    return true;
  }
  void Fail(const std::string& why) {
    if (up_ || !wasDown_)
      Say("redis at " + o_.url + " is not reachable (" + why + "); serving own teams only");
    up_ = false;
    wasDown_ = true;
    Drop();
    retryAt_ = NowSeconds() + o_.retrySeconds;
  }
  void Drop() {
    if (ctx_) redisFree(ctx_);
    ctx_ = nullptr;
  }
  void Say(const std::string& line) {
    if (o_.log) o_.log("directory: " + line);
  }
  const DirectoryOptions& o_;
  redisContext* ctx_ = nullptr;
  double retryAt_ = 0;
  bool up_ = false;
  bool wasDown_ = false;
};

std::unique_ptr<TeamDirectory> TeamDirectory::Create(const DirectoryOptions& o, std::string* error) {
  const std::string& u = o.url;
  bool ok = u.empty();
  if (u.rfind("redis://", 0) == 0) {
    std::string hp = u.substr(8);
    size_t colon = hp.rfind(':');
    ok = !hp.empty() && colon != 0;
    if (ok && colon != std::string::npos) {
      std::string port = hp.substr(colon + 1);
      ok = !port.empty() && port.size() <= 5 && std::all_of(port.begin(), port.end(), ::isdigit) &&
           std::stoi(port) > 0 && std::stoi(port) < 65536;
    }
  } else if (u.rfind("unix://", 0) == 0) {
    ok = u.size() > 7;
  }
  if (!ok) {
    if (error) *error = "\"" + u + "\" is not a directory address (redis://HOST:PORT or unix:///PATH)";
    return nullptr;
  }
  if (o.ttlSeconds <= 0 || o.claimSeconds <= 0) {
    if (error) *error = "the directory's time-to-live and claim time must be positive";
    return nullptr;
  }
  return std::unique_ptr<TeamDirectory>(new TeamDirectory(o));
}

TeamDirectory::~TeamDirectory() = default;

std::unique_ptr<TeamDirectory::Session> TeamDirectory::Open() {
  return std::unique_ptr<Session>(new Session(*this));
}

size_t TeamDirectory::LocalTeams() const {
  std::lock_guard lock(mutex_);
  size_t n = 0;
  for (auto& [name, e] : teams_) n += e.pending ? 0 : 1;
  return n;
}

DirectoryStatus TeamDirectory::ReserveHere(std::string_view name, const TeamLocation& at, double now) {
  auto it = teams_.find(name);
  if (it != teams_.end()) {
    Entry& e = it->second;
    bool lapsed = e.pending && now > e.pendingUntil;
    if (!lapsed) return e.pending && e.at == at ? DirectoryStatus::Reserved : DirectoryStatus::Taken;
    teams_.erase(it);
  }
  Entry e;
  e.at = at;
  e.pendingUntil = now + options_.claimSeconds;
  e.serial = nextSerial_++;
  e.state.name = std::string(name);
  teams_.emplace(std::string(name), std::move(e));
  return DirectoryStatus::Ok;
}

bool TeamDirectory::ClaimHere(std::string& name, TeamLocation& out, double now, uint64_t vocabulary) {
  const Entry* best = nullptr;
  const std::string* bestName = nullptr;
  for (auto& [n, e] : teams_) {
    std::erase_if(const_cast<Entry&>(e).claims, [&](double t) { return t < now; });
    const RelayTeamState& s = e.state;
    if (e.pending || !s.open || !s.visible || s.vocabulary != vocabulary) continue;
    if (s.members + static_cast<int>(e.claims.size()) >= s.maxMembers) continue;
    if (!best || e.serial < best->serial) {
      best = &e;
      bestName = &n;
    }
  }
  if (!best) return false;
  const_cast<Entry*>(best)->claims.push_back(now + options_.claimSeconds);
  name = *bestName;
  out = best->at;
  return true;
}

std::vector<std::pair<std::string, TeamLocation>> TeamDirectory::Refresh(
    Session& s, const std::function<bool(size_t batches)>& between) {
  struct Item {
    TeamLocation at;
    RelayTeamState state;
  };
  std::vector<Item> items;
  std::vector<std::pair<std::string, TeamLocation>> lapsed;
  {
    std::lock_guard lock(mutex_);
    double now = NowSeconds();
    for (auto it = teams_.begin(); it != teams_.end();) {
      Entry& e = it->second;
      std::erase_if(e.claims, [&](double t) { return t < now; });
      if (e.pending && now > e.pendingUntil) {
        lapsed.emplace_back(it->first, e.at);
        it = teams_.erase(it);
        continue;
      }
      if (!e.pending) items.push_back({e.at, e.state});
      ++it;
    }
  }
  if (!shared() || !s.redis_) return lapsed;
  // In small batches of one round trip each, with the caller's pause between them: a relay with a
  // thousand teams refreshes them all every few seconds, and doing that in one go (a round trip per team,
  // as it once did) kept a core busy in bursts that the shards' players felt as latency.
  std::vector<std::vector<std::string>> batch;
  batch.reserve(std::min(items.size(), kRefreshBatch));
  const size_t batches = (items.size() + kRefreshBatch - 1) / kRefreshBatch;
  for (size_t i = 0; i < items.size(); ++i) {
    items[i].state.joined = false;
    batch.push_back(UpdateCommand(items[i].at, items[i].state));
    if (batch.size() == kRefreshBatch || i + 1 == items.size()) {
      if (!s.redis_->Pipeline(batch)) break;  // Redis is away: the rest waits for the next round
      batch.clear();
      if (i + 1 < items.size() && between && !between(batches)) break;
    }
  }
  return lapsed;
}

std::vector<std::string> TeamDirectory::UpdateCommand(const TeamLocation& at,
                                                      const RelayTeamState& team) const {
  const auto& o = options_;
  return {"EVAL",
          kUpdate,
          "3",
          o.prefix + "team:" + team.name,
          o.prefix + "open",
          o.prefix + "claims:" + team.name,
          at.host,
          std::to_string(at.port),
          o.relayId,
          std::to_string(team.members),
          std::to_string(team.maxMembers),
          team.open ? "1" : "0",
          team.visible ? "1" : "0",
          std::to_string(static_cast<long long>(o.ttlSeconds * 1000)),
          team.joined ? "1" : "0",
          team.name,
          std::to_string(WallMs()),
          std::to_string(team.vocabulary)};
}

void TeamDirectory::RemoveAll(Session& s) {
  std::vector<std::string> names;
  {
    std::lock_guard lock(mutex_);
    for (auto& [name, e] : teams_) names.push_back(name);
  }
  for (auto& n : names) s.Remove(n);
}

// ---- sessions ----

TeamDirectory::Session::Session(TeamDirectory& d) : d_(d) {
  if (d.shared()) redis_ = std::make_unique<RedisLink>(d.options_);
}
TeamDirectory::Session::~Session() = default;

bool TeamDirectory::Session::sharedUp() const {
  return !redis_ || redis_->up();
}

DirectoryStatus TeamDirectory::Session::Reserve(std::string_view name, const TeamLocation& at) {
  double now = NowSeconds();
  {
    std::lock_guard lock(d_.mutex_);
    auto it = d_.teams_.find(name);
    if (it != d_.teams_.end() && !(it->second.pending && now > it->second.pendingUntil))
      return it->second.pending && it->second.at == at ? DirectoryStatus::Reserved : DirectoryStatus::Taken;
  }
  if (redis_) {
    const auto& o = d_.options_;
    auto r = redis_->Command(
        {"EVAL", kReserve, "1", o.prefix + "team:" + std::string(name), at.host, std::to_string(at.port),
         o.relayId, std::to_string(static_cast<long long>(o.claimSeconds * 1000)), std::to_string(WallMs())});
    if (*r && r->r->type == REDIS_REPLY_INTEGER && r->r->integer == 0) return DirectoryStatus::Taken;
    // Without an answer the name is reserved here alone: teams go on being made while Redis is away.
  }
  std::lock_guard lock(d_.mutex_);
  return d_.ReserveHere(name, at, now);
}

DirectoryStatus TeamDirectory::Session::Find(std::string_view name, TeamLocation& out) {
  {
    std::lock_guard lock(d_.mutex_);
    auto it = d_.teams_.find(name);
    if (it != d_.teams_.end() && !it->second.pending) {
      out = it->second.at;
      return DirectoryStatus::Ok;
    }
  }
  if (!redis_) return DirectoryStatus::NotFound;
  auto r =
      redis_->Command({"HMGET", d_.options_.prefix + "team:" + std::string(name), "host", "port", "pending"});
  if (!*r) return DirectoryStatus::Unavailable;
  redisReply* a = r->r;
  if (a->type != REDIS_REPLY_ARRAY || a->elements != 3 || a->element[0]->type != REDIS_REPLY_STRING ||
      a->element[1]->type != REDIS_REPLY_STRING)
    return DirectoryStatus::NotFound;
  // A name reserved for a team that is not made yet is no team to join.
  if (a->element[2]->type == REDIS_REPLY_STRING && std::string_view(a->element[2]->str) == "1")
    return DirectoryStatus::NotFound;
  out.host = a->element[0]->str;
  long port = std::strtol(a->element[1]->str, nullptr, 10);
  if (port <= 0 || port > 65535 || out.host.empty()) return DirectoryStatus::NotFound;
  out.port = static_cast<uint16_t>(port);
  return DirectoryStatus::Ok;
}

DirectoryStatus TeamDirectory::Session::FindReserved(std::string_view name, TeamLocation& out) {
  {
    std::lock_guard lock(d_.mutex_);
    auto it = d_.teams_.find(name);
    if (it != d_.teams_.end()) {
      if (!it->second.pending || NowSeconds() > it->second.pendingUntil) return DirectoryStatus::NotFound;
      out = it->second.at;
      return DirectoryStatus::Ok;
    }
  }
  if (!redis_) return DirectoryStatus::NotFound;
  auto r =
      redis_->Command({"HMGET", d_.options_.prefix + "team:" + std::string(name), "host", "port", "pending"});
  if (!*r) return DirectoryStatus::Unavailable;
  redisReply* a = r->r;
  if (a->type != REDIS_REPLY_ARRAY || a->elements != 3) return DirectoryStatus::NotFound;
  for (size_t i = 0; i < 3; ++i)
    if (a->element[i]->type != REDIS_REPLY_STRING) return DirectoryStatus::NotFound;
  long port = std::strtol(a->element[1]->str, nullptr, 10);
  if (std::string_view(a->element[2]->str) != "1" || port <= 0 || port > 65535)
    return DirectoryStatus::NotFound;
  out = {a->element[0]->str, static_cast<uint16_t>(port)};
  return DirectoryStatus::Ok;
}

DirectoryStatus TeamDirectory::Session::ClaimRandom(std::string& name, TeamLocation& out,
                                                    uint64_t vocabulary) {
  double now = NowSeconds();
  if (redis_) {
    const auto& o = d_.options_;
    uint64_t ticket;
    {
      std::lock_guard lock(d_.mutex_);
      ticket = d_.nextTicket_++;
    }
    auto r =
        redis_->Command({"EVAL", kClaimRandom, "1", o.prefix + "open", std::to_string(WallMs()),
                         std::to_string(static_cast<long long>(o.claimSeconds * 1000)),
                         o.relayId + "/" + std::to_string(ticket), o.prefix, std::to_string(vocabulary)});
    if (*r) {
      redisReply* a = r->r;
      if (a->type != REDIS_REPLY_ARRAY || a->elements != 3) return DirectoryStatus::NotFound;
      for (size_t i = 0; i < 3; ++i)
        if (a->element[i]->type != REDIS_REPLY_STRING) return DirectoryStatus::NotFound;
      long port = std::strtol(a->element[2]->str, nullptr, 10);
      if (port <= 0 || port > 65535) return DirectoryStatus::NotFound;
      name = a->element[0]->str;
      out = {a->element[1]->str, static_cast<uint16_t>(port)};
      // Keep the local count in step, so a fall-back to local claims does not over-fill the team.
      std::lock_guard lock(d_.mutex_);
      auto it = d_.teams_.find(name);
      if (it != d_.teams_.end()) it->second.claims.push_back(now + o.claimSeconds);
      return DirectoryStatus::Ok;
    }
  }
  std::lock_guard lock(d_.mutex_);
  return d_.ClaimHere(name, out, now, vocabulary) ? DirectoryStatus::Ok : DirectoryStatus::NotFound;
}

void TeamDirectory::Session::Update(const TeamLocation& at, const RelayTeamState& team) {
  {
    std::lock_guard lock(d_.mutex_);
    auto it = d_.teams_.find(team.name);
    if (it == d_.teams_.end()) {
      // Made here without a reservation (a create that Redis did not see): it is ours now.
      Entry e;
      e.serial = d_.nextSerial_++;
      it = d_.teams_.emplace(team.name, std::move(e)).first;
    }
    Entry& e = it->second;
    e.at = at;
    e.pending = false;
    e.state = team;
    if (team.joined && !e.claims.empty()) e.claims.erase(e.claims.begin());
  }
  if (!redis_) return;
  const auto& o = d_.options_;
  auto r = redis_->Command(d_.UpdateCommand(at, team));
  if (*r && r->r->type == REDIS_REPLY_INTEGER && r->r->integer == 0 && o.log)
    o.log("directory: team \"" + team.name +
          "\" is held by another relay in the shared directory; it is found by code here only");
}

void TeamDirectory::Session::Remove(std::string_view name) {
  {
    std::lock_guard lock(d_.mutex_);
    auto it = d_.teams_.find(name);
    if (it != d_.teams_.end()) d_.teams_.erase(it);
  }
  if (!redis_) return;
  const auto& o = d_.options_;
  std::string n(name);
  redis_->Command({"EVAL", kRemove, "3", o.prefix + "team:" + n, o.prefix + "open", o.prefix + "claims:" + n,
                   o.relayId, n});
}

}  // namespace sv::net
