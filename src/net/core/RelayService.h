// A relay process: a front host and its shards, with the team directory they share.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "net/core/Directory.h"
#include "net/core/EnetRelayServer.h"

namespace sv::net {

struct RelayServiceOptions {
  // The front: its address and port are what clients connect to; maxPeers is also how many members the
  // shards hold together.
  EnetServerOptions server;
  // 0: the front holds every team on the calling thread. K > 0: K shard threads, each with its own
  // ENet host and port, hold the teams; the front only sends clients to them.
  int shards = 0;
  // Shard i listens on firstShardPort + i; 0: on the front's port + 1 + i, or any free port when the
  // front's is 0.
  uint16_t firstShardPort = 0;
  // The address clients are told to connect to for a shard (and other relays, through the directory).
  // Empty: the listening address.
  std::string publicHost;
  DirectoryOptions directory;  // url empty: this process's own directory
};

// The most shard threads a process runs, and how many it runs when not told: one per core it may use,
// up to a cap. Eight shards carry well over the 4,095 members one front port can hand out, and every
// shard costs an idle relay a few wake-ups a second.
inline constexpr int kMaxShards = 32;
inline constexpr int kDefaultShardCap = 8;
int DefaultShardCount();

// The relay: a front host and its shards, with the team directory they share. The front runs on the
// caller's thread (Service), every shard on its own. Teams live wholly on one shard; a client that
// creates or joins a team is sent to its shard (msg::Redirect) and follows by itself. A shard thread
// that fails stops alone: its members are disconnected, the other shards' teams play on.
class RelayService {
 public:
  RelayService();
  ~RelayService();
  RelayService(const RelayService&) = delete;
  RelayService& operator=(const RelayService&) = delete;

  bool Start(const RelayServiceOptions& options, std::string* error);
  void Service(uint32_t timeoutMs);
  void Stop();
  uint16_t port() const { return front_.port(); }
  std::vector<uint16_t> shardPorts() const;
  // One line of counts over the front and every shard.
  std::string Stats() const;

 private:
  struct Shard;
  struct Router;
  std::optional<TeamLocation> PlaceNewTeam();
  void Unplace(const TeamLocation& at);
  void Refresh(TeamDirectory::Session& session, const std::function<bool(size_t batches)>& between = {});
  void RunShard(Shard& s);
  void RunRefresher();

  RelayServiceOptions options_;
  std::string publicHost_;
  std::unique_ptr<TeamDirectory> directory_;
  std::unique_ptr<TeamDirectory::Session> frontSession_;
  std::unique_ptr<Router> frontRouter_;
  EnetRelayServer front_;
  std::vector<std::unique_ptr<Shard>> shards_;
  std::atomic<bool> stop_{false};
  std::thread refresher_;
  std::mutex refreshMutex_;
  std::condition_variable refreshWake_;
  bool running_ = false;
  std::chrono::steady_clock::time_point lastRefresh_;
};

}  // namespace sv::net
