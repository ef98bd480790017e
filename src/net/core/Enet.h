// ENet over UDP: the client transport, the relay server loop of one host, and the relay process (a front
// host and its shards). Channel 0 carries reliable packets in order, channel 1 the unreliable, sequenced
// position updates. Dead peers are found by ENet's own time-out (an unacknowledged packet or ping past
// the limit).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "net/core/Directory.h"
#include "net/core/Relay.h"
#include "net/core/Transport.h"

typedef struct _ENetHost ENetHost;
typedef struct _ENetPeer ENetPeer;

namespace sv::net {

// Initialises the ENet library once per process; false when it cannot.
bool EnsureEnet();

struct EnetClientOptions {
  std::string host = "127.0.0.1";
  uint16_t port = kDefaultPort;
  // How long an established link may go unanswered before it counts as lost.
  uint32_t peerTimeoutMs = 5000;
  // How long the handshake may take. Longer than the link's time-out: a relay that sheds a flood of
  // requests takes an honest one a few seconds later, on one of ENet's resends.
  uint32_t connectTimeoutMs = 10000;
};

class EnetClientTransport : public ClientTransport {
 public:
  // Starts connecting at once. Null, with the reason in `error`, when no socket or address is possible.
  static std::unique_ptr<EnetClientTransport> Create(const EnetClientOptions& options, std::string* error);
  ~EnetClientTransport() override;

  void Send(std::span<const uint8_t> packet, bool reliable) override;
  bool EndedByRelay() const override { return endedByRelay_; }
  void Poll(double now, TransportSink& sink) override;
  void Flush() override;
  void Close() override;

 private:
  EnetClientTransport() = default;
  ENetHost* host_ = nullptr;
  ENetPeer* peer_ = nullptr;
  uint32_t peerTimeoutMs_ = 5000;
  uint32_t connectTimeoutMs_ = 10000;
  bool connected_ = false;
  bool closed_ = false;
  bool endedByRelay_ = false;
};

// What a listening host admits before a peer is a member, and how much memory unfinished packets may
// hold. A connection request costs the sender one datagram and the host a peer slot until the handshake
// ends, and ENet alone keeps an unanswered one for about half a minute: a burst of spoofed requests
// would hold every slot that long. So half-open peers are capped per source address and overall (the
// rest of the slots stay free for clients that finish their handshake), expire within seconds, and
// give way to a newer request once they are a quarter of a second old.
// A fragmented packet is allocated whole when its first fragment arrives; ENet bounds that per peer
// (maximumWaitingData), and the host bounds the sum: past it, datagrams carrying fragments are not
// taken, so their senders resend them later (slower, never lost).
struct EnetGuardOptions {
  size_t halfOpenPerAddress = 32;
  size_t halfOpenTotal = 256;
  uint32_t halfOpenTimeoutMs = 2000;               // a few handshake round trips, with a lost datagram or two
  size_t peerWaitingBytes = 2 * kMaxMessageBytes;  // per peer: one photo arriving while one is handled
  // Per host; a relay process shares its options' total among its front and shards.
  size_t waitingBytesTotal = 256 * kMaxMessageBytes;
};

struct EnetGuardStats {
  uint64_t refusedConnects = 0;    // requests over a half-open cap
  uint64_t expiredHalfOpen = 0;    // half-open peers dropped: too slow, or for a newer request
  uint64_t deferredFragments = 0;  // datagrams with fragments left for a resend, over the total
  size_t halfOpen = 0;             // as of the last sweep
  size_t waitingBytes = 0;         // unfinished and undelivered packet bytes of all peers
  size_t peakWaitingBytes = 0;
};

struct EnetServerOptions {
  std::string address = "127.0.0.1";  // the service listens on loopback unless told otherwise
  uint16_t port = kDefaultPort;       // 0: any free port (read it back with port())
  size_t maxPeers = 4095;             // ENet's own ceiling
  uint32_t peerTimeoutMs = 5000;      // silence after which a peer is dropped as dead
  // Kernel socket buffers. ENet's 256 KiB default overflows under a few hundred busy teams, and every
  // datagram the kernel drops costs a resend after a round-trip time-out (capped by net.core.rmem_max).
  int socketBufferBytes = 4 << 20;
  EnetGuardOptions guard;
  // A client sent elsewhere for its team and still here, outside any team, after this is cut off.
  uint32_t redirectGraceMs = 10000;
  RelaySettings relay;
  std::function<void(std::string_view)> log;  // relay and server lines; null: discarded
};

class HostGuard;

// The relay server: one ENet host driving one Relay on the calling thread.
class EnetRelayServer : private RelayLink {
 public:
  EnetRelayServer();
  ~EnetRelayServer() override;
  EnetRelayServer(const EnetRelayServer&) = delete;
  EnetRelayServer& operator=(const EnetRelayServer&) = delete;

  bool Start(const EnetServerOptions& options, std::string* error);
  // Waits up to `timeoutMs` for traffic, handles everything that arrived, and flushes the replies.
  void Service(uint32_t timeoutMs);
  // Says goodbye to every peer (they see a disconnect at once rather than a time-out) and closes.
  void Stop();
  bool running() const { return host_ != nullptr; }
  uint16_t port() const;
  Relay& relay() { return *relay_; }
  const Relay& relay() const { return *relay_; }
  // After Start; null: every team lives here.
  void SetRouter(TeamRouter* router) { relay_->SetRouter(router); }
  size_t connectedPeers() const { return byId_.size(); }
  const EnetGuardStats& guardStats() const;

 private:
  void Send(std::span<const PeerId> peers, std::span<const uint8_t> packet, bool reliable) override;
  void Disconnect(PeerId peer) override;
  void Log(std::string_view line) override;
  void Redirected(PeerId peer) override;
  void CutOffStragglers();
  double Now() const;

  EnetServerOptions options_;
  ENetHost* host_ = nullptr;
  std::unique_ptr<Relay> relay_;
  std::unique_ptr<HostGuard> guard_;
  std::unordered_map<PeerId, ENetPeer*> byId_;
  PeerId nextId_ = 1;
  int64_t startNs_ = 0;
  std::deque<std::pair<PeerId, double>> redirected_;  // and when each must be gone, in that order
};

// ---- a relay process ----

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
