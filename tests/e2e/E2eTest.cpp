// The relay and client processes on loopback: teams across processes, a client killed outright, and a
// relay that stops and starts again. Every wait is bounded; every process is killed when its test ends.
#include <enet/enet.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <enet/enet.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "net/core/Enet.h"
#include "net/core/Wire.h"
#include "support/ChildProcess.h"

namespace {

using Clock = std::chrono::steady_clock;

// The probe and the relay answer with lines whose start says what they are; the probe reads its orders
// from its standard input.
class Process : public sv::test::ChildProcess {
 public:
  Process(const std::string& path, std::vector<std::string> args)
      : ChildProcess(path, std::move(args), {.input = true}) {}
  std::optional<std::string> WaitFor(const std::string& prefix, double seconds = 30) {
    return WaitForStart(prefix, seconds);
  }
  void Send(const std::string& line) { ASSERT_TRUE(ChildProcess::Send(line)) << line; }
};

// A relay on a free loopback port (its shards too), with any further options.
struct Relay {
  std::unique_ptr<Process> p;
  int port = 0;
  explicit Relay(int wantedPort = 0, int peerTimeoutMs = 10000, std::vector<std::string> more = {}) {
    std::vector<std::string> args{"--port", std::to_string(wantedPort), "--peer-timeout-ms",
                                  std::to_string(peerTimeoutMs), "--quiet"};
    args.insert(args.end(), more.begin(), more.end());
    p = std::make_unique<Process>(SV_RELAY_BIN, std::move(args));
    auto line = p->WaitFor("listening on ");
    if (line) port = std::stoi(line->substr(line->rfind(':') + 1));
  }
};

// A peer on loopback that speaks ENet and the wire directly, as a broken or hostile client would.
class RawPeer {
 public:
  // From `localPort` of this machine (0: any free one; localPort() says which).
  explicit RawPeer(int port, uint16_t localPort = 0) {
    ENetAddress self{};
    self.host = ENET_HOST_ANY;
    self.port = localPort;
    host_ = enet_host_create(&self, 1, 2, 0, 0);
    ENetAddress a{};
    enet_address_set_host(&a, "127.0.0.1");
    a.port = static_cast<enet_uint16>(port);
    if (host_) peer_ = enet_host_connect(host_, &a, 2, 0);
  }
  ~RawPeer() {
    if (host_) enet_host_destroy(host_);
  }
  RawPeer(const RawPeer&) = delete;
  RawPeer& operator=(const RawPeer&) = delete;

  void Send(const sv::net::Bytes& b) {
    enet_peer_send(peer_, 0, enet_packet_create(b.data(), b.size(), ENET_PACKET_FLAG_RELIABLE));
    enet_host_flush(host_);
  }
  // Services the link until an event of type `want` arrives (true) or `seconds` pass (false). Packets
  // that arrive meanwhile are counted.
  bool WaitFor(ENetEventType want, double seconds) {
    auto end =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    while (Clock::now() < end) {
      ENetEvent ev;
      while (enet_host_service(host_, &ev, 10) > 0) {
        if (ev.type == ENET_EVENT_TYPE_RECEIVE) {
          ++received;
          enet_packet_destroy(ev.packet);
        }
        if (ev.type == ENET_EVENT_TYPE_DISCONNECT) disconnected = true;
        if (ev.type == want) return true;
      }
    }
    return false;
  }
  uint16_t localPort() const { return host_ ? host_->address.port : 0; }
  int received = 0;
  bool disconnected = false;

 private:
  ENetHost* host_ = nullptr;
  ENetPeer* peer_ = nullptr;
};

// A probe connected to the relay, with a nickname.
std::unique_ptr<Process> Client(const Relay& r, const std::string& nick, std::vector<std::string> args = {}) {
  auto c = std::make_unique<Process>(SV_PROBE_BIN, std::move(args));
  c->Send("nick " + nick);
  c->Send("connect 127.0.0.1 " + std::to_string(r.port));
  EXPECT_TRUE(c->WaitFor("connected")) << nick << ": " << c->Unread();
  return c;
}

TEST(EndToEnd, CreateJoinByCodeJoinRandomAndLeaveAcrossProcesses) {
  Relay relay;
  ASSERT_GT(relay.port, 0);
  auto a = Client(relay, "Ann");
  auto b = Client(relay, "Bob");
  auto c = Client(relay, "Cy");

  a->Send("prop SkinID int 3");  // before the team exists: shared on creating it
  a->Send("create QWE12");
  ASSERT_TRUE(a->WaitFor("created QWE12")) << a->Unread();
  ASSERT_TRUE(a->WaitFor("joined QWE12 1"));
  b->Send("create QWE12");
  EXPECT_TRUE(b->WaitFor("create-failed 32766")) << b->Unread();
  b->Send("join QWE12");
  ASSERT_TRUE(b->WaitFor("joined QWE12 2")) << b->Unread();
  EXPECT_TRUE(a->WaitFor("entered 2 Bob"));
  c->Send("random");
  ASSERT_TRUE(c->WaitFor("joined QWE12 3")) << c->Unread();
  c->Send("members");
  auto members = c->WaitFor("members ");
  ASSERT_TRUE(members);
  EXPECT_EQ(*members, "members 1:Ann,2:Bob,3:Cy master=1");

  // Calls cross processes with the sender's actor.
  a->Send("call 42");
  EXPECT_TRUE(b->WaitFor("call 42 from 1"));
  EXPECT_TRUE(c->WaitFor("call 42 from 1"));

  b->Send("leave");
  EXPECT_TRUE(b->WaitFor("left"));
  EXPECT_TRUE(a->WaitFor("member-left 2"));
  EXPECT_TRUE(c->WaitFor("member-left 2"));
  c->Send("members");
  members = c->WaitFor("members ");
  ASSERT_TRUE(members);
  EXPECT_EQ(*members, "members 1:Ann,3:Cy master=1");

  // With the only team hidden, a random join finds nothing.
  auto d = Client(relay, "Dee");
  a->Send("quit");
  EXPECT_EQ(a->WaitExit(5), 0);
  EXPECT_TRUE(c->WaitFor("master 3"));
  c->Send("leave");
  ASSERT_TRUE(c->WaitFor("left"));
  c->Send("create HID01 hidden");
  ASSERT_TRUE(c->WaitFor("joined HID01 1"));
  d->Send("random");
  EXPECT_TRUE(d->WaitFor("random-failed 32760")) << d->Unread();
}

// A build whose remote calls differ from the team's is refused when it joins, with the message, and the
// team never sees it; a random join does not offer it that team. A client of the team's build still joins.
// A peer whose packets the relay drops as malformed is cut off at the relay's limit, and a new
// connection from its address and port is turned away at once; one from another port of the same machine
// (a player behind the same NAT) comes in, and the honest members on the machine keep playing.
TEST(EndToEnd, APeerSendingMalformedMessagesIsCutOffAndHeldOffWhileHonestOnesPlay) {
  ASSERT_EQ(enet_initialize(), 0);
  Relay r(0, 1000, {"--abuse-limit", "5", "--abuse-window-s", "10", "--hold-off-s", "30"});
  ASSERT_GT(r.port, 0);
  auto a = Client(r, "Ann");
  a->Send("create ABUSE");
  ASSERT_TRUE(a->WaitFor("joined ABUSE 1")) << a->Unread();
  auto b = Client(r, "Bob");
  b->Send("join ABUSE");
  ASSERT_TRUE(b->WaitFor("joined ABUSE 2")) << b->Unread();

  uint16_t abuserPort = 0;
  {
    RawPeer bad(r.port);
    abuserPort = bad.localPort();
    ASSERT_NE(abuserPort, 0);
    ASSERT_TRUE(bad.WaitFor(ENET_EVENT_TYPE_CONNECT, 5));
    bad.Send(sv::net::EncodeClient(sv::net::msg::Hello{}));
    ASSERT_TRUE(bad.WaitFor(ENET_EVENT_TYPE_RECEIVE, 5)) << "no welcome";
    const sv::net::Bytes garbage{static_cast<uint8_t>(sv::net::ClientMsg::SendRpc), 9, 9};
    for (int i = 0; i < 4; ++i) bad.Send(garbage);
    EXPECT_FALSE(bad.WaitFor(ENET_EVENT_TYPE_DISCONNECT, 0.3)) << "cut off before the limit";
    bad.Send(garbage);
    EXPECT_TRUE(bad.WaitFor(ENET_EVENT_TYPE_DISCONNECT, 5)) << "still connected after the limit";
  }
  {
    RawPeer again(r.port, abuserPort);
    ASSERT_EQ(again.localPort(), abuserPort);
    bool connected = again.WaitFor(ENET_EVENT_TYPE_CONNECT, 5);
    if (connected) {
      again.Send(sv::net::EncodeClient(sv::net::msg::Hello{}));
      EXPECT_TRUE(again.WaitFor(ENET_EVENT_TYPE_DISCONNECT, 5)) << "a held-off address was let in";
    }
    EXPECT_EQ(again.received, 0) << "a held-off address was welcomed";
  }
  {
    RawPeer neighbour(r.port);
    ASSERT_TRUE(neighbour.WaitFor(ENET_EVENT_TYPE_CONNECT, 5));
    neighbour.Send(sv::net::EncodeClient(sv::net::msg::Hello{}));
    EXPECT_TRUE(neighbour.WaitFor(ENET_EVENT_TYPE_RECEIVE, 5)) << "another port of the host was turned away";
    EXPECT_FALSE(neighbour.disconnected);
  }
  a->Send("call 8");
  EXPECT_TRUE(b->WaitFor("call 8 from 1")) << b->Unread();
  b->Send("call 9");
  EXPECT_TRUE(a->WaitFor("call 9 from 2")) << a->Unread();
  enet_deinitialize();
}

TEST(EndToEnd, AClientWithOneCallsSignatureChangedIsRefusedWhenItJoins) {
  Relay r;
  ASSERT_GT(r.port, 0);
  auto a = Client(r, "Ann");
  a->Send("create VOC12");
  ASSERT_TRUE(a->WaitFor("joined VOC12 1")) << a->Unread();

  auto b = Client(r, "Bob", {"--changed-call"});
  b->Send("join VOC12");
  EXPECT_TRUE(b->WaitFor("join-failed 32757 this team plays another version of the game")) << b->Unread();
  b->Send("random");
  EXPECT_TRUE(b->WaitFor("random-failed 32760")) << b->Unread();

  auto c = Client(r, "Cid");
  c->Send("join VOC12");
  EXPECT_TRUE(c->WaitFor("joined VOC12 2")) << c->Unread() << " (the refused client took no actor number)";
  EXPECT_TRUE(a->WaitFor("entered 2 Cid")) << a->Unread();
  a->Send("members");
  EXPECT_TRUE(a->WaitFor("members 1:Ann,2:Cid master=1")) << a->Unread();
}

TEST(EndToEnd, TheLeaderLeavingMovesTheMasterClient) {
  Relay relay;
  auto a = Client(relay, "Ann");
  auto b = Client(relay, "Bob");
  a->Send("create LDR01");
  ASSERT_TRUE(a->WaitFor("joined LDR01 1"));
  b->Send("join LDR01");
  ASSERT_TRUE(b->WaitFor("joined LDR01 2"));
  a->Send("leave");
  EXPECT_TRUE(b->WaitFor("member-left 1"));
  EXPECT_TRUE(b->WaitFor("master 2"));
}

TEST(EndToEnd, AKilledClientIsSeenAsAwayWithinTheTimeOutAndAsLeftOnceTheRejoinWindowEnds) {
  Relay relay(0, /*peerTimeoutMs=*/1000, {"--rejoin-window-s", "1"});
  auto a = Client(relay, "Ann");
  auto b = Client(relay, "Bob");
  a->Send("create KIL01");
  ASSERT_TRUE(a->WaitFor("joined KIL01 1"));
  b->Send("join KIL01");
  ASSERT_TRUE(b->WaitFor("joined KIL01 2"));
  ASSERT_TRUE(a->WaitFor("entered 2"));
  auto killedAt = Clock::now();
  b->Signal(SIGKILL);
  ASSERT_TRUE(a->WaitFor("member-away 2", 5)) << a->Unread();
  double took = std::chrono::duration<double>(Clock::now() - killedAt).count();
  // ENet gives up on an unanswered peer between its minimum and maximum time-out.
  EXPECT_LT(took, 3.0);
  ASSERT_TRUE(a->WaitFor("member-left 2", 10)) << a->Unread();
  EXPECT_GE(std::chrono::duration<double>(Clock::now() - killedAt).count(), 1.0) << "the slot waited";
}

TEST(EndToEnd, ClientsSeeARelayStopAndConnectAgainWhenItIsBack) {
  // One thread: restarted on a fixed port, shards would want the fixed ports above it, which another
  // program on this machine may hold.
  const std::vector<std::string> unsharded{"--shards", "0"};
  auto relay = std::make_unique<Relay>(0, 1000, unsharded);
  int port = relay->port;
  ASSERT_GT(port, 0);
  auto a = Client(*relay, "Ann");
  auto b = Client(*relay, "Bob");
  a->Send("create RST01");
  ASSERT_TRUE(a->WaitFor("joined RST01 1"));
  b->Send("join RST01");
  ASSERT_TRUE(b->WaitFor("joined RST01 2"));

  relay->p->Signal(SIGTERM);
  ASSERT_TRUE(relay->p->WaitFor("stopped"));
  EXPECT_EQ(relay->p->WaitExit(5), 0);
  EXPECT_TRUE(a->WaitFor("disconnected")) << a->Unread();
  EXPECT_TRUE(b->WaitFor("disconnected")) << b->Unread();

  // While it is down, a connection attempt fails by its time-out.
  a->Send("connect 127.0.0.1 " + std::to_string(port) + " 1");
  EXPECT_TRUE(a->WaitFor("connect-failed")) << a->Unread();

  relay = std::make_unique<Relay>(port, 1000, unsharded);
  ASSERT_EQ(relay->port, port);
  for (auto* p : {a.get(), b.get()}) p->Send("connect 127.0.0.1 " + std::to_string(port));
  ASSERT_TRUE(a->WaitFor("connected")) << a->Unread();
  ASSERT_TRUE(b->WaitFor("connected")) << b->Unread();
  // The old team went with the old relay: its name is free.
  a->Send("create RST01");
  EXPECT_TRUE(a->WaitFor("joined RST01 1"));
  b->Send("join RST01");
  EXPECT_TRUE(b->WaitFor("joined RST01 2"));
}

// A burst of connection requests that are never completed, from many source ports of one process: the
// way a spoofed flood looks to the relay. It must not keep an honest client out until ENet's own
// time-outs (about half a minute) free the slots.
TEST(EndToEnd, AConnectFloodDoesNotLockOutRealClients) {
  Relay relay;
  ASSERT_GT(relay.port, 0);
  ASSERT_TRUE(sv::net::EnsureEnet());
  ENetAddress to{};
  enet_address_set_host_ip(&to, "127.0.0.1");
  to.port = static_cast<uint16_t>(relay.port);
  // More requests than the relay has slots. Each host is one source port; none is ever serviced, so no
  // handshake completes and nothing is sent again. Paced a little so the kernel does not drop the burst.
  constexpr int kHosts = 50, kPerHost = 100;
  std::vector<ENetHost*> flood;
  for (int h = 0; h < kHosts; ++h) {
    ENetHost* host = enet_host_create(nullptr, kPerHost, 2, 0, 0);
    ASSERT_NE(host, nullptr);
    for (int i = 0; i < kPerHost; ++i) ASSERT_NE(enet_host_connect(host, &to, 2, 0), nullptr);
    enet_host_flush(host);
    flood.push_back(host);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }

  auto start = Clock::now();
  auto c = std::make_unique<Process>(SV_PROBE_BIN, std::vector<std::string>{});
  c->Send("nick Honest");
  c->Send("connect 127.0.0.1 " + std::to_string(relay.port) + " 20");
  ASSERT_TRUE(c->WaitFor("connected", 20)) << c->Unread();
  double took = std::chrono::duration<double>(Clock::now() - start).count();
  // Half-open requests expire within seconds and are capped per address; ENet alone keeps them ~30 s.
  EXPECT_LT(took, 8.0);
  c->Send("create FLD01");
  EXPECT_TRUE(c->WaitFor("joined FLD01 1", 10)) << c->Unread();
  for (ENetHost* h : flood) enet_host_destroy(h);
}

// ---- several relays sharing one directory in Redis ----

// A Redis of the test's own on a Unix socket in a fresh folder (no port to collide on), without
// persistence. Restarting it on the same socket loses every key, as a crashed Redis would.
class Redis {
 public:
  Redis() {
    char tmpl[] = "/tmp/sv-redis-XXXXXX";
    if (::mkdtemp(tmpl)) dir_ = tmpl;
    socket_ = dir_ + "/redis.sock";
  }
  ~Redis() {
    Stop();
    ::unlink(socket_.c_str());
    ::rmdir(dir_.c_str());
  }
  static bool Installed() { return ::access(kServer, X_OK) == 0; }
  bool Start() {
    p_ = std::make_unique<Process>(
        kServer, std::vector<std::string>{"--port", "0", "--unixsocket", socket_, "--save", "",
                                          "--appendonly", "no", "--dir", dir_});
    return WaitReady();
  }
  void Stop() {
    if (!p_) return;
    p_->Signal(SIGKILL);
    p_->WaitExit(5);
    p_.reset();
    ::unlink(socket_.c_str());
  }
  std::string url() const { return "unix://" + socket_; }
  // A key of the directory, read with redis-cli: its type ("none" when absent).
  std::string Type(const std::string& key) const {
    std::string cmd = "redis-cli -s '" + socket_ + "' TYPE '" + key + "' 2>/dev/null";
    FILE* f = ::popen(cmd.c_str(), "r");
    if (!f) return "";
    char buf[64] = {};
    std::string out = std::fgets(buf, sizeof buf, f) ? buf : "";
    ::pclose(f);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
  }

 private:
  static constexpr const char* kServer = "/usr/bin/redis-server";
  bool WaitReady() {
    auto end = Clock::now() + std::chrono::seconds(10);
    struct stat st {};
    while (Clock::now() < end) {
      if (::stat(socket_.c_str(), &st) == 0 && Type("sv:none") == "none") return true;
      ::usleep(20'000);
    }
    return false;
  }
  std::string dir_, socket_;
  std::unique_ptr<Process> p_;
};

std::vector<std::string> SharedDirectory(const Redis& r, int shards = 2) {
  return {"--shards", std::to_string(shards), "--directory", r.url(), "--directory-ttl", "2"};
}

TEST(EndToEnd, TwoRelaysShareTeamsThroughRedis) {
  if (!Redis::Installed()) GTEST_SKIP() << "redis-server is not installed (scripts/install-deps.sh)";
  Redis redis;
  ASSERT_TRUE(redis.Start());
  Relay one(0, 1000, SharedDirectory(redis));
  Relay two(0, 1000, SharedDirectory(redis));
  ASSERT_GT(one.port, 0);
  ASSERT_GT(two.port, 0);

  // Created through one relay, joined by code through the other: both end up on the team's shard.
  auto a = Client(one, "Ann");
  auto b = Client(two, "Bob");
  a->Send("create RDS01");
  ASSERT_TRUE(a->WaitFor("joined RDS01 1")) << a->Unread();
  b->Send("join RDS01");
  ASSERT_TRUE(b->WaitFor("joined RDS01 2", 10)) << b->Unread();
  EXPECT_TRUE(a->WaitFor("entered 2 Bob"));
  a->Send("call 7");
  EXPECT_TRUE(b->WaitFor("call 7 from 1")) << b->Unread();
  // A name is one team over all relays.
  auto c = Client(two, "Cy");
  c->Send("create RDS01");
  EXPECT_TRUE(c->WaitFor("create-failed 32766")) << c->Unread();
  c->Send("join NOPE1");
  EXPECT_TRUE(c->WaitFor("join-failed 32758")) << c->Unread();

  // A relay that stops takes its teams out of the directory at once, not at the end of their time.
  ASSERT_EQ(redis.Type("sv:team:RDS01"), "hash");
  one.p->Signal(SIGTERM);
  ASSERT_TRUE(one.p->WaitFor("stopped", 5));
  EXPECT_EQ(redis.Type("sv:team:RDS01"), "none");
}

TEST(EndToEnd, RandomJoinsFillTeamsAcrossRelaysBeforeNewOnesAreMade) {
  if (!Redis::Installed()) GTEST_SKIP() << "redis-server is not installed (scripts/install-deps.sh)";
  Redis redis;
  ASSERT_TRUE(redis.Start());
  Relay one(0, 1000, SharedDirectory(redis));
  Relay two(0, 1000, SharedDirectory(redis));
  auto host = Client(one, "Host");
  host->Send("create RND01");
  ASSERT_TRUE(host->WaitFor("joined RND01 1"));
  // Three random joins, from both relays, all land in the one team; the fourth finds it full.
  std::vector<std::unique_ptr<Process>> guests;
  for (int i = 0; i < 4; ++i) guests.push_back(Client(i % 2 ? one : two, "G" + std::to_string(i)));
  for (int i = 0; i < 3; ++i) {
    guests[static_cast<size_t>(i)]->Send("random");
    ASSERT_TRUE(guests[static_cast<size_t>(i)]->WaitFor("joined RND01 " + std::to_string(i + 2), 10))
        << i << ": " << guests[static_cast<size_t>(i)]->Unread();
  }
  guests[3]->Send("random");
  EXPECT_TRUE(guests[3]->WaitFor("random-failed 32760", 10)) << guests[3]->Unread();
  // A new team made on the other relay is the next one random joins find.
  auto second = Client(two, "Second");
  second->Send("create RND02");
  ASSERT_TRUE(second->WaitFor("joined RND02 1"));
  guests[3]->Send("random");
  EXPECT_TRUE(guests[3]->WaitFor("joined RND02 2", 10)) << guests[3]->Unread();
}

TEST(EndToEnd, AKilledRelaysTeamsLeaveTheDirectoryWhileTheOthersPlayOn) {
  if (!Redis::Installed()) GTEST_SKIP() << "redis-server is not installed (scripts/install-deps.sh)";
  Redis redis;
  ASSERT_TRUE(redis.Start());
  auto doomed = std::make_unique<Relay>(0, 1000, SharedDirectory(redis));
  Relay survivor(0, 1000, SharedDirectory(redis));
  auto a = Client(*doomed, "Ann");
  a->Send("create DIE01");
  ASSERT_TRUE(a->WaitFor("joined DIE01 1"));
  auto b = Client(survivor, "Bob");
  auto c = Client(survivor, "Cy");
  b->Send("create LIV01");
  ASSERT_TRUE(b->WaitFor("joined LIV01 1"));
  c->Send("join LIV01");
  ASSERT_TRUE(c->WaitFor("joined LIV01 2"));
  ASSERT_EQ(redis.Type("sv:team:DIE01"), "hash");

  auto killed = Clock::now();
  doomed->p->Signal(SIGKILL);
  ASSERT_EQ(doomed->p->WaitExit(5), 128 + SIGKILL);
  while (redis.Type("sv:team:DIE01") == "hash" && Clock::now() - killed < std::chrono::seconds(10))
    ::usleep(50'000);
  double gone = std::chrono::duration<double>(Clock::now() - killed).count();
  EXPECT_EQ(redis.Type("sv:team:DIE01"), "none");
  EXPECT_LT(gone, 2.0 + 1.0) << "within the time-to-live (2 s) and a refresh";
  // The survivor's team was refreshed all along and still plays.
  EXPECT_EQ(redis.Type("sv:team:LIV01"), "hash");
  b->Send("call 5");
  EXPECT_TRUE(c->WaitFor("call 5 from 1")) << c->Unread();
  c->Send("leave");
  ASSERT_TRUE(c->WaitFor("left"));
  c->Send("join DIE01");
  EXPECT_TRUE(c->WaitFor("join-failed 32758", 10)) << c->Unread();
}

// A member that joined through another relay than the one holding its team loses its link when that
// relay dies. Its way back asks the relay it came through, which learns from the directory (within its
// time-to-live) that the team is gone: the rejoin ends then, as a team that could not be found again,
// instead of dialling the dead relay for the whole rejoin window.
TEST(EndToEnd, ARejoinEndsAsSoonAsTheDirectoryNoLongerKnowsTheTeamOfADeadRelay) {
  if (!Redis::Installed()) GTEST_SKIP() << "redis-server is not installed (scripts/install-deps.sh)";
  Redis redis;
  ASSERT_TRUE(redis.Start());
  auto doomed = std::make_unique<Relay>(0, 1000, SharedDirectory(redis));
  Relay survivor(0, 1000, SharedDirectory(redis));
  auto a = Client(*doomed, "Ann");
  a->Send("create GON01");
  ASSERT_TRUE(a->WaitFor("joined GON01 1"));
  auto b = Client(survivor, "Bob");
  b->Send("join GON01");
  ASSERT_TRUE(b->WaitFor("joined GON01 2", 10)) << b->Unread();

  doomed->p->Signal(SIGKILL);
  ASSERT_EQ(doomed->p->WaitExit(5), 128 + SIGKILL);
  ASSERT_TRUE(b->WaitFor("connection-lost", 10)) << b->Unread();
  // The client would go on trying for 60 s; a dead relay's entry lives 2 s (and a refresh).
  auto refused = b->WaitFor("rejoin-failed", 45);
  ASSERT_TRUE(refused) << b->Unread();
  EXPECT_EQ(refused->rfind("rejoin-failed " + std::to_string(sv::net::ErrorCode::TeamNotFound) + " ", 0), 0u)
      << *refused;
}

TEST(EndToEnd, WithRedisGoneRelaysServeTheirOwnTeamsAndHealWhenItIsBack) {
  if (!Redis::Installed()) GTEST_SKIP() << "redis-server is not installed (scripts/install-deps.sh)";
  auto redis = std::make_unique<Redis>();
  ASSERT_TRUE(redis->Start());
  Relay one(0, 1000, SharedDirectory(*redis));
  Relay two(0, 1000, SharedDirectory(*redis));
  auto a = Client(one, "Ann");
  auto b = Client(one, "Bob");
  auto c = Client(two, "Cy");
  a->Send("create OUT01");
  ASSERT_TRUE(a->WaitFor("joined OUT01 1"));

  redis->Stop();
  // The relay that holds the team goes on: joins by code there, calls.
  b->Send("join OUT01");
  ASSERT_TRUE(b->WaitFor("joined OUT01 2", 10)) << b->Unread();
  a->Send("call 3");
  EXPECT_TRUE(b->WaitFor("call 3 from 1"));
  // The other relay cannot know where the team is, and says so.
  c->Send("join OUT01");
  EXPECT_TRUE(c->WaitFor("join-failed -4", 10)) << c->Unread();

  // Back, empty: the owner writes its teams again, and the join through the other relay works.
  ASSERT_TRUE(redis->Start());
  auto back = Clock::now();
  while (redis->Type("sv:team:OUT01") != "hash" && Clock::now() - back < std::chrono::seconds(10))
    ::usleep(50'000);
  ASSERT_EQ(redis->Type("sv:team:OUT01"), "hash");
  // Each relay asks Redis again a moment after its last failure; a player would simply try again.
  std::optional<std::string> answer;
  for (int tries = 0; tries < 20; ++tries) {
    c->Send("join OUT01");
    answer = c->WaitFor("join", 10);
    if (!answer || answer->rfind("join-failed -4 ", 0) != 0) break;  // the probe adds the message
    ::usleep(250'000);
  }
  ASSERT_TRUE(answer) << c->Unread();
  EXPECT_EQ(*answer, "joined OUT01 3");
}

}  // namespace
