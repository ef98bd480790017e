// Load on the relay over loopback ENet, side by side with a plain ENet forwarder doing the same fan-out
// without our protocol (no decoding, checks, teams or rate limits).
//
// T teams of 4 members. Per team: the master sends one bool call to All at 60 Hz; every member sends a
// position update at 20 Hz. The relay runs on one thread; simulated members run on generator threads,
// each owning whole teams, so a sender and its receivers share a clock. Reported per run:
//   offered/s    deliveries the load asks for (T * (60 * 3 + 4 * 20 * 3) at rate 1)
//   delivered/s  deliveries that arrived in the measuring window
//   p50_us p99_us latency from send to arrival
// and, at the end, a table of the two servers with the relay's share of the forwarder's throughput, the
// server thread's CPU and run-queue wait, and the busiest client thread's CPU. A point is only worth
// reading when the wait is near zero (the server had its core) and the clients are well below a core.
//
// BM_IdleMemberMemory starts shadowvorn-relay in a child process, fills it with idle members in teams of four
// (nickname and four properties each, as the game sets), and reports the growth of the relay's resident
// memory per member, plus the ENet peer slot that the relay preallocates for every possible member.
#include <benchmark/benchmark.h>
#include <enet/enet.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "net/core/Enet.h"
#include "net/core/Wire.h"

namespace {

using namespace sv::net;
using Clock = std::chrono::steady_clock;

double ThreadCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// A prefix and a number, built without operator+ (GCC 12 at -O3 warns falsely on "x" + std::string).
std::string Numbered(const char* prefix, int n) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%s%d", prefix, n);
  return buf;
}

// Nanoseconds this thread spent runnable but waiting for its core (the second field of schedstat). A
// server that waits here shares its core with other work, and its figures say nothing about itself.
double ThreadRunQueueWaitSeconds() {
  std::ifstream f("/proc/thread-self/schedstat");
  unsigned long long run = 0, wait = 0;
  f >> run >> wait;
  return static_cast<double>(wait) * 1e-9;
}

uint64_t NowUs() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch()).count());
}

// ---- where the threads run ----
//
// Other work shares this machine (parallel builds), and on loopback every datagram's delivery is paid by
// the sending thread. So the server gets a core of its own, the least busy one at the start of the run,
// and the simulated members run on every other core; neither can then take time from the other.

// The process's CPUs as it started; read once, because the benchmark's own threads narrow their masks.
std::vector<int> ReadAllowedCpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  std::vector<int> cpus;
  if (sched_getaffinity(0, sizeof set, &set) != 0) return cpus;
  for (int c = 0; c < CPU_SETSIZE; ++c)
    if (CPU_ISSET(c, &set)) cpus.push_back(c);
  return cpus;
}

// Busy and total jiffies per CPU from /proc/stat.
std::map<int, std::pair<uint64_t, uint64_t>> CpuTimes() {
  std::map<int, std::pair<uint64_t, uint64_t>> out;
  std::ifstream f("/proc/stat");
  std::string line;
  while (std::getline(f, line)) {
    int cpu;
    unsigned long long v[8] = {};
    if (std::sscanf(line.c_str(), "cpu%d %llu %llu %llu %llu %llu %llu %llu %llu", &cpu, &v[0], &v[1], &v[2],
                    &v[3], &v[4], &v[5], &v[6], &v[7]) != 9)
      continue;
    uint64_t total = 0;
    for (auto x : v) total += x;
    out[cpu] = {total - v[3] - v[4], total};  // idle and iowait are not busy
  }
  return out;
}

const std::vector<int>& AllowedCpus() {
  static const std::vector<int> cpus = ReadAllowedCpus();
  return cpus;
}

int IdlestCpu(const std::vector<int>& cpus) {
  auto a = CpuTimes();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  auto b = CpuTimes();
  int best = cpus.empty() ? -1 : cpus.back();
  double bestBusy = 2;
  for (int c : cpus) {
    if (!a.count(c) || !b.count(c)) continue;
    double total = static_cast<double>(b[c].second - a[c].second);
    double busy = total > 0 ? static_cast<double>(b[c].first - a[c].first) / total : 1;
    if (busy < bestBusy) {
      bestBusy = busy;
      best = c;
    }
  }
  return best;
}

void PinThisThread(const std::vector<int>& cpus, const char* name) {
  pthread_setname_np(pthread_self(), name);  // so that perf and top tell the threads apart
  if (cpus.empty()) return;
  cpu_set_t set;
  CPU_ZERO(&set);
  for (int c : cpus) CPU_SET(c, &set);
  pthread_setaffinity_np(pthread_self(), sizeof set, &set);
}

double LoadAverage() {
  std::ifstream f("/proc/loadavg");
  double one = 0;
  f >> one;
  return one;
}

enum class Mode { Relay, Plain };

// The same socket buffers the relay asks for, so that neither side of the comparison loses datagrams
// in the kernel.
void BigBuffers(ENetHost* h) {
  enet_socket_set_option(h->socket, ENET_SOCKOPT_RCVBUF, 4 << 20);
  enet_socket_set_option(h->socket, ENET_SOCKOPT_SNDBUF, 4 << 20);
}

// ---- the plain forwarder ----

constexpr uint8_t kPlainJoin = 0xF0;
constexpr uint8_t kPlainCall = 0xA1;
constexpr uint8_t kPlainPosition = 0xA2;

// Forwards every packet of a member to the other members of its group, as received.
class PlainForwarder {
 public:
  bool Start(uint16_t& port) {
    ENetAddress a{};
    enet_address_set_host_ip(&a, "127.0.0.1");
    a.port = 0;
    host_ = enet_host_create(&a, ENET_PROTOCOL_MAXIMUM_PEER_ID, 2, 0, 0);
    if (!host_) return false;
    port = host_->address.port;
    BigBuffers(host_);
    return true;
  }
  void Service(uint32_t timeoutMs) {
    ENetEvent ev;
    int r = enet_host_service(host_, &ev, timeoutMs);
    while (r > 0) {
      if (ev.type == ENET_EVENT_TYPE_RECEIVE) {
        Handle(ev.peer, ev.packet, ev.channelID);
        enet_packet_destroy(ev.packet);
      }
      r = enet_host_check_events(host_, &ev);
    }
    enet_host_flush(host_);
  }
  ~PlainForwarder() {
    if (host_) enet_host_destroy(host_);
  }

 private:
  void Handle(ENetPeer* from, ENetPacket* p, uint8_t channel) {
    if (p->dataLength >= 6 && p->data[0] == kPlainJoin) {
      uint32_t group;
      std::memcpy(&group, p->data + 1, 4);
      auto& g = groups_[group];
      g.push_back(from);
      from->data = &g;
      return;
    }
    auto* g = static_cast<std::vector<ENetPeer*>*>(from->data);
    if (!g) return;
    ENetPacket* out = enet_packet_create(p->data, p->dataLength, p->flags & ENET_PACKET_FLAG_RELIABLE);
    for (ENetPeer* to : *g)
      if (to != from) enet_peer_send(to, channel, out);
    if (out->referenceCount == 0) enet_packet_destroy(out);
  }
  ENetHost* host_ = nullptr;
  std::map<uint32_t, std::vector<ENetPeer*>> groups_;
};

// ---- simulated members ----

struct Member {
  ENetPeer* peer = nullptr;
  int team = 0;
  int slot = 0;
  int32_t actor = 0;
  bool connected = false;
  bool welcomed = false;
  bool requested = false;
  bool ready = false;
  uint64_t nextFrame = 0;
  int frame = 0;
  size_t callsSeen = 0;  // calls received from the master, for matching with their send times
};

struct TeamState {
  std::vector<uint64_t> callSentUs;  // the master's calls in order
  bool created = false;
};

struct Result {
  double offered = 0, delivered = 0, p50 = 0, p99 = 0, max = 0;
  double setupSeconds = 0;
  double relayDropped = 0;
  double serverCpu = 0;      // the server thread's CPU time per second of the window
  double serverStarved = 0;  // its time runnable but waiting for its core, likewise
  double clientCpuMax = 0;   // the busiest client thread's, likewise
  int clientThreads = 0;
  int serverCore = -1;
  double loadAverage = 0;  // the machine's one-minute load average as the run began
  bool ok = false;
};

struct LoadPlan {
  Mode mode;
  int teams;
  double rate;  // multiplier of the game's send rates
  double warmup = 0.5;
  double window = 2.0;
};

class Generator {
 public:
  Generator(const LoadPlan& plan, uint16_t port, int firstTeam, int teams)
      : plan_(plan), port_(port), firstTeam_(firstTeam), teamCount_(teams) {}

  bool Connect() {
    host_ = enet_host_create(nullptr, static_cast<size_t>(teamCount_) * 4, 2, 0, 0);
    if (!host_) return false;
    BigBuffers(host_);
    ENetAddress a{};
    enet_address_set_host_ip(&a, "127.0.0.1");
    a.port = port_;
    teams_.resize(static_cast<size_t>(teamCount_));
    for (int t = 0; t < teamCount_; ++t)
      for (int s = 0; s < 4; ++s) {
        auto m = std::make_unique<Member>();
        m->team = t;
        m->slot = s;
        m->peer = enet_host_connect(host_, &a, 2, 0);
        if (!m->peer) return false;
        m->peer->data = m.get();
        members_.push_back(std::move(m));
      }
    return true;
  }

  // Connects, greets and joins every member (the relay) or registers its group (the forwarder).
  bool Setup(double seconds) {
    auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < end) {
      Pump(1);
      if (std::all_of(members_.begin(), members_.end(), [](auto& m) { return m->ready; })) return true;
    }
    return false;
  }

  // How far set-up got, for the error line when it does not finish.
  std::string Progress() const {
    int connected = 0, welcomed = 0, requested = 0, ready = 0;
    for (auto& m : members_) {
      connected += m->connected;
      welcomed += m->welcomed;
      requested += m->requested;
      ready += m->ready;
    }
    return std::to_string(members_.size()) + " members: " + std::to_string(connected) + " connected, " +
           std::to_string(welcomed) + " welcomed, " + std::to_string(requested) + " asked, " +
           std::to_string(ready) + " ready";
  }

  // Every member runs frames at 60 Hz from its own phase, as the game does: the master queues its call
  // each frame, and every third frame each member queues its position too. All that a frame queued goes
  // out in one flush, so the master's call and position share a datagram as they do in a real client's
  // frame. Between frames the thread keeps receiving, so arrival times are taken as packets come in.
  void Load(std::atomic<bool>& stop, uint64_t windowStart, uint64_t windowEnd) {
    windowStart_ = windowStart;
    windowEnd_ = windowEnd;
    std::mt19937 rng(static_cast<unsigned>(firstTeam_ + 1));
    uint64_t now = NowUs();
    uint64_t framePeriod = static_cast<uint64_t>(1e6 / (60 * plan_.rate));
    for (auto& m : members_) {
      m->nextFrame = now + rng() % framePeriod;
      m->frame = static_cast<int>(rng() % 3);
    }
    double cpuStart = -1;
    while (!stop.load(std::memory_order_relaxed)) {
      now = NowUs();
      if (cpuStart < 0 && now >= windowStart_) cpuStart = ThreadCpuSeconds();
      if (cpuStart >= 0 && cpuInWindow < 0 && now >= windowEnd_) cpuInWindow = ThreadCpuSeconds() - cpuStart;
      for (auto& m : members_) {
        if (now < m->nextFrame) continue;
        if (m->slot == 0) SendCall(*m, now);
        if (m->frame % 3 == 0) SendPosition(*m, now);
        ++m->frame;
        m->nextFrame += framePeriod;
      }
      Pump(0);
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
  }

  void Close() {
    for (auto& m : members_)
      if (m->peer) enet_peer_disconnect_now(m->peer, 0);
    if (host_) enet_host_destroy(host_);
    host_ = nullptr;
  }

  std::vector<uint32_t> latencies;
  uint64_t delivered = 0;
  double cpuInWindow = -1;  // this thread's CPU seconds in the measuring window

 private:
  void Send(Member& m, const Bytes& b, bool reliable) {
    ENetPacket* p = enet_packet_create(b.data(), b.size(), reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
    if (enet_peer_send(m.peer, reliable ? 0 : 1, p) < 0) enet_packet_destroy(p);
  }

  int32_t ViewOf(const Member& m) const { return m.actor * kViewIdsPerActor + 1; }

  void SendCall(Member& m, uint64_t now) {
    scratch_.clear();
    if (plan_.mode == Mode::Relay) {
      teams_[static_cast<size_t>(m.team)].callSentUs.push_back(now);
      EncodeSendRpc(RemoteTarget::All, 1, "SyncSetGhostVisibility", {RpcArg(true)}, scratch_);
    } else {
      // The same size as the relay's call, with the send time inside.
      EncodeSendRpc(RemoteTarget::All, 1, "SyncSetGhostVisibility", {RpcArg(true)}, scratch_);
      scratch_[0] = kPlainCall;
      std::memcpy(scratch_.data() + 1, &now, 8);
    }
    Send(m, scratch_, true);
  }

  void SendPosition(Member& m, uint64_t now) {
    scratch_.clear();
    msg::PositionUpdate u{ViewOf(m), static_cast<uint32_t>(now), {1, 2, 3}, {0, 0, 0, 1}};
    Encode(ClientMessage(u), scratch_);
    if (plan_.mode == Mode::Plain) {
      scratch_[0] = kPlainPosition;
      uint32_t t = static_cast<uint32_t>(now);
      std::memcpy(scratch_.data() + 5, &t, 4);
    }
    Send(m, scratch_, false);
  }

  void Record(uint64_t sentUs, uint64_t now) {
    if (now < windowStart_ || now > windowEnd_) return;
    ++delivered;
    latencies.push_back(static_cast<uint32_t>(std::min<uint64_t>(now - sentUs, UINT32_MAX)));
  }

  void Pump(uint32_t timeoutMs) {
    ENetEvent ev;
    int r = enet_host_service(host_, &ev, timeoutMs);
    while (r > 0) {
      auto* m = static_cast<Member*>(ev.peer->data);
      if (ev.type == ENET_EVENT_TYPE_CONNECT && m) OnConnect(*m);
      if (ev.type == ENET_EVENT_TYPE_RECEIVE) {
        if (m) OnPacket(*m, {ev.packet->data, ev.packet->dataLength});
        enet_packet_destroy(ev.packet);
      }
      r = enet_host_check_events(host_, &ev);
    }
    if (plan_.mode == Mode::Relay) AdvanceJoins();
    enet_host_flush(host_);
  }

  void OnConnect(Member& m) {
    m.connected = true;
    if (plan_.mode == Mode::Plain) {
      Bytes b{kPlainJoin, 0, 0, 0, 0, static_cast<uint8_t>(m.slot)};
      uint32_t group = static_cast<uint32_t>(firstTeam_ + m.team);
      std::memcpy(b.data() + 1, &group, 4);
      Send(m, b, true);
      m.ready = true;
      return;
    }
    Send(m, EncodeClient(msg::Hello{}), true);
  }

  std::string TeamName(int team) const { return Numbered("T", firstTeam_ + team); }

  void AdvanceJoins() {
    for (auto& mp : members_) {
      Member& m = *mp;
      if (!m.welcomed || m.requested) continue;
      if (m.slot == 0) {
        Send(m, EncodeClient(msg::CreateTeam{TeamName(m.team), true, false, 4, "Host", {}}), true);
        m.requested = true;
      } else if (teams_[static_cast<size_t>(m.team)].created) {
        Send(m, EncodeClient(msg::JoinTeam{TeamName(m.team), "Guest", {}}), true);
        m.requested = true;
      }
    }
  }

  void OnPacket(Member& m, std::span<const uint8_t> p) {
    if (p.empty()) return;
    uint64_t now = NowUs();
    if (plan_.mode == Mode::Plain) {
      if (p[0] == kPlainCall && p.size() >= 9) {
        uint64_t sent;
        std::memcpy(&sent, p.data() + 1, 8);
        Record(sent, now);
      } else if (p[0] == kPlainPosition && p.size() >= 9) {
        uint32_t sent;
        std::memcpy(&sent, p.data() + 5, 4);
        uint32_t age = static_cast<uint32_t>(now) - sent;  // modular: the stamp is the low 32 bits
        Record(now - age, now);
      }
      return;
    }
    auto type = static_cast<RelayMsg>(p[0]);
    if (type == RelayMsg::RpcCall) {
      auto& sent = teams_[static_cast<size_t>(m.team)].callSentUs;
      if (m.callsSeen < sent.size()) Record(sent[m.callsSeen], now);
      ++m.callsSeen;
    } else if (type == RelayMsg::PositionSynced && p.size() >= 13) {
      uint32_t sent;
      std::memcpy(&sent, p.data() + 9, 4);
      uint32_t age = static_cast<uint32_t>(now) - sent;  // modular: the stamp is the low 32 bits
      Record(now - age, now);
    } else if (type == RelayMsg::Welcome) {
      m.welcomed = true;
    } else if (type == RelayMsg::TeamEntered) {
      RelayMessage msg;
      std::string error;
      if (!Decode(p, msg, error)) return;
      m.actor = std::get<msg::TeamEntered>(msg).localActor;
      if (m.slot == 0) teams_[static_cast<size_t>(m.team)].created = true;
      Send(m, EncodeClient(msg::SpawnViews{{0, ViewOf(m), 1, "Prefabs/Player", {}, {}}}), true);
      m.ready = true;
    }
  }

  LoadPlan plan_;
  uint16_t port_;
  int firstTeam_, teamCount_;
  ENetHost* host_ = nullptr;
  std::vector<std::unique_ptr<Member>> members_;
  std::vector<TeamState> teams_;
  uint64_t windowStart_ = 0, windowEnd_ = 0;
  Bytes scratch_;
};

Result RunLoad(const LoadPlan& plan) {
  Result res;
  EnsureEnet();
  std::atomic<bool> stopServer{false};
  uint16_t port = 0;
  std::unique_ptr<EnetRelayServer> relay;
  std::unique_ptr<PlainForwarder> plain;
  if (plan.mode == Mode::Relay) {
    relay = std::make_unique<EnetRelayServer>();
    EnetServerOptions o;
    o.port = 0;
    o.maxPeers = ENET_PROTOCOL_MAXIMUM_PEER_ID;
    std::string error;
    if (!relay->Start(o, &error)) return res;
    port = relay->port();
  } else {
    plain = std::make_unique<PlainForwarder>();
    if (!plain->Start(port)) return res;
  }
  std::atomic<bool> measuring{false};
  std::atomic<double> serverCpu{0}, serverWait{0};
  std::vector<int> cpus = AllowedCpus();
  int serverCpu0 = IdlestCpu(cpus);
  std::vector<int> clientCpus;
  for (int c : cpus)
    if (c != serverCpu0) clientCpus.push_back(c);
  if (clientCpus.empty()) clientCpus = cpus;  // one core: nothing to keep apart
  res.serverCore = serverCpu0;
  res.loadAverage = LoadAverage();
  std::thread server([&] {
    PinThisThread({serverCpu0}, plan.mode == Mode::Relay ? "sv-relay" : "sv-plain");
    double cpuStart = -1, waitStart = 0;
    bool measured = false;
    while (!stopServer.load(std::memory_order_relaxed)) {
      if (relay)
        relay->Service(1);
      else
        plain->Service(1);
      if (cpuStart < 0 && measuring.load(std::memory_order_relaxed)) {
        cpuStart = ThreadCpuSeconds();
        waitStart = ThreadRunQueueWaitSeconds();
      }
      if (cpuStart >= 0 && !measured && !measuring.load(std::memory_order_relaxed)) {
        serverCpu = ThreadCpuSeconds() - cpuStart;
        serverWait = ThreadRunQueueWaitSeconds() - waitStart;
        measured = true;
      }
    }
  });

  // Enough client threads that none of them comes near a full core (genCpuMax shows it), on the cores
  // the server does not use.
  int threads = std::clamp(static_cast<int>(clientCpus.size()), 1, 10);
  threads = std::min(threads, plan.teams);
  std::vector<std::unique_ptr<Generator>> gens;
  int first = 0;
  for (int i = 0; i < threads; ++i) {
    int n = plan.teams / threads + (i < plan.teams % threads ? 1 : 0);
    gens.push_back(std::make_unique<Generator>(plan, port, first, n));
    first += n;
  }
  auto setupStart = Clock::now();
  std::atomic<int> ready{0}, failed{0};
  std::atomic<bool> go{false}, stop{false};
  std::atomic<uint64_t> windowStart{0}, windowEnd{0};
  std::vector<std::thread> workers;
  for (auto& g : gens)
    workers.emplace_back([&, gp = g.get()] {
      PinThisThread(clientCpus, "sv-bench-client");
      if (!gp->Connect() || !gp->Setup(30)) {
        std::fprintf(stderr, "set-up failed: %s\n", gp->Progress().c_str());
        ++failed;
      }
      ++ready;
      while (!go.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      if (failed.load() == 0) gp->Load(stop, windowStart.load(), windowEnd.load());
    });
  while (ready.load() < threads) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  res.setupSeconds = std::chrono::duration<double>(Clock::now() - setupStart).count();
  uint64_t now = NowUs();
  windowStart = now + static_cast<uint64_t>(plan.warmup * 1e6);
  windowEnd = windowStart + static_cast<uint64_t>(plan.window * 1e6);
  go = true;
  if (failed.load() == 0) {
    std::this_thread::sleep_for(std::chrono::duration<double>(plan.warmup));
    measuring = true;
    std::this_thread::sleep_for(std::chrono::duration<double>(plan.window));
    measuring = false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  stop = true;
  for (auto& w : workers) w.join();
  for (auto& g : gens) g->Close();
  stopServer = true;
  server.join();
  if (relay) {
    auto& rs = relay->relay().stats();
    res.relayDropped = static_cast<double>(rs.TotalDropped());
    if (rs.TotalDropped())
      for (size_t i = 0; i < rs.dropped.size(); ++i)
        if (rs.dropped[i])
          std::fprintf(stderr, "relay dropped %llu: %s\n", static_cast<unsigned long long>(rs.dropped[i]),
                       ToString(static_cast<DropReason>(i)));
  }
  if (failed.load() != 0) return res;

  std::vector<uint32_t> all;
  uint64_t delivered = 0;
  for (auto& g : gens) {
    delivered += g->delivered;
    all.insert(all.end(), g->latencies.begin(), g->latencies.end());
  }
  std::sort(all.begin(), all.end());
  auto pct = [&](double q) {
    return all.empty() ? 0.0 : static_cast<double>(all[static_cast<size_t>(q * (all.size() - 1))]);
  };
  res.offered = plan.teams * (60.0 * 3 + 4 * 20.0 * 3) * plan.rate;
  res.delivered = static_cast<double>(delivered) / plan.window;
  res.p50 = pct(0.5);
  res.p99 = pct(0.99);
  res.max = all.empty() ? 0 : all.back();
  res.serverCpu = serverCpu.load() / plan.window;
  res.serverStarved = serverWait.load() / plan.window;
  for (auto& g : gens) res.clientCpuMax = std::max(res.clientCpuMax, g->cpuInWindow / plan.window);
  res.clientThreads = threads;
  res.ok = true;
  return res;
}

std::mutex gResultsMutex;
std::map<int, std::pair<Result, Result>> gResults;  // teams -> relay, plain

void Report(benchmark::State& st, const Result& r) {
  if (!r.ok) {
    st.SkipWithError("set-up failed: the server did not take every member in time");
    return;
  }
  st.counters["offered/s"] = r.offered;
  st.counters["delivered/s"] = r.delivered;
  st.counters["p50_us"] = r.p50;
  st.counters["p99_us"] = r.p99;
  st.counters["max_us"] = r.max;
  st.counters["setup_s"] = r.setupSeconds;
  st.counters["server_cpu"] = r.serverCpu;
  st.counters["server_starved"] = r.serverStarved;
  st.counters["client_cpu_max"] = r.clientCpuMax;
  st.counters["client_threads"] = r.clientThreads;
  st.counters["server_core"] = r.serverCore;
  st.counters["loadavg"] = r.loadAverage;
}

// Args: teams, then 0 for the relay or 1 for the plain forwarder. Each team count runs the relay and then
// the forwarder, so that both see the machine in the same state.
void BM_Load(benchmark::State& st) {
  Mode mode = st.range(1) == 0 ? Mode::Relay : Mode::Plain;
  LoadPlan plan{mode, static_cast<int>(st.range(0)), 1.0};
  st.SetLabel(mode == Mode::Relay ? "relay" : "plain forwarder");
  Result r;
  for (auto _ : st) {
    r = RunLoad(plan);
    st.SetIterationTime(plan.window);
  }
  Report(st, r);
  std::lock_guard lock(gResultsMutex);
  auto& slot = gResults[plan.teams];
  (mode == Mode::Relay ? slot.first : slot.second) = r;
}
// 1000 teams is about the most that one relay's 4095 peer slots hold. The steps are close around 250 to
// 400, where one server thread runs out on this kind of machine.
void LoadArgs(benchmark::internal::Benchmark* b) {
  for (int teams : {10, 100, 200, 250, 300, 350, 400, 500, 1000}) {
    b->Args({teams, 0});
    b->Args({teams, 1});
  }
}
BENCHMARK(BM_Load)
    ->Apply(LoadArgs)
    ->ArgNames({"teams", "plain"})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// ---- memory per idle member ----

long RssKiB(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(f, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

void BM_IdleMemberMemory(benchmark::State& st) {
  int members = static_cast<int>(st.range(0));
  double perMember = 0;
  for (auto _ : st) {
    // The real server in a fresh process, so that nothing of this one's heap hides its growth.
    int pipeFd[2];
    if (::pipe(pipeFd) != 0) {
      st.SkipWithError("pipe");
      return;
    }
    pid_t child = ::fork();
    if (child == 0) {
      ::dup2(pipeFd[1], STDOUT_FILENO);
      ::close(pipeFd[0]);
      ::close(pipeFd[1]);
      ::execl(SV_RELAY_BIN, SV_RELAY_BIN, "--port", "0", "--quiet", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(pipeFd[1]);
    std::string banner;
    char ch;
    while (::read(pipeFd[0], &ch, 1) == 1 && ch != '\n') banner += ch;
    ::close(pipeFd[0]);
    uint16_t port = 0;
    if (banner.rfind("listening on ", 0) == 0)
      port = static_cast<uint16_t>(std::stoi(banner.substr(banner.rfind(':') + 1)));
    if (port == 0) {
      st.SkipWithError("the relay did not start");
      ::kill(child, SIGKILL);
      ::waitpid(child, nullptr, 0);
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    long before = RssKiB(child);

    EnsureEnet();
    ENetHost* host = enet_host_create(nullptr, static_cast<size_t>(members), 2, 0, 0);
    ENetAddress a{};
    enet_address_set_host_ip(&a, "127.0.0.1");
    a.port = port;
    std::vector<ENetPeer*> peers;
    for (int i = 0; i < members; ++i) {
      peers.push_back(enet_host_connect(host, &a, 2, 0));
      peers.back()->data = reinterpret_cast<void*>(static_cast<intptr_t>(i));
    }
    Properties props{{"SkinID", int32_t{3}},
                     {"Difficulty", int32_t{1}},
                     {"PlayerSex", std::string("Female")},
                     {"IsInGame", false}};
    std::vector<int> stage(static_cast<size_t>(members), 0);  // 0 connecting, 1 greeted, 2 asked, 3 in
    int inTeam = 0;
    auto end = Clock::now() + std::chrono::seconds(30);
    auto send = [&](int i, const Bytes& b) {
      enet_peer_send(peers[static_cast<size_t>(i)], 0,
                     enet_packet_create(b.data(), b.size(), ENET_PACKET_FLAG_RELIABLE));
    };
    while (inTeam < members && Clock::now() < end) {
      ENetEvent ev;
      int r = enet_host_service(host, &ev, 1);
      while (r > 0) {
        int i = static_cast<int>(reinterpret_cast<intptr_t>(ev.peer->data));
        if (ev.type == ENET_EVENT_TYPE_CONNECT) send(i, EncodeClient(msg::Hello{}));
        if (ev.type == ENET_EVENT_TYPE_RECEIVE) {
          auto t = static_cast<RelayMsg>(ev.packet->data[0]);
          if (t == RelayMsg::Welcome) stage[static_cast<size_t>(i)] = 1;
          if (t == RelayMsg::TeamEntered && stage[static_cast<size_t>(i)] == 2) {
            stage[static_cast<size_t>(i)] = 3;
            ++inTeam;
          }
          enet_packet_destroy(ev.packet);
        }
        r = enet_host_check_events(host, &ev);
      }
      for (int i = 0; i < members; ++i) {
        if (stage[static_cast<size_t>(i)] != 1) continue;
        std::string name = Numbered("M", i / 4);
        std::string nick = Numbered("Hunter", i);
        if (i % 4 == 0) {
          send(i, EncodeClient(msg::CreateTeam{name, true, true, 4, nick, props}));
          stage[static_cast<size_t>(i)] = 2;
        } else if (stage[static_cast<size_t>(i - i % 4)] == 3) {
          send(i, EncodeClient(msg::JoinTeam{name, nick, props}));
          stage[static_cast<size_t>(i)] = 2;
        }
      }
      enet_host_flush(host);
    }
    // Idle: let the relay settle (acknowledgements, pings), then read its memory.
    for (int k = 0; k < 300; ++k) {
      ENetEvent ev;
      while (enet_host_service(host, &ev, 1) > 0)
        if (ev.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(ev.packet);
    }
    long after = RssKiB(child);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    enet_host_destroy(host);
    if (inTeam < members) {
      st.SkipWithError("not every member got into a team");
      return;
    }
    perMember = static_cast<double>(after - before) * 1024.0 / members;
  }
  st.counters["relay_bytes/member"] = perMember;
  st.counters["preallocated_slot_bytes"] = static_cast<double>(sizeof(ENetPeer) + 2 * sizeof(ENetChannel));
}
BENCHMARK(BM_IdleMemberMemory)
    ->Arg(1000)
    ->Arg(2000)
    ->ArgName("members")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void PrintTable() {
  if (gResults.empty()) return;
  std::printf(
      "\nserver: one thread pinned to the least busy core; clients: their own threads on every other "
      "core\ncpu: the server thread's share of its core; wait: its time runnable but kept off its core "
      "by other work\n(relay/plain); cl: the busiest client thread's share of a core\n");
  std::printf("%-5s | %8s | %9s %7s %7s %5s | %9s %7s %7s %5s | %5s %9s %4s %5s | %6s\n", "teams",
              "offered/s", "relay/s", "p50 us", "p99 us", "cpu", "plain/s", "p50 us", "p99 us", "cpu", "core",
              "wait", "cl", "load", "relay%");
  for (auto& [teams, rp] : gResults) {
    auto& [r, p] = rp;
    if (!r.ok || !p.ok) continue;
    std::printf(
        "%-5d | %8.0f | %9.0f %7.0f %7.0f %4.0f%% | %9.0f %7.0f %7.0f %4.0f%% | %2d/%-2d %3.0f%%/%3.0f%% "
        "%3.0f%% "
        "%5.1f | %5.1f%%\n",
        teams, r.offered, r.delivered, r.p50, r.p99, 100 * r.serverCpu, p.delivered, p.p50, p.p99,
        100 * p.serverCpu, r.serverCore, p.serverCore, 100 * r.serverStarved, 100 * p.serverStarved,
        100 * std::max(r.clientCpuMax, p.clientCpuMax), r.loadAverage,
        p.delivered > 0 ? 100.0 * r.delivered / p.delivered : 0.0);
  }
}

}  // namespace

int main(int argc, char** argv) {
  AllowedCpus();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  PrintTable();
  return 0;
}
