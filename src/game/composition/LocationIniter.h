// The start-up component of a location: wires the scene's shared objects through the scene's injector,
// then takes part in the stepwise set-up that the master client drives with remote calls: spawn the
// players, set the ghost up, place the tools, place the loot, settle the loot. Each counted step waits
// until every member present whose link is up has reported ready for that step.
//
// The set-up outlives its master client: every member counts the master's set-up calls it has run, and a
// member that becomes master client before the last one carries the sequence on from there (each call
// runs once on a member, whoever sends it). A member whose link was down meanwhile catches up from the
// shared state the master sends it: it runs the calls it missed itself, before the rest of the block
// names the players, tools and loot they make.
//
// Tools and loot are not network spawns: every member creates them locally in the same order with the
// same fixed view ids (tools 15 + i, loot 100 + i), so remote calls naming those ids reach the same
// object everywhere. Loot positions and kinds are drawn from a generator that every member seeds alike
// (from the team name and the mission's seed, MissionSeed.h) right before the loot is made, so members
// agree whatever else they drew before.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/Object.h"
#include "engine/Random.h"
#include "engine/Reflect.h"
#include "engine/Resources.h"
#include "engine/Routine.h"
#include "game/core/Injector.h"
#include "game/persistence/SaveManager.h"
#include "game/persistence/SkinDataBase.h"
#include "game/scene/WindowsManager.h"
#include "net/NetworkView.h"
#include "net/Rpc.h"
#include "net/SharedState.h"

namespace sv::game {

class GameDataCollector;
class Ghost;
class PlayerBehaviour;
class RoomManager;
class SystemInteractive;

class LocationIniter : public Component, public net::RpcReceiver, public net::SharedState {
  SV_COMPONENT(LocationIniter, Component)

 public:
  static constexpr int32_t kFirstToolViewId = 15;
  static constexpr int32_t kFirstLootViewId = 100;
  static constexpr const char* kToolsFolder = "ToolItemsSkins";
  static constexpr double kBeforeSpawn = 2;       // game seconds after everyone is in
  static constexpr double kToolsSettle = 1;       // real seconds before the tools' bodies go
  static constexpr double kLootSettle = 2;        // real seconds before the loot freezes
  static constexpr double kBeforeLootFreeze = 2;  // game seconds, on every member
  // The master's set-up calls, DoSpawnPlayers to DestroyWeightedItemRigidBodies, in the order sent.
  static constexpr int kSetupCalls = 6;

  // ---- wiring ----
  std::unique_ptr<Injector> injector = std::make_unique<Injector>();

  // ---- scene fields ----
  Ref<GameObject> camera;  // the overview camera, used until the local player exists
  // The local journal; a scene without one gets one on this object when the component wakes.
  Ref<GameDataCollector> gameDataCollector;
  Ref<SystemInteractive> systemInteractive;
  Ref<RoomManager> roomManager;
  Ref<WindowsManager> windowsManager;
  Ref<Ghost> ghost;
  Asset<Template> playerTemplate;                // spawned over the network by its resource path
  std::vector<Ref<GameObject>> playerPositions;  // indexed by actor number
  std::vector<Ref<GameObject>> toolsPositions;   // in the order of the tool templates
  std::vector<Asset<Template>> weightedItemTemplates;
  std::vector<Ref<GameObject>> weightedItemSpawnPoints;
  int32_t numberOfWeightedItemsToSpawn = 5;
  bool randomizeSpawnPositions = true;

  // ---- state ----
  std::vector<Ref<GameObject>> spawnedWeightedItems;
  std::vector<std::shared_ptr<const Template>> toolItems;  // "ToolItemsSkins", in resource order
  std::vector<Ref<GameObject>> spawnedToolItems;
  // The master client's ready counter: one entry per report since the last clear.
  std::vector<std::string> playersNames;
  std::unique_ptr<SkinDataBase> skinData;
  std::unique_ptr<SaveManager> saveManager;
  Ref<net::NetworkView> networkView;
  Ref<PlayerBehaviour> localPlayer;  // the player this member spawned

  // Reports to the master client that this member is ready after `step` set-up calls (setupStep()).
  void ReadyForNextInit(int step);
  void ClearList();
  // Whether every member now present whose link is up has reported for the current step since the last
  // clear. Members who left or dropped off do not count, so none can hold the master client at a step:
  // one that comes back catches up on the set-up from the master's shared state.
  bool AllReady() const;
  // The spawn point of an actor: its own entry, or for an actor number beyond the list, the first entry
  // (from 1 up, then 0) that no member now present has by right, taken in actor order.
  GameObject* SpawnPointFor(int32_t actor) const;
  // Which step the master client's sequence has reached (for logs and tests): 0 before it starts, 7 once
  // it has sent its last call.
  int leaderStep() const { return leaderStep_; }
  // How many of the master's set-up calls this member has run (or caught up on); kSetupCalls at the end.
  int setupStep() const { return step_; }
  bool setupFinished() const { return step_ == kSetupCalls; }

  // ---- remote-call handlers ----
  // On the master client: a member's report for `step`; one for another step than the set-up's is stale.
  void ReadyRequestToMaster(int32_t step, const net::RpcInfo& info);
  void DoSpawnPlayers();
  void GhostInit();
  void LoadToolItems();
  void DestroyToolItemRigidBody();
  void LoadWeightedItems();
  void DestroyWeightedItemRigidBodies();

  // ---- shared state ----
  // The set-up's step. Read first (stateOrder), so that a member that missed set-up calls has run them
  // before the parts after this one name the players, tools and loot they make.
  int32_t stateId() const override { return 0; }
  int32_t stateOrder() const override { return -1; }
  void WriteState(net::Writer& w) const override;
  void ReadState(net::Reader& r) override;

  void Reflect(Reflector& r) override;
  void DeclareRpcs(net::RpcTable& table) override;
  void Awake() override;
  void Start() override;
  void OnDestroy() override;

 private:
  Routine ILeaderSequence();
  // The master client moved: a new master carries the sequence on, and everyone tells it again what it
  // told the last one.
  void MasterChanged();
  bool IsMaster() const;
  // Whether the set-up call `step` (1..kSetupCalls) runs now: false when it has run here already.
  bool Begin(int step, const char* name);
  Routine IReadyOnceDifficultiesKnown();
  Routine IFreezeLoot();
  void Send(const char* name);
  uint64_t LootSeed() const;

  std::set<int32_t> reportedActors_;  // distinct reporters since the last clear
  int leaderStep_ = 0;
  int step_ = 0;         // set-up calls run here
  int reportedAt_ = -1;  // the step of this member's last report
  bool ghostHooked_ = false;
  RoutineHandle leader_;
  ListenerHandle masterChanged_;
};

}  // namespace sv::game
