// A client in a team, fed whatever a hostile or broken relay might send. The client is connected and in
// a two-member team first; the input is then a stream of [length:2][bytes] packets, delivered a few per
// frame. Spawns name a real template, so the spawn, call, removal and position paths all run. No input
// may crash the client or break its member list (unique actors in rising order).
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>

#include "engine/App.h"
#include "net/NetworkClient.h"
#include "net/Registration.h"

using namespace sv;
using namespace sv::net;

namespace {

std::filesystem::path gContent;

class FeedTransport : public ClientTransport {
 public:
  std::deque<Bytes> queue;
  bool announce = true;
  void Send(std::span<const uint8_t>, bool) override {}
  void Poll(double, TransportSink& sink) override {
    if (announce) {
      announce = false;
      sink.OnConnected();
    }
    while (!queue.empty()) {
      Bytes b = std::move(queue.front());
      queue.pop_front();
      sink.OnPacket(b);
    }
  }
  void Close() override {}
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char tmpl[] = "/tmp/sv-fuzz-client-XXXXXX";
  if (!mkdtemp(tmpl)) std::abort();
  gContent = tmpl;
  std::filesystem::create_directories(gContent / "Prefabs");
  std::ofstream(gContent / "Prefabs/NetBox.prefab.json") << R"({ "name": "NetBox",
    "components": [ { "type": "NetworkView" }, { "type": "NetworkTransform" } ],
    "children": [ { "name": "Lid", "components": [ { "type": "NetworkView" } ] } ] })";
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(gContent, ec);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  AppConfig cfg;
  cfg.contentRoot = gContent;
  App app(cfg);
  app.log().SetCapacity(1000);
  RegisterNetComponents(app.registry());
  auto& client = app.Service<NetworkClient>();
  FeedTransport* feed = nullptr;
  ConnectSettings s;
  s.carrier = Carrier::Custom;
  s.makeTransport = [&feed] {
    auto t = std::make_unique<FeedTransport>();
    feed = t.get();
    return t;
  };
  client.Connect(s);
  feed->queue.push_back(EncodeRelay(msg::Welcome{}));
  feed->queue.push_back(
      EncodeRelay(msg::TeamEntered{false, "ABC12", true, true, 4, 2, 1, {{1, "A", {}}, {2, "B", {}}}}));
  feed->queue.push_back(EncodeRelay(msg::ViewsSpawned{{1, 100001, 2, "Prefabs/NetBox", {}, {}}}));
  app.Step();
  if (!client.InTeam()) std::abort();

  size_t i = 0;
  int inFrame = 0;
  while (i + 2 <= size && client.IsConnected()) {
    size_t len = data[i] | (data[i + 1] << 8);
    i += 2;
    len = std::min(len, size - i);
    if (feed) feed->queue.emplace_back(data + i, data + i + len);
    i += len;
    if (++inFrame == 3) {
      inFrame = 0;
      app.Step();
    }
    int32_t last = 0;
    for (auto& m : client.Members()) {
      if (m.actorNumber <= last) std::abort();
      last = m.actorNumber;
    }
  }
  app.Step();
  return 0;
}
