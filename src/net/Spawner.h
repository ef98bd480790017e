// The networked objects of one client: every NetworkView and NetworkTransform of its App, found by view
// id; network spawns of templates (made here and on every member under the same view ids, owned by the
// spawner) and their removal; the owner-driven position sync each frame. A rejoin brings this member's
// live spawns back where they are now.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/Math.h"
#include "engine/Ref.h"
#include "net/core/Wire.h"

namespace sv {
class App;
class GameObject;
}  // namespace sv

namespace sv::net {

class Link;
class NetworkClient;
class NetworkTransform;
class NetworkView;
class Roster;

class Spawner {
 public:
  // `owner` is what each view and sync answers to; `roster` says who is in the team, `link` carries the
  // spawns and positions.
  Spawner(App& app, NetworkClient& owner, Roster& roster, Link& link);

  // ---- views and syncs ----
  void Register(NetworkView& v);
  void Unregister(NetworkView& v);
  void Register(NetworkTransform& t);
  void Unregister(NetworkTransform& t);
  // The live view with that id, or null (also for 0).
  NetworkView* Find(int32_t viewId);
  // A view's object is going: the owner's removal of a spawned object reaches everyone.
  void Destroyed(NetworkView& v);

  // ---- spawns ----
  // Made here and sent (null with a log line when the template cannot be built or holds no view).
  GameObject* Instantiate(const std::string& templatePath, Vector3 position, Quaternion rotation);
  // Another member's, as the relay passed it on (or replayed it to a joiner).
  void SpawnRemote(const SpawnRecord& s);
  // Removes the spawns owned by `actor` (0: every spawn).
  void DestroySpawnsOf(int32_t actor);
  // A new team: its spawns start from the first id of this member's range.
  void Restart() { nextSpawnIndex_ = 1; }
  // The team ended here: this member's spawns are no longer sent again, and every spawn goes.
  void Clear();
  // Back in after a dropped link: the relay let this member's spawns go with it, so the live ones are
  // sent again where they are now, under the same ids.
  void Respawn();

  // ---- messages ----
  void On(const msg::ViewDespawned& m);
  void On(const msg::PositionSynced& m, double now);

  // ---- each frame ----
  // Plays received poses back (the network phase).
  void ApplyPositions(double now);
  // Sends this member's poses that are due (the sync phase).
  void SendPositions(double now);

 private:
  GameObject* Spawn(const SpawnRecord& s, bool local);

  App& app_;
  NetworkClient& owner_;
  Roster& roster_;
  Link& link_;
  int32_t nextSpawnIndex_ = 1;
  // The local spawns, as sent: a rejoin sends the live ones again where they are now.
  std::vector<SpawnRecord> localSpawns_;
  // Handles, not pointers: a view on an object that never became active gets no OnDestroy.
  std::vector<Ref<NetworkView>> views_;
  std::unordered_map<int32_t, Ref<NetworkView>> viewCache_;
  std::vector<Ref<NetworkTransform>> transforms_;
};

}  // namespace sv::net
