// The relay's team logic under hostile peers. Three peers are greeted and in one team (a fourth is
// only connected); the input is then a stream of [peer][length:2][bytes] packets, with connects,
// disconnects and clock steps mixed in. Whatever arrives, the relay must not crash, every packet it
// sends must decode, and its teams must keep their rules (at most four members, a master who is a
// member, members in actor order).
#include <cstdlib>

#include "net/core/Relay.h"

using namespace sv::net;

namespace {

struct CheckingLink : RelayLink {
  void Send(std::span<const PeerId> peers, std::span<const uint8_t> packet, bool) override {
    RelayMessage m;
    std::string error;
    if (peers.empty() || !Decode(packet, m, error)) std::abort();
  }
  void Disconnect(PeerId) override {}
  void Log(std::string_view) override {}
};

void Greet(Relay& r, PeerId p, const ClientMessage& join, double now) {
  r.OnConnect(p, now);
  Bytes b = EncodeClient(msg::Hello{});
  r.OnReceive(p, b, now);
  b.clear();
  Encode(join, b);
  r.OnReceive(p, b, now);
}

void CheckTeam(const Relay& r, std::string_view name) {
  Relay::TeamInfo t;
  if (!r.FindTeam(name, t)) return;
  if (t.actors.empty() || t.actors.size() > static_cast<size_t>(kMaxMembers)) std::abort();
  bool masterIsMember = false;
  for (size_t i = 0; i < t.actors.size(); ++i) {
    if (i && t.actors[i] <= t.actors[i - 1]) std::abort();
    masterIsMember |= t.actors[i] == t.masterActor;
  }
  if (!masterIsMember) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CheckingLink link;
  Relay relay(link);
  double now = 0;
  Greet(relay, 1, msg::CreateTeam{"ABC12", true, true, 4, "A", {}}, now);
  Greet(relay, 2, msg::JoinTeam{"ABC12", "B", {}}, now);
  Greet(relay, 3, msg::JoinTeam{"ABC12", "C", {}}, now);
  relay.OnConnect(4, now);
  size_t i = 0;
  while (i < size) {
    uint8_t op = data[i++];
    PeerId peer = 1 + (op & 3);
    switch (op >> 5) {
      case 6:
        relay.OnDisconnect(peer);
        break;
      case 7:
        relay.OnConnect(peer, now);
        now += 0.25;
        break;
      default: {
        if (i + 2 > size) return 0;
        size_t len = data[i] | (data[i + 1] << 8);
        i += 2;
        len = std::min(len, size - i);
        relay.OnReceive(peer, {data + i, len}, now);
        i += len;
        now += 0.001;
      }
    }
    CheckTeam(relay, "ABC12");
  }
  return 0;
}
