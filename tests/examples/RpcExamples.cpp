// What the remote-call examples take for granted: a component of the game, and a ghost with the
// handlers and the list of sounds the bounds name.
#include <string>
#include <vector>

#include "engine/Object.h"
#include "net/NetworkView.h"
#include "net/Rpc.h"

namespace sv::examples {

#include "net/Rpc.1.inc"

inline void CallDoor(net::NetworkView* networkView) {
#include "net/Rpc.2.inc"
}

class GhostSync : public Component, public net::RpcReceiver {
 public:
  void DeclareRpcs(net::RpcTable& t) override {
#include "net/Rpc.3.inc"
#include "net/Rpc.4.inc"
  }
  void SyncSetFearValue(int32_t) {}
  void SyncPlayHuntSound(int32_t) {}
  void SyncKillGhost() {}
  std::string CouldPhotograph(int32_t) const {
    return {};
  }
  std::vector<std::string> sounds;
};

}  // namespace sv::examples
