// The team directory: which relay address (a shard of this process, or another relay) holds each team,
// and which open, visible teams have room for a random join. Every relay process keeps its own teams
// here; with a Redis URL several relay processes also share one directory in Redis, so that a team
// created on one relay is found by code through any other.
//
// In Redis (all keys under a prefix, "sv:" by default):
//   <prefix>team:<name>    hash host, port, relay, members, max, open, visible, created, pending; its
//                          time-to-live is refreshed by the owning relay, so a dead relay's teams vanish
//   <prefix>open           sorted set of names that were open, visible and not full, by creation time
//   <prefix>claims:<name>  sorted set of places reserved for clients on their way, by expiry time
// Every change is one Lua script, so two relays never both take a name or the last place in a team.
// The scripts touch keys they compute from the prefix: one Redis server, not a cluster.
//
// When Redis cannot be reached each relay goes on with what it holds itself: its own teams are found,
// created and joined at random as before; a join by code of a team it does not hold fails with
// ErrorCode::DirectoryUnavailable. Refresh() writes every team back once Redis answers again.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "net/core/Relay.h"

namespace sv::net {

struct TeamLocation {
  std::string host;
  uint16_t port = 0;
  bool operator==(const TeamLocation&) const = default;
  std::string ToString() const { return host + ":" + std::to_string(port); }
};

struct DirectoryOptions {
  std::string url;          // "redis://HOST:PORT" or "unix:///PATH"; empty: this process alone
  std::string relayId;      // names this relay's entries; unique among the relays sharing the directory
  double ttlSeconds = 6;    // a team of a relay that stopped refreshing vanishes within this
  double claimSeconds = 5;  // how long a name or a place waits for the client sent to take it
  std::string prefix = "sv:";
  double redisTimeoutSeconds = 0.25;  // per command and per connection attempt
  double retrySeconds = 1;            // after a failure, Redis is not asked again before this
  std::function<void(std::string_view)> log;
};

// Reserved: Ok, for a name that was reserved already for the same place.
enum class DirectoryStatus : uint8_t { Ok, Reserved, Taken, NotFound, Unavailable };

class RedisLink;

class TeamDirectory {
 public:
  // Null with the reason when the URL is not one of the forms above. Does not connect yet.
  static std::unique_ptr<TeamDirectory> Create(const DirectoryOptions& options, std::string* error);
  ~TeamDirectory();

  // One per thread: each holds its own Redis connection, so a slow answer stalls only its caller.
  class Session {
   public:
    ~Session();
    // Reserves `name` for a new team at `at`: Ok, or Taken when a team of that name exists anywhere (a
    // reservation for the same place counts as Ok: the client arrived).
    DirectoryStatus Reserve(std::string_view name, const TeamLocation& at);
    // Where team `name` lives.
    DirectoryStatus Find(std::string_view name, TeamLocation& out);
    // Where a team of that name is about to be made (reserved, not made yet): Ok with the place.
    DirectoryStatus FindReserved(std::string_view name, TeamLocation& out);
    // Reserves a place in the oldest open, visible team with room, anywhere: Ok with its name and place.
    DirectoryStatus ClaimRandom(std::string& name, TeamLocation& out, uint64_t vocabulary);
    // The owner's state of a team at `at`; an arrival uses up one place reserved for it.
    void Update(const TeamLocation& at, const RelayTeamState& team);
    void Remove(std::string_view name);
    // Whether the last call that needed Redis got an answer (always true without Redis).
    bool sharedUp() const;

   private:
    friend class TeamDirectory;
    explicit Session(TeamDirectory& d);
    TeamDirectory& d_;
    std::unique_ptr<RedisLink> redis_;
  };
  std::unique_ptr<Session> Open();

  // Writes every team of this process to Redis again with a fresh time-to-live (healing the directory
  // after Redis lost it) and forgets reservations nobody took, which it returns. Call a few times per
  // ttlSeconds. Redis is written kRefreshBatch teams at a time, calling `between` (when given) after each
  // batch but the last with the number of batches this round; it returns false to stop the round early.
  static constexpr size_t kRefreshBatch = 64;
  std::vector<std::pair<std::string, TeamLocation>> Refresh(
      Session& s, const std::function<bool(size_t batches)>& between = {});
  // Takes every team of this process out of the shared directory (the relay is stopping).
  void RemoveAll(Session& s);
  bool shared() const { return !options_.url.empty(); }
  const DirectoryOptions& options() const { return options_; }
  // Teams of this process, for statistics and tests.
  size_t LocalTeams() const;

 private:
  explicit TeamDirectory(DirectoryOptions o) : options_(std::move(o)) {}
  struct Entry {
    TeamLocation at;
    bool pending = true;  // reserved, not yet created
    double pendingUntil = 0;
    RelayTeamState state;
    uint64_t serial = 0;
    std::vector<double> claims;  // expiry times of places reserved for clients on their way
  };
  // The Redis command that writes a team's state with a fresh time-to-live.
  std::vector<std::string> UpdateCommand(const TeamLocation& at, const RelayTeamState& team) const;
  // Local operations, with mutex_ held.
  DirectoryStatus ReserveHere(std::string_view name, const TeamLocation& at, double now);
  bool ClaimHere(std::string& name, TeamLocation& out, double now, uint64_t vocabulary);

  DirectoryOptions options_;
  mutable std::mutex mutex_;
  std::map<std::string, Entry, std::less<>> teams_;
  uint64_t nextSerial_ = 1;
  uint64_t nextTicket_ = 1;
};

}  // namespace sv::net
