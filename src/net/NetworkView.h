// A networked object's identity: the view id that names it in remote calls and position updates on every
// member, and the member that owns it. View id ranges are in net/core/Types.h: fixed and scene ids
// 1..99'999 (owned by the master client), network spawns actor * 100'000 + n (owned by the spawner).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/Object.h"
#include "engine/Reflect.h"
#include "net/Rpc.h"

namespace sv::net {

class NetworkClient;

class NetworkView : public Component {
  SV_COMPONENT(NetworkView, Component)
 public:
  // Designer field for scene objects; code may also set it (the team hub sets 1 when it starts).
  // Changing it later is allowed: calls are matched against the current value.
  int32_t viewId = 0;
  // The owning member's actor number; 0 for fixed and scene views, which the master client owns.
  int32_t ownerActor = 0;

  void Reflect(Reflector& r) override {
    Super::Reflect(r);
    r.Field("viewId", viewId);
  }

  // Whether this device owns the view: it spawned it, or it is the master client and the view is a
  // fixed or scene view. Offline, the one member owns everything.
  bool IsMine() const;
  // The owner's actor number as the team stands now (the master's for fixed and scene views), or 0
  // outside a team.
  int32_t OwnerActorNumber() const;
  bool isNetworkSpawned() const { return spawned_; }

  // Sends a remote call to the components on this view's object. `All` also runs it here at once,
  // inside this call; `MasterClient` runs it here at once when this device is the master client.
  template <class... A>
  void RPC(std::string_view name, RemoteTarget target, A&&... args) {
    SendRpc(name, target, MakeArgs(std::forward<A>(args)...));
  }
  void SendRpc(std::string_view name, RemoteTarget target, std::vector<RpcArg> args);

  void Awake() override;
  void OnDestroy() override;

 private:
  friend class NetworkClient;
  friend class Spawner;
  NetworkClient* client_ = nullptr;
  bool spawned_ = false;
  bool spawnRoot_ = false;       // the first view of a network spawn: its removal removes the spawn
  Ref<GameObject> spawnObject_;  // on the spawn root: the spawned tree's top object
};

}  // namespace sv::net
