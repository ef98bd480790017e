// The start-up component of a location: wires the scene's shared objects through the scene's injector,
// then takes part in the stepwise set-up that the master client drives with remote calls: spawn the
// players, set the ghost up, place the tools, place the loot, settle the loot. Each counted step waits
// until every member present has reported ready.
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
#include "game/composition/Injector.h"
#include "game/composition/WindowsManager.h"
#include "game/persistence/SaveManager.h"
#include "game/persistence/SkinDataBase.h"
#include "net/NetworkView.h"
#include "net/Rpc.h"

namespace sv::game {

class GameDataCollector;
class Ghost;
class PlayerBehaviour;
class RoomManager;
class SystemInteractive;

class LocationIniter : public Component, public net::RpcReceiver {
  SV_COMPONENT(LocationIniter, Component)

 public:
  static constexpr int32_t kFirstToolViewId = 15;
  static constexpr int32_t kFirstLootViewId = 100;
  static constexpr const char* kToolsFolder = "ToolItemsSkins";
  static constexpr double kBeforeSpawn = 2;       // game seconds after everyone is in
  static constexpr double kToolsSettle = 1;       // real seconds before the tools' bodies go
  static constexpr double kLootSettle = 2;        // real seconds before the loot freezes
  static constexpr double kBeforeLootFreeze = 2;  // game seconds, on every member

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

  // Reports ready to the master client.
  void ReadyForNextInit();
  void ClearList();
  // Whether every member now present has reported since the last clear. Members who left no longer
  // count, so a member leaving mid set-up cannot hold the master client at a step for ever.
  bool AllReady() const;
  // The spawn point of an actor: its own entry, or for an actor number beyond the list, the first entry
  // (from 1 up, then 0) that no member now present has by right, taken in actor order.
  GameObject* SpawnPointFor(int32_t actor) const;
  // Which step the master client's sequence has reached (for logs and tests): 0 before it starts.
  int leaderStep() const { return leaderStep_; }
  bool setupFinished() const { return leaderStep_ == 7; }

  // ---- remote-call handlers ----
  void ReadyRequestToMaster(const net::RpcInfo& info);
  void DoSpawnPlayers();
  void GhostInit();
  void LoadToolItems();
  void DestroyToolItemRigidBody();
  void LoadWeightedItems();
  void DestroyWeightedItemRigidBodies();

  void Reflect(Reflector& r) override;
  void DeclareRpcs(net::RpcTable& table) override;
  void Awake() override;
  void Start() override;

 private:
  Routine ILeaderSequence();
  Routine IReadyOnceDifficultiesKnown();
  Routine IFreezeLoot();
  void Send(const char* name);
  uint64_t LootSeed() const;

  std::set<int32_t> reportedActors_;  // distinct reporters since the last clear
  int leaderStep_ = 0;
  bool ghostHooked_ = false;
};

}  // namespace sv::game
