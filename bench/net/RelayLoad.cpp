// Load on the relay over loopback ENet, side by side with a plain ENet forwarder doing the same fan-out
// without our protocol (no decoding, checks, teams, rate limits or redirects) on as many threads.
//
// T teams of 4 members. Per team: the master sends one bool call to All at 60 Hz; every member sends a
// position update at 20 Hz. Simulated members run on generator threads, each owning whole teams, so a
// sender and its receivers share a clock. Three relay set-ups, each beside the forwarder:
//   relay      one thread: the front port holds every team (--shards 0)
//   sharded    K shard threads in this process; members connect to the front and follow its redirects
//   2 relays   two shadowvorn-relay processes with K/2 shards each sharing a directory in a redis-server;
//              half the members come in through each, teams live where they were made
// Reported per run:
//   offered/s    deliveries the load asks for (T * (60 * 3 + 4 * 20 * 3) at rate 1)
//   delivered/s  deliveries that arrived in the measuring window
//   p50_us p99_us latency from send to arrival
// and, at the end, a table of each set-up with the forwarder: the relay's share of the forwarder's
// throughput, the busiest server thread's CPU, all server threads' CPU, their run-queue wait, and the
// busiest client thread's CPU. A point is only worth reading when the wait is near zero (the servers had
// their cores) and the clients are well below a core.
//
// BM_VoiceLoad runs 100 teams on one relay thread without and with every member talking, and reports the
// relay CPU that voice adds per member.
//
// BM_IdleMemberMemory starts shadowvorn-relay (sharded, as it starts by default) in a child process,
// fills it with idle members in teams of four (nickname and four properties each, as the game sets), and
// reports the growth of the relay's resident memory per member, plus the ENet peer slot that each host
// preallocates. BM_IdleCpu reports the relay process's CPU with 0 and with 10 idle teams.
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
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "net/core/Enet.h"
#include "net/core/RelayService.h"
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

// The `n` least busy of `cpus` over a short look.
std::vector<int> IdlestCpus(const std::vector<int>& cpus, size_t n) {
  auto a = CpuTimes();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  auto b = CpuTimes();
  std::vector<std::pair<double, int>> busy;
  for (int c : cpus) {
    double total = a.count(c) && b.count(c) ? static_cast<double>(b[c].second - a[c].second) : 0;
    busy.emplace_back(total > 0 ? static_cast<double>(b[c].first - a[c].first) / total : 1, c);
  }
  std::sort(busy.begin(), busy.end());
  std::vector<int> out;
  for (size_t i = 0; i < busy.size() && i < n; ++i) out.push_back(busy[i].second);
  return out;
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

enum class Mode { Relay, Sharded, TwoRelays, Plain };

const char* ModeName(Mode m) {
  switch (m) {
    case Mode::Relay:
      return "relay";
    case Mode::Sharded:
      return "sharded";
    case Mode::TwoRelays:
      return "2 relays";
    case Mode::Plain:
      return "plain forwarder";
  }
  return "?";
}

// The same socket buffers the relay asks for, so that neither side of the comparison loses datagrams
// in the kernel.
void BigBuffers(ENetHost* h) {
  enet_socket_set_option(h->socket, ENET_SOCKOPT_RCVBUF, 4 << 20);
  enet_socket_set_option(h->socket, ENET_SOCKOPT_SNDBUF, 4 << 20);
}

// ---- server threads and processes ----

// Run and run-queue-wait seconds of each thread of `pid` whose name starts with one of `prefixes`.
struct ThreadTime {
  double run = 0, wait = 0;
};
std::map<std::string, ThreadTime> ThreadTimes(pid_t pid, const std::vector<std::string>& prefixes) {
  std::map<std::string, ThreadTime> out;
  std::error_code ec;
  for (auto& e : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    std::ifstream comm(e.path() / "comm");
    std::string name;
    std::getline(comm, name);
    bool wanted = false;
    for (auto& p : prefixes) wanted = wanted || name.rfind(p, 0) == 0;
    if (!wanted) continue;
    std::ifstream st(e.path() / "schedstat");
    unsigned long long run = 0, wait = 0;
    st >> run >> wait;
    out[name + "/" + e.path().filename().string()] = {static_cast<double>(run) * 1e-9,
                                                      static_cast<double>(wait) * 1e-9};
  }
  return out;
}

void PinThreadsOf(pid_t pid, const std::string& prefix, const std::vector<int>& cpus) {
  cpu_set_t set;
  CPU_ZERO(&set);
  for (int c : cpus) CPU_SET(c, &set);
  for (auto& [key, t] : ThreadTimes(pid, {prefix})) {
    pid_t tid = static_cast<pid_t>(std::stol(key.substr(key.rfind('/') + 1)));
    sched_setaffinity(tid, sizeof set, &set);
  }
}

// A child process with its standard output on a pipe, on the given cores, killed when this goes.
struct Child {
  pid_t pid = -1;
  int out = -1;
  Child(const std::vector<std::string>& argv, const std::vector<int>& cpus) {
    int fds[2];
    if (::pipe(fds) != 0) return;
    pid = ::fork();
    if (pid == 0) {
      ::dup2(fds[1], STDOUT_FILENO);
      ::close(fds[0]);
      ::close(fds[1]);
      if (!cpus.empty()) {
        cpu_set_t set;
        CPU_ZERO(&set);
        for (int c : cpus) CPU_SET(c, &set);
        sched_setaffinity(0, sizeof set, &set);
      }
      std::vector<char*> a;
      for (auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
      a.push_back(nullptr);
      ::execv(a[0], a.data());
      ::_exit(127);
    }
    ::close(fds[1]);
    out = fds[0];
  }
  // The first line of its output starting with `prefix` (blocking; the relay prints at once).
  std::string Line(const std::string& prefix) {
    std::string l;
    char ch;
    while (::read(out, &ch, 1) == 1) {
      if (ch != '\n') {
        l += ch;
        continue;
      }
      if (l.rfind(prefix, 0) == 0) return l;
      l.clear();
    }
    return {};
  }
  ~Child() {
    if (pid > 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
    if (out >= 0) ::close(out);
  }
};

uint16_t PortOf(const std::string& banner) {
  size_t colon = banner.rfind(':');
  return colon == std::string::npos ? 0 : static_cast<uint16_t>(std::stoi(banner.substr(colon + 1)));
}

// ---- the plain forwarder ----

constexpr uint8_t kPlainJoin = 0xF0;
constexpr uint8_t kPlainCall = 0xA1;
constexpr uint8_t kPlainPosition = 0xA2;

// Forwards every packet of a member to the other members of its group, as received.
class PlainForwarder {
 public:
  bool Start(uint16_t& port, size_t slots) {
    ENetAddress a{};
    enet_address_set_host_ip(&a, "127.0.0.1");
    a.port = 0;
    host_ = enet_host_create(&a, slots, 2, 0, 0);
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
  int hops = 0;
  uint64_t nextFrame = 0;
  uint64_t nextVoice = 0;
  uint16_t voiceSequence = 0;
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
  double serverCpuMax = 0;   // the busiest server thread's CPU time per second of the window
  double serverCpuSum = 0;   // all server threads', likewise
  double serverStarved = 0;  // their time runnable but waiting for a core, likewise
  double clientCpuMax = 0;   // the busiest client thread's, likewise
  int serverThreads = 0;
  int clientThreads = 0;
  double loadAverage = 0;     // the machine's one-minute load average as the run began
  double voiceDelivered = 0;  // voice packets that arrived in the window, per second
  bool ok = false;
};

struct LoadPlan {
  Mode mode;
  int teams;
  int threads;        // server threads: shards (over both relays), or forwarders
  double rate = 1.0;  // multiplier of the game's send rates
  double warmup = 0.5;
  double window = 2.0;
  bool voice = false;  // every member also talks: one Opus-sized voice packet every 20 ms
};

class Generator {
 public:
  Generator(const LoadPlan& plan, std::vector<uint16_t> ports, int firstTeam, int teams)
      : plan_(plan), ports_(std::move(ports)), firstTeam_(firstTeam), teamCount_(teams) {}

  bool Connect() {
    // Twice the members: a redirected member connects again before its first link is gone.
    host_ = enet_host_create(nullptr, static_cast<size_t>(teamCount_) * 8, 2, 0, 0);
    if (!host_) return false;
    BigBuffers(host_);
    teams_.resize(static_cast<size_t>(teamCount_));
    for (int t = 0; t < teamCount_; ++t)
      for (int s = 0; s < 4; ++s) {
        auto m = std::make_unique<Member>();
        m->team = t;
        m->slot = s;
        if (!Dial(*m, "127.0.0.1", ports_[static_cast<size_t>(firstTeam_ + t) % ports_.size()])) return false;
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
    int connected = 0, welcomed = 0, requested = 0, ready = 0, hops = 0;
    for (auto& m : members_) {
      connected += m->connected;
      welcomed += m->welcomed;
      requested += m->requested;
      ready += m->ready;
      hops += m->hops;
    }
    return std::to_string(members_.size()) + " members: " + std::to_string(connected) + " connected, " +
           std::to_string(welcomed) + " welcomed, " + std::to_string(requested) + " asked, " +
           std::to_string(ready) + " ready, " + std::to_string(hops) + " redirects";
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
    const uint64_t voicePeriod = 20000;
    for (auto& m : members_) {
      m->nextFrame = now + rng() % framePeriod;
      m->nextVoice = now + rng() % voicePeriod;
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
      if (plan_.voice && IsRelay())
        for (auto& m : members_) {
          if (now < m->nextVoice) continue;
          SendVoice(*m);
          m->nextVoice += voicePeriod;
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
  uint64_t voiceDelivered = 0;
  double cpuInWindow = -1;  // this thread's CPU seconds in the measuring window

 private:
  bool Dial(Member& m, const std::string& host, uint16_t port) {
    ENetAddress a{};
    enet_address_set_host_ip(&a, host.c_str());
    a.port = port;
    m.peer = enet_host_connect(host_, &a, 2, 0);
    if (!m.peer) return false;
    m.peer->data = &m;
    m.connected = m.welcomed = m.requested = false;
    return true;
  }

  bool IsRelay() const { return plan_.mode != Mode::Plain; }

  void Send(Member& m, const Bytes& b, bool reliable) {
    ENetPacket* p = enet_packet_create(b.data(), b.size(), reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
    if (enet_peer_send(m.peer, reliable ? 0 : 1, p) < 0) enet_packet_destroy(p);
  }

  int32_t ViewOf(const Member& m) const { return m.actor * kViewIdsPerActor + 1; }

  void SendCall(Member& m, uint64_t now) {
    scratch_.clear();
    if (IsRelay()) {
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

  // About what the game's encoder makes of 20 ms of speech at 16 kbit/s.
  void SendVoice(Member& m) {
    scratch_.clear();
    Encode(ClientMessage(msg::Voice{m.voiceSequence++, Bytes(40, 0x5A)}), scratch_);
    Send(m, scratch_, false);
  }

  void SendPosition(Member& m, uint64_t now) {
    scratch_.clear();
    msg::PositionUpdate u{ViewOf(m), static_cast<uint32_t>(now), {1, 2, 3}, {0, 0, 0, 1}};
    Encode(ClientMessage(u), scratch_);
    if (!IsRelay()) {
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
    if (IsRelay()) AdvanceJoins();
    enet_host_flush(host_);
  }

  void OnConnect(Member& m) {
    m.connected = true;
    if (!IsRelay()) {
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
    if (!IsRelay()) {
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
    } else if (type == RelayMsg::VoiceFrom) {
      if (now >= windowStart_ && now <= windowEnd_) ++voiceDelivered;
    } else if (type == RelayMsg::Welcome) {
      m.welcomed = true;
    } else if (type == RelayMsg::Redirect) {
      // As the game's client does: leave, connect where the team lives, greet and ask again there.
      RelayMessage msg;
      std::string error;
      if (!Decode(p, msg, error)) return;
      auto& r = std::get<msg::Redirect>(msg);
      ENetPeer* old = m.peer;
      old->data = nullptr;
      enet_peer_disconnect(old, 0);
      ++m.hops;
      Dial(m, r.host, r.port);
    } else if (type == RelayMsg::TeamEntered) {
      RelayMessage msg;
      std::string error;
      if (!Decode(p, msg, error)) return;
      m.actor = std::get<msg::TeamEntered>(msg).localActor;
      if (m.slot == 0) teams_[static_cast<size_t>(m.team)].created = true;
      Send(m, EncodeClient(msg::SpawnViews{{0, ViewOf(m), 1, "Prefabs/Player", {}, {}}}), true);
      m.ready = true;
    } else if (type == RelayMsg::TeamRequestFailed) {
      m.requested = false;  // asked too early (the team was on its way): ask again
    }
  }

  LoadPlan plan_;
  std::vector<uint16_t> ports_;
  int firstTeam_, teamCount_;
  ENetHost* host_ = nullptr;
  std::vector<std::unique_ptr<Member>> members_;
  std::vector<TeamState> teams_;
  uint64_t windowStart_ = 0, windowEnd_ = 0;
  Bytes scratch_;
};

// The servers of one run: started on `cpus`, stopped when this goes.
class Servers {
 public:
  bool Start(const LoadPlan& plan, const std::vector<int>& cpus) {
    plan_ = plan;
    cpus_ = cpus;
    EnsureEnet();
    size_t members = static_cast<size_t>(plan.teams) * 4;
    switch (plan.mode) {
      case Mode::Relay:
      case Mode::Sharded: {
        RelayServiceOptions o;
        o.server.port = 0;
        o.server.maxPeers = std::min<size_t>(members + 64, ENET_PROTOCOL_MAXIMUM_PEER_ID);
        // Every simulated member comes from 127.0.0.1: no flood, so no per-address cap.
        o.server.guard.halfOpenPerAddress = ENET_PROTOCOL_MAXIMUM_PEER_ID;
        o.server.guard.halfOpenTotal = ENET_PROTOCOL_MAXIMUM_PEER_ID;
        o.shards = plan.mode == Mode::Relay ? 0 : plan.threads;
        std::string error;
        if (!relay_.Start(o, &error)) {
          std::fprintf(stderr, "relay: %s\n", error.c_str());
          return false;
        }
        ports_ = {relay_.port()};
        // With shards the front only hands out redirects: it waits as the relay's own loop does, so it
        // does not spin on the cores the shards need. Alone it holds the teams and is served as busily
        // as the forwarder is.
        uint32_t wait = plan.mode == Mode::Relay ? 1 : 100;
        threads_.emplace_back([this, wait] {
          PinThisThread(cpus_, "sv-front");
          while (!stop_.load(std::memory_order_relaxed)) relay_.Service(wait);
        });
        PinThreadsOf(::getpid(), "sv-shard", cpus_);
        prefixes_ = {"sv-front", "sv-shard"};
        pid_ = ::getpid();
        return true;
      }
      case Mode::Plain: {
        size_t slots =
            std::min<size_t>(members / static_cast<size_t>(plan.threads) + 64, ENET_PROTOCOL_MAXIMUM_PEER_ID);
        for (int i = 0; i < plan.threads; ++i) {
          auto f = std::make_unique<PlainForwarder>();
          uint16_t port = 0;
          if (!f->Start(port, slots)) return false;
          ports_.push_back(port);
          plain_.push_back(std::move(f));
        }
        for (int i = 0; i < plan.threads; ++i)
          threads_.emplace_back([this, i] {
            PinThisThread(cpus_, "sv-plain");
            while (!stop_.load(std::memory_order_relaxed)) plain_[static_cast<size_t>(i)]->Service(1);
          });
        prefixes_ = {"sv-plain"};
        pid_ = ::getpid();
        return true;
      }
      case Mode::TwoRelays: {
        char tmpl[] = "/tmp/sv-bench-redis-XXXXXX";
        if (!::mkdtemp(tmpl)) return false;
        redisDir_ = tmpl;
        std::string sock = redisDir_ + "/redis.sock";
        // Redis on the last server core, which the shards need least (it is asked at each team's making
        // and by each relay's refresher a few times a second); not on the clients', whose delays it would
        // add to the relay's.
        std::vector<int> redisCpus(cpus_.end() - std::min<std::ptrdiff_t>(1, std::ssize(cpus_)), cpus_.end());
        redis_ = std::make_unique<Child>(
            std::vector<std::string>{"/usr/bin/redis-server", "--port", "0", "--unixsocket", sock, "--save",
                                     "", "--appendonly", "no", "--dir", redisDir_},
            redisCpus);
        if (redis_->pid <= 0) return false;
        for (int i = 0; i < 200 && ::access(sock.c_str(), F_OK) != 0; ++i)
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
        int each = std::max(plan.threads / 2, 1);
        std::string perRelay =
            std::to_string(std::min<size_t>(members / 2 + 64, ENET_PROTOCOL_MAXIMUM_PEER_ID));
        for (int r = 0; r < 2; ++r) {
          // Each relay's shards on its half of the server cores; its front and directory threads, idle
          // once the teams are made, on any of them.
          std::vector<int> mine;
          for (size_t c = 0; c < cpus_.size(); ++c)
            if (static_cast<int>(c % 2) == r || cpus_.size() == 1) mine.push_back(cpus_[c]);
          relays_.push_back(std::make_unique<Child>(
              std::vector<std::string>{SV_RELAY_BIN, "--port", "0", "--shards", std::to_string(each),
                                       "--directory", "unix://" + sock, "--max-peers", perRelay,
                                       "--half-open-per-address", "4095", "--half-open", "4095", "--quiet"},
              cpus_));
          uint16_t port = PortOf(relays_.back()->Line("listening on "));
          if (port == 0) return false;
          PinThreadsOf(relays_.back()->pid, "sv-shard", mine);
          ports_.push_back(port);
        }
        prefixes_ = {"shadowvorn-rela", "sv-shard", "sv-directory"};
        return true;
      }
    }
    return false;
  }

  const std::vector<uint16_t>& ports() const { return ports_; }

  std::map<std::string, ThreadTime> Times() const {
    if (plan_.mode != Mode::TwoRelays) return ThreadTimes(pid_, prefixes_);
    std::map<std::string, ThreadTime> all;
    for (auto& r : relays_)
      for (auto& [k, v] : ThreadTimes(r->pid, prefixes_)) all[std::to_string(r->pid) + "/" + k] = v;
    return all;
  }

  ~Servers() {
    stop_ = true;
    for (auto& t : threads_) t.join();
    relay_.Stop();
    relays_.clear();
    redis_.reset();
    if (!redisDir_.empty()) {
      ::unlink((redisDir_ + "/redis.sock").c_str());
      ::rmdir(redisDir_.c_str());
    }
  }

 private:
  LoadPlan plan_{};
  std::vector<int> cpus_;
  std::atomic<bool> stop_{false};
  RelayService relay_;
  std::vector<std::unique_ptr<PlainForwarder>> plain_;
  std::vector<std::thread> threads_;
  std::unique_ptr<Child> redis_;
  std::vector<std::unique_ptr<Child>> relays_;
  std::string redisDir_;
  std::vector<uint16_t> ports_;
  std::vector<std::string> prefixes_;
  pid_t pid_ = 0;
};

Result RunLoad(const LoadPlan& plan) {
  Result res;
  std::vector<int> cpus = AllowedCpus();
  // The server threads get cores of their own, the least busy ones; the clients run on the rest.
  size_t serverCores = static_cast<size_t>(
      plan.mode == Mode::Plain || plan.mode == Mode::Relay ? plan.threads : plan.threads + 1);
  // At most half the cores: the clients send as much as the servers forward.
  serverCores = std::min(serverCores, cpus.size() > 2 ? cpus.size() / 2 : size_t{1});
  std::vector<int> serverCpus = IdlestCpus(cpus, serverCores);
  std::vector<int> clientCpus;
  for (int c : cpus)
    if (std::find(serverCpus.begin(), serverCpus.end(), c) == serverCpus.end()) clientCpus.push_back(c);
  if (clientCpus.empty()) clientCpus = cpus;  // one core: nothing to keep apart
  res.loadAverage = LoadAverage();
  res.serverThreads = plan.threads;

  Servers servers;
  if (!servers.Start(plan, serverCpus)) return res;

  // Enough client threads that none of them comes near a full core (client_cpu_max shows it).
  int threads = std::clamp(static_cast<int>(clientCpus.size()), 1, 12);
  threads = std::min(threads, plan.teams);
  std::vector<std::unique_ptr<Generator>> gens;
  int first = 0;
  for (int i = 0; i < threads; ++i) {
    int n = plan.teams / threads + (i < plan.teams % threads ? 1 : 0);
    gens.push_back(std::make_unique<Generator>(plan, servers.ports(), first, n));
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
      if (!gp->Connect() || !gp->Setup(60)) {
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
  std::map<std::string, ThreadTime> before, after;
  if (failed.load() == 0) {
    std::this_thread::sleep_for(std::chrono::duration<double>(plan.warmup));
    before = servers.Times();
    std::this_thread::sleep_for(std::chrono::duration<double>(plan.window));
    after = servers.Times();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  stop = true;
  for (auto& w : workers) w.join();
  for (auto& g : gens) g->Close();
  if (failed.load() != 0) return res;
  for (auto& [k, a] : after) {
    auto b = before.count(k) ? before[k] : ThreadTime{};
    double run = (a.run - b.run) / plan.window;
    res.serverCpuMax = std::max(res.serverCpuMax, run);
    res.serverCpuSum += run;
    res.serverStarved += (a.wait - b.wait) / plan.window;
  }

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
  for (auto& g : gens) res.voiceDelivered += static_cast<double>(g->voiceDelivered) / plan.window;
  res.p50 = pct(0.5);
  res.p99 = pct(0.99);
  res.max = all.empty() ? 0 : all.back();
  for (auto& g : gens) res.clientCpuMax = std::max(res.clientCpuMax, g->cpuInWindow / plan.window);
  res.clientThreads = threads;
  res.ok = true;
  return res;
}

std::mutex gResultsMutex;
// (set-up, teams, server threads) -> relay, plain
std::map<std::tuple<int, int, int>, std::pair<Result, Result>> gResults;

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
  st.counters["server_cpu_max"] = r.serverCpuMax;
  st.counters["server_cpu_sum"] = r.serverCpuSum;
  st.counters["server_starved"] = r.serverStarved;
  st.counters["client_cpu_max"] = r.clientCpuMax;
  st.counters["client_threads"] = r.clientThreads;
  st.counters["loadavg"] = r.loadAverage;
}

// Args: set-up (0 one relay thread, 1 sharded, 2 two relays with Redis), teams, server threads, then 0
// for the relay or 1 for the plain forwarder on as many threads. Each point runs the relay and then the
// forwarder, so that both see the machine in the same state.
void BM_Load(benchmark::State& st) {
  int setup = static_cast<int>(st.range(0));
  Mode relayMode = setup == 0 ? Mode::Relay : setup == 1 ? Mode::Sharded : Mode::TwoRelays;
  Mode mode = st.range(3) == 0 ? relayMode : Mode::Plain;
  LoadPlan plan{mode, static_cast<int>(st.range(1)), static_cast<int>(st.range(2))};
  st.SetLabel(ModeName(mode));
  Result r;
  for (auto _ : st) {
    r = RunLoad(plan);
    st.SetIterationTime(plan.window);
  }
  Report(st, r);
  std::lock_guard lock(gResultsMutex);
  auto& slot = gResults[{setup, plan.teams, plan.threads}];
  (mode == Mode::Plain ? slot.second : slot.first) = r;
}
// One relay thread runs out between 250 and 400 teams on this kind of machine; 1000 teams is what one
// process's 4095 slots hold, 2000 what two hold.
void LoadArgs(benchmark::internal::Benchmark* b) {
  for (int teams : {10, 300, 1000}) {
    b->Args({0, teams, 1, 0});
    b->Args({0, teams, 1, 1});
  }
  for (int teams : {300, 1000}) {
    b->Args({1, teams, 4, 0});
    b->Args({1, teams, 4, 1});
  }
  for (int teams : {1000, 2000}) {
    b->Args({2, teams, 6, 0});
    b->Args({2, teams, 6, 1});
  }
  // Two relays of four shards each: 2000 teams is 250 a thread, as 1000 on the four-shard relay.
  b->Args({2, 2000, 8, 0});
  b->Args({2, 2000, 8, 1});
}
BENCHMARK(BM_Load)
    ->Apply(LoadArgs)
    ->ArgNames({"setup", "teams", "threads", "plain"})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Voice on top of the game's traffic: T teams on one relay thread, first without and then with every
// member talking (50 voice packets a second each, forwarded to the three others). Reports what voice adds
// to the relay's CPU per member, in percent of a core: the budget is one.
void BM_VoiceLoad(benchmark::State& st) {
  LoadPlan quiet{Mode::Relay, static_cast<int>(st.range(0)), 1};
  LoadPlan talking = quiet;
  talking.voice = true;
  Result a, b;
  for (auto _ : st) {
    a = RunLoad(quiet);
    b = RunLoad(talking);
    st.SetIterationTime(quiet.window + talking.window);
  }
  if (!a.ok || !b.ok) {
    st.SkipWithError("set-up failed: the relay did not take every member in time");
    return;
  }
  double members = 4.0 * quiet.teams;
  st.counters["server_cpu_quiet"] = a.serverCpuSum;
  st.counters["server_cpu_talking"] = b.serverCpuSum;
  st.counters["voice_core_pct_per_member"] = (b.serverCpuSum - a.serverCpuSum) * 100.0 / members;
  st.counters["voice_offered/s"] = members * 50 * 3;
  st.counters["voice_delivered/s"] = b.voiceDelivered;
  st.counters["p99_us_quiet"] = a.p99;
  st.counters["p99_us_talking"] = b.p99;
  st.counters["server_starved"] = b.serverStarved;
}
BENCHMARK(BM_VoiceLoad)
    ->Arg(100)
    ->ArgName("teams")
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// ---- an idle relay: memory per member, CPU ----

long RssKiB(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(f, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

double ProcessCpuSeconds(pid_t pid) {
  double sum = 0;
  for (auto& [k, t] : ThreadTimes(pid, {""})) sum += t.run;
  return sum;
}

// Idle members of a relay process in teams of four, each with a nickname and the game's four
// properties; members follow their redirects as the game's client does.
class IdleMembers {
 public:
  bool Join(uint16_t frontPort, int members, double seconds) {
    EnsureEnet();
    host_ = enet_host_create(nullptr, static_cast<size_t>(members) * 2, 2, 0, 0);
    if (!host_) return false;
    stage_.assign(static_cast<size_t>(members), 0);
    peers_.assign(static_cast<size_t>(members), nullptr);
    for (int i = 0; i < members; ++i) Dial(i, "127.0.0.1", frontPort);
    Properties props{{"SkinID", int32_t{3}},
                     {"Difficulty", int32_t{1}},
                     {"PlayerSex", std::string("Female")},
                     {"IsInGame", false}};
    int inTeam = 0;
    auto end = Clock::now() + std::chrono::duration<double>(seconds);
    auto send = [&](int i, const Bytes& b) {
      enet_peer_send(peers_[static_cast<size_t>(i)], 0,
                     enet_packet_create(b.data(), b.size(), ENET_PACKET_FLAG_RELIABLE));
    };
    // 0 connecting, 1 greeted, 2 asked, 3 in
    while (inTeam < members && Clock::now() < end) {
      ENetEvent ev;
      int r = enet_host_service(host_, &ev, 1);
      while (r > 0) {
        int i = static_cast<int>(reinterpret_cast<intptr_t>(ev.peer->data)) - 1;
        if (i >= 0 && ev.type == ENET_EVENT_TYPE_CONNECT) {
          enet_peer_ping_interval(ev.peer, 1000);  // as the game's client pings an idle link
          send(i, EncodeClient(msg::Hello{}));
        }
        if (ev.type == ENET_EVENT_TYPE_RECEIVE) {
          if (i >= 0) {
            auto t = static_cast<RelayMsg>(ev.packet->data[0]);
            auto& s = stage_[static_cast<size_t>(i)];
            if (t == RelayMsg::Welcome) s = 1;
            if (t == RelayMsg::TeamEntered && s == 2) {
              s = 3;
              ++inTeam;
            }
            if (t == RelayMsg::TeamRequestFailed && s == 2) s = 1;
            if (t == RelayMsg::Redirect) {
              RelayMessage m;
              std::string error;
              if (Decode({ev.packet->data, ev.packet->dataLength}, m, error)) {
                auto& rd = std::get<msg::Redirect>(m);
                peers_[static_cast<size_t>(i)]->data = nullptr;
                enet_peer_disconnect(peers_[static_cast<size_t>(i)], 0);
                s = 0;
                Dial(i, rd.host, rd.port);
              }
            }
          }
          enet_packet_destroy(ev.packet);
        }
        r = enet_host_check_events(host_, &ev);
      }
      for (int i = 0; i < members; ++i) {
        if (stage_[static_cast<size_t>(i)] != 1) continue;
        std::string name = Numbered("M", i / 4);
        std::string nick = Numbered("Hunter", i);
        if (i % 4 == 0) {
          send(i, EncodeClient(msg::CreateTeam{name, true, true, 4, nick, props}));
          stage_[static_cast<size_t>(i)] = 2;
        } else if (stage_[static_cast<size_t>(i - i % 4)] == 3) {
          send(i, EncodeClient(msg::JoinTeam{name, nick, props}));
          stage_[static_cast<size_t>(i)] = 2;
        }
      }
      enet_host_flush(host_);
    }
    return inTeam == members;
  }
  // Keeps the links answered (acknowledgements, pings) for `seconds`.
  void Idle(double seconds) {
    if (!host_) {
      std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
      return;
    }
    auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < end) {
      ENetEvent ev;
      while (enet_host_service(host_, &ev, 5) > 0)
        if (ev.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(ev.packet);
    }
  }
  ~IdleMembers() {
    if (host_) enet_host_destroy(host_);
  }

 private:
  void Dial(int i, const std::string& host, uint16_t port) {
    ENetAddress a{};
    enet_address_set_host_ip(&a, host.c_str());
    a.port = port;
    ENetPeer* p = enet_host_connect(host_, &a, 2, 0);
    p->data = reinterpret_cast<void*>(static_cast<intptr_t>(i + 1));
    peers_[static_cast<size_t>(i)] = p;
  }
  ENetHost* host_ = nullptr;
  std::vector<ENetPeer*> peers_;
  std::vector<int> stage_;
};

// The relay as it starts by default (one shard per core this process may use).
std::unique_ptr<Child> StartRelay(uint16_t& port, const std::vector<std::string>& more = {}) {
  std::vector<std::string> argv{SV_RELAY_BIN, "--port",      "0",   "--quiet", "--half-open-per-address",
                                "4095",       "--half-open", "4095"};
  argv.insert(argv.end(), more.begin(), more.end());
  auto c = std::make_unique<Child>(argv, std::vector<int>{});
  port = PortOf(c->Line("listening on "));
  return c;
}

void BM_IdleMemberMemory(benchmark::State& st) {
  int members = static_cast<int>(st.range(0));
  double perMember = 0;
  for (auto _ : st) {
    // The real server in a fresh process, so that nothing of this one's heap hides its growth.
    uint16_t port = 0;
    auto relay = StartRelay(port);
    if (port == 0) {
      st.SkipWithError("the relay did not start");
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    long before = RssKiB(relay->pid);
    IdleMembers idle;
    bool ok = idle.Join(port, members, 60);
    idle.Idle(0.3);  // let the relay settle (acknowledgements, pings), then read its memory
    long after = RssKiB(relay->pid);
    if (!ok) {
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

// The default relay's CPU (all its threads) while idle, with no team and with a few idle teams.
void BM_IdleCpu(benchmark::State& st) {
  int teams = static_cast<int>(st.range(0));
  double share = 0;
  for (auto _ : st) {
    uint16_t port = 0;
    auto relay = StartRelay(port);
    if (port == 0) {
      st.SkipWithError("the relay did not start");
      return;
    }
    IdleMembers idle;
    if (teams > 0 && !idle.Join(port, teams * 4, 30)) {
      st.SkipWithError("not every member got into a team");
      return;
    }
    idle.Idle(0.5);
    double a = ProcessCpuSeconds(relay->pid);
    constexpr double kWindow = 5;
    idle.Idle(kWindow);
    share = (ProcessCpuSeconds(relay->pid) - a) / kWindow;
  }
  st.counters["relay_cpu"] = share;
}
BENCHMARK(BM_IdleCpu)->Arg(0)->Arg(10)->ArgName("teams")->Iterations(1)->Unit(benchmark::kMillisecond);

void PrintTable() {
  if (gResults.empty()) return;
  std::printf(
      "\nservers: their threads on the least busy cores; clients: their own threads on every other core\n"
      "cpu max: the busiest server thread's share of a core; sum: all server threads'; wait: their time\n"
      "runnable but kept off a core by other work; cl: the busiest client thread's share of a core\n");
  std::printf("%-9s %5s %3s | %8s | %9s %6s %6s %5s %5s | %9s %6s %6s %5s %5s | %5s %4s %5s | %6s\n",
              "set-up", "teams", "thr", "offered/s", "relay/s", "p50us", "p99us", "max%", "sum%", "plain/s",
              "p50us", "p99us", "max%", "sum%", "wait%", "cl%", "load", "relay%");
  for (auto& [key, rp] : gResults) {
    auto& [setup, teams, thr] = key;
    auto& [r, p] = rp;
    if (!r.ok || !p.ok) continue;
    const char* name = setup == 0 ? "relay" : setup == 1 ? "sharded" : "2 relays";
    std::printf(
        "%-9s %5d %3d | %8.0f | %9.0f %6.0f %6.0f %4.0f%% %4.0f%% | %9.0f %6.0f %6.0f %4.0f%% %4.0f%% | "
        "%4.0f%% %3.0f%% %5.1f | %5.1f%%\n",
        name, teams, thr, r.offered, r.delivered, r.p50, r.p99, 100 * r.serverCpuMax, 100 * r.serverCpuSum,
        p.delivered, p.p50, p.p99, 100 * p.serverCpuMax, 100 * p.serverCpuSum,
        100 * std::max(r.serverStarved, p.serverStarved), 100 * std::max(r.clientCpuMax, p.clientCpuMax),
        r.loadAverage, p.delivered > 0 ? 100.0 * r.delivered / p.delivered : 0.0);
  }
}

}  // namespace

int main(int argc, char** argv) {
  AllowedCpus();
  std::signal(SIGPIPE, SIG_IGN);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  PrintTable();
  return 0;
}
