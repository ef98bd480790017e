#include "game/composition/LocationIniter.h"

#include <algorithm>

#include "engine/App.h"
#include "engine/physics/Rigidbody.h"
#include "engine/ui/UI.h"
#include "game/ads/AdManager.h"
#include "game/core/GameEvents.h"
#include "game/core/GhostProfileList.h"
#include "game/core/MissionSeed.h"
#include "game/ghost/GameDataCollector.h"
#include "game/ghost/Ghost.h"
#include "game/ghost/GhostSync.h"
#include "game/interactables/RoomManager.h"
#include "game/loot/WeightedItem.h"
#include "game/player/PlayerBehaviour.h"
#include "game/player/SystemInteractive.h"
#include "game/tools/ToolItem.h"
#include "net/NetworkClient.h"

namespace sv::game {

namespace {
constexpr const char* kLog = "LocationIniter: ";

// Sets the view id before the copy wakes, so every callback already sees the id the team agrees on.
GameObject* InstantiateWithViewId(App& app, const Template& tmpl, Vector3 position, Quaternion rotation,
                                  int32_t viewId) {
  return app.Instantiate(tmpl, position, rotation, nullptr, [viewId](GameObject& root) {
    if (auto* view = root.GetComponent<net::NetworkView>()) view->viewId = viewId;
  });
}
}  // namespace

// These exist before Start because Start loads the skins and hands the save manager and the
// journal to the injector.
void LocationIniter::Awake() {
  skinData = std::make_unique<SkinDataBase>(app());
  saveManager = std::make_unique<SaveManager>(app());
  if (!gameDataCollector) gameDataCollector = &gameObject().AddComponent<GameDataCollector>();
}

void LocationIniter::Start() {
  networkView = GetComponent<net::NetworkView>();
  if (AdManager* ads = app().FindObjectOfType<AdManager>()) ads->HideBanner();
  skinData->LoadSkins();

  injector->Add(saveManager.get());
  injector->Add(injector.get());
  if (WindowsManager* wm = windowsManager.Get()) injector->Add(wm);
  if (SystemInteractive* si = systemInteractive.Get()) injector->Add(si);
  if (Ghost* g = ghost.Get()) {
    injector->Add(g);
    if (GhostSync* sync = g->GetComponent<GhostSync>()) injector->Add(sync);
  }
  if (RoomManager* rm = roomManager.Get()) injector->Add(rm);
  if (GameDataCollector* journal = gameDataCollector.Get()) injector->Add(journal);

  if (SystemInteractive* si = systemInteractive.Get()) injector->Inject(si);
  if (Ghost* g = ghost.Get()) injector->Inject(g);
  if (GameDataCollector* journal = gameDataCollector.Get()) injector->Inject(journal);
  if (SystemInteractive* si = systemInteractive.Get()) si->Init();

  saveManager->SetInGameStatus(true);
  ReadyForNextInit(0);

  toolItems = app().resources().LoadAll<Template>(kToolsFolder);

  net::NetworkClient& client = app().Service<net::NetworkClient>();
  Ref<LocationIniter> self(this);
  masterChanged_ = client.onMasterClientChanged.AddListener([self](const net::Member&) {
    if (LocationIniter* me = self.Get()) me->MasterChanged();
  });
  if (client.IsMasterClient()) leader_ = StartRoutine(ILeaderSequence());
}

void LocationIniter::OnDestroy() {
  if (auto* client = app().FindService<net::NetworkClient>())
    client->onMasterClientChanged.RemoveListener(masterChanged_);
}

bool LocationIniter::IsMaster() const {
  return app().Service<net::NetworkClient>().IsMasterClient();
}

void LocationIniter::Send(const char* name) {
  if (networkView) networkView->RPC(name, net::RemoteTarget::All);
}

void LocationIniter::ReadyForNextInit(int step) {
  if (!networkView) {
    app().log().Error(std::string(kLog) + "no NetworkView on \"" + gameObject().name() +
                      "\"; the set-up cannot count this member");
    return;
  }
  reportedAt_ = std::max(reportedAt_, step);
  networkView->RPC("ReadyRequestToMaster", net::RemoteTarget::MasterClient, static_cast<int32_t>(step));
}

void LocationIniter::ClearList() {
  playersNames.clear();
  reportedActors_.clear();
}

bool LocationIniter::AllReady() const {
  const auto& members = app().Service<net::NetworkClient>().Members();
  if (members.empty()) return false;
  for (const net::Member& m : members)
    if (!m.isAway && !reportedActors_.count(m.actorNumber)) return false;
  return true;
}

void LocationIniter::ReadyRequestToMaster(int32_t step, const net::RpcInfo& info) {
  // The report of a member that heard the last master's calls late, or told it before it left.
  if (step != step_) {
    app().log().Info(std::string(kLog) + "a ready report of actor " + std::to_string(info.senderActor) +
                     " after " + std::to_string(step) + " set-up calls, at " + std::to_string(step_) +
                     ", is not counted");
    return;
  }
  playersNames.push_back(app().Service<net::NetworkClient>().NickName());
  reportedActors_.insert(info.senderActor);
}

void LocationIniter::MasterChanged() {
  if (setupFinished()) return;
  StopRoutine(leader_);
  if (IsMaster()) {
    app().log().Info(std::string(kLog) + "this member is master client now; the set-up goes on from step " +
                     std::to_string(step_));
    ClearList();
  }
  // The old master's count went with it: the reports for this step go again, to the new one.
  if (reportedAt_ == step_) ReadyForNextInit(step_);
  if (IsMaster()) leader_ = StartRoutine(ILeaderSequence());
}

Routine LocationIniter::ILeaderSequence() {
  // From the step the set-up has reached here: the start on the first master, or where a master that
  // left had brought it. Only a master sends; one that is no longer master stops (MasterChanged).
  auto all = [this] { return AllReady(); };
  if (step_ < 1) {
    leaderStep_ = 1;
    co_await WaitUntil(all);
    ClearList();
    co_await WaitForSeconds(kBeforeSpawn);
    if (!IsMaster()) co_return;
    leaderStep_ = 2;
    Send("DoSpawnPlayers");
  }
  if (step_ < 2) {
    co_await WaitUntil(all);
    ClearList();
    if (!IsMaster()) co_return;
    leaderStep_ = 3;
    Send("GhostInit");
  }
  if (step_ < 3) {
    co_await WaitUntil(all);
    ClearList();
    if (!IsMaster()) co_return;
    leaderStep_ = 4;
    Send("LoadToolItems");
  }
  if (step_ < 4) {
    co_await WaitForSecondsRealtime(kToolsSettle);
    if (!IsMaster()) co_return;
    leaderStep_ = 5;
    Send("DestroyToolItemRigidBody");
  }
  if (step_ < 5) Send("LoadWeightedItems");
  if (step_ < 6) {
    co_await WaitForSecondsRealtime(kLootSettle);
    if (!IsMaster()) co_return;
    leaderStep_ = 6;
    Send("DestroyWeightedItemRigidBodies");
  }
  leaderStep_ = 7;
}

bool LocationIniter::Begin(int step, const char* name) {
  if (step_ >= step) {
    app().log().Info(std::string(kLog) + name + " has run here already; this one is dropped");
    return false;
  }
  if (step_ != step - 1)
    app().log().Warning(std::string(kLog) + name + " after " + std::to_string(step_) +
                        " set-up calls; the ones between were missed");
  step_ = step;
  return true;
}

void LocationIniter::WriteState(net::Writer& w) const {
  w.U8(static_cast<uint8_t>(step_));
}

void LocationIniter::ReadState(net::Reader& r) {
  int step = r.U8();
  if (!r.ok()) return;
  if (step > kSetupCalls) {
    r.Fail("set-up step " + std::to_string(step) + " of " + std::to_string(kSetupCalls));
    return;
  }
  if (step > step_) {
    // The calls sent while this member's link was down never reach it: it runs them itself, in order.
    app().log().Info(std::string(kLog) + "catching up on the set-up from step " + std::to_string(step_) +
                     " to " + std::to_string(step));
    using Call = void (LocationIniter::*)();
    static constexpr Call kCalls[kSetupCalls] = {
        &LocationIniter::DoSpawnPlayers,    &LocationIniter::GhostInit,
        &LocationIniter::LoadToolItems,     &LocationIniter::DestroyToolItemRigidBody,
        &LocationIniter::LoadWeightedItems, &LocationIniter::DestroyWeightedItemRigidBodies};
    while (step_ < step) (this->*kCalls[step_])();
  }
  // Its report for this step may have gone with its link, and the master may be waiting on it.
  if (reportedAt_ == step_ && !setupFinished()) ReadyForNextInit(step_);
}

// With 4 points and members 1, 2, 6 and 9, points 1 and 2 are taken and the free ones in order are
// 3 and 0. Actor 6 has rank 0 and gets point 3; actor 9 has rank 1 and gets point 0. A further
// actor 12 would find none free and share point 3, the last entry.
GameObject* LocationIniter::SpawnPointFor(int32_t actor) const {
  int32_t count = static_cast<int32_t>(playerPositions.size());
  if (count == 0) return nullptr;
  if (actor >= 0 && actor < count) return playerPositions[static_cast<size_t>(actor)].Get();
  // Every member agrees on the member list, so they agree on who gets which free point.
  std::vector<bool> taken(static_cast<size_t>(count), false);
  std::vector<int32_t> beyond;
  for (const net::Member& m : app().Service<net::NetworkClient>().Members()) {
    if (m.actorNumber >= 0 && m.actorNumber < count)
      taken[static_cast<size_t>(m.actorNumber)] = true;
    else
      beyond.push_back(m.actorNumber);
  }
  std::sort(beyond.begin(), beyond.end());
  std::vector<int32_t> order;
  for (int32_t i = 1; i < count; ++i) order.push_back(i);
  order.push_back(0);
  // An actor missing from the member list gets the rank after all those beyond the list, so it
  // does not push any of them off their point.
  size_t rank = static_cast<size_t>(std::find(beyond.begin(), beyond.end(), actor) - beyond.begin());
  size_t seen = 0;
  // seen moves on only at free points, because the taken test comes first and cuts the comparison
  // short.
  for (int32_t i : order)
    if (!taken[static_cast<size_t>(i)] && seen++ == rank)
      return playerPositions[static_cast<size_t>(i)].Get();
  // More members than points: share the last one rather than have none.
  return playerPositions.back().Get();
}

void LocationIniter::DoSpawnPlayers() {
  if (!Begin(1, "DoSpawnPlayers")) return;
  net::NetworkClient& client = app().Service<net::NetworkClient>();
  // The ghost's kind is drawn next, from a list each member builds from everyone's "Difficulty". A
  // member that never set one says so now with the value that a missing one is read as, so the list does
  // not change, but every member can tell "known" from "still on its way".
  if (!client.LocalProperties().count("Difficulty"))
    client.SetProperties({{"Difficulty", static_cast<int32_t>(Difficulty::Easy)}});
  if (GameObject* overview = camera.Get()) app().Destroy(*overview);
  if (!playerTemplate) {
    app().log().Error(std::string(kLog) + "no player template; this member has no player");
    StartRoutine(IReadyOnceDifficultiesKnown());
    return;
  }
  GameObject* point = SpawnPointFor(client.LocalActorNumber());
  Vector3 at = point ? point->transform().position() : Vector3{};
  GameObject* player = client.Instantiate(playerTemplate->path(), at, Quaternion::Identity());
  if (player) {
    if (auto* pb = player->GetComponent<PlayerBehaviour>()) {
      localPlayer = pb;
      injector->Inject(pb);
    }
    // From now on every window opens on the local player's HUD.
    if (Canvas* canvas = player->GetComponentInChildren<Canvas>(true)) injector->Add(canvas);
    if (WindowsManager* wm = windowsManager.Get()) injector->Inject(wm);
  }
  StartRoutine(IReadyOnceDifficultiesKnown());
}

Routine LocationIniter::IReadyOnceDifficultiesKnown() {
  // The master draws only once every member has reported this step, so each member's list is complete
  // before the draw reaches it.
  net::NetworkClient& client = app().Service<net::NetworkClient>();
  co_await WaitUntil([&client] { return TeamDifficultyKnown(client); });
  ReadyForNextInit(1);
}

void LocationIniter::GhostInit() {
  if (!Begin(2, "GhostInit")) return;
  Ghost* g = ghost.Get();
  if (!g) {
    app().log().Error(std::string(kLog) + "no ghost in the location; reporting ready without one");
    ReadyForNextInit(2);
    return;
  }
  if (!ghostHooked_) {
    ghostHooked_ = true;
    Ref<LocationIniter> self(this);
    g->onInitComplete.AddListener([self] {
      if (self) self->ReadyForNextInit(2);
    });
  }
  g->Init();
}

void LocationIniter::LoadToolItems() {
  if (!Begin(3, "LoadToolItems")) return;
  if (toolsPositions.size() < toolItems.size())
    app().log().Error(std::string(kLog) + std::to_string(toolItems.size()) + " tool templates but only " +
                      std::to_string(toolsPositions.size()) + " tool positions; the rest are left out");
  for (size_t i = 0; i < toolItems.size() && i < toolsPositions.size(); ++i) {
    GameObject* point = toolsPositions[i].Get();
    Vector3 at = point ? point->transform().position() : Vector3{};
    Quaternion rotation = Quaternion::Identity();
    if (toolItems[i]->root.contains("rotation")) {
      // The template's own rotation, as its file gives it.
      LoadContext ctx;
      FieldIO<Quaternion>::Read(toolItems[i]->root["rotation"], rotation, ctx);
    }
    GameObject* tool =
        InstantiateWithViewId(app(), *toolItems[i], at, rotation, kFirstToolViewId + static_cast<int32_t>(i));
    if (!tool) continue;
    if (auto* item = tool->GetComponent<ToolItem>()) injector->Inject(item);
    spawnedToolItems.emplace_back(tool);
    app().events().Raise(ItemPlaced{*tool, false, toolItems[i]->path()});
    if (!tool->GetComponent<Rigidbody>()) tool->AddComponent<Rigidbody>();
  }
}

void LocationIniter::DestroyToolItemRigidBody() {
  if (!Begin(4, "DestroyToolItemRigidBody")) return;
  for (auto& ref : spawnedToolItems)
    if (GameObject* tool = ref.Get())
      if (auto* body = tool->GetComponent<Rigidbody>()) {
        body->SetEnabled(false);
        app().Destroy(*body);
      }
}

uint64_t LocationIniter::LootSeed() const {
  const net::TeamInfo* team = app().Service<net::NetworkClient>().CurrentTeam();
  return app().Service<MissionSeed>().For(team ? team->name : std::string());
}

void LocationIniter::LoadWeightedItems() {
  if (!Begin(5, "LoadWeightedItems")) return;
  if (weightedItemTemplates.empty() || weightedItemSpawnPoints.empty()) {
    app().log().Warning(std::string(kLog) + "no loot templates or spawn points are assigned; no loot");
    return;
  }
  // The shared generator has been drawn from differently on each member by now (the master client drew
  // the ghost), so the loot takes its own, seeded alike everywhere from the team's name and the mission.
  Random random(LootSeed());
  std::vector<Ref<GameObject>> points = weightedItemSpawnPoints;
  if (randomizeSpawnPositions)
    for (int i = 0; i < static_cast<int>(points.size()); ++i)
      std::swap(points[static_cast<size_t>(i)],
                points[static_cast<size_t>(random.RangeInt(i, static_cast<int>(points.size()) - 1))]);
  int count = std::min(numberOfWeightedItemsToSpawn, static_cast<int32_t>(points.size()));
  for (int index = 0; index < count; ++index) {
    int pick = random.RangeInt(0, static_cast<int>(weightedItemTemplates.size()) - 1);
    const Asset<Template>& tmpl = weightedItemTemplates[static_cast<size_t>(pick)];
    GameObject* point = points[static_cast<size_t>(index)].Get();
    if (!tmpl || !point) continue;
    GameObject* item = InstantiateWithViewId(app(), *tmpl, point->transform().position(),
                                             point->transform().rotation(), kFirstLootViewId + index);
    if (!item) continue;
    auto* loot = item->GetComponent<WeightedItem>();
    if (loot) injector->Inject(loot);
    spawnedWeightedItems.emplace_back(item);
    app().events().Raise(ItemPlaced{*item, true, tmpl->path()});
    if (!item->GetComponent<Rigidbody>()) item->AddComponent<Rigidbody>().mass = loot ? loot->Weight() : 1;
  }
}

void LocationIniter::DestroyWeightedItemRigidBodies() {
  if (!Begin(6, "DestroyWeightedItemRigidBodies")) return;
  app().events().Raise(SetUpFinished{});
  StartRoutine(IFreezeLoot());
}

Routine LocationIniter::IFreezeLoot() {
  co_await WaitForSeconds(kBeforeLootFreeze);
  for (auto& ref : spawnedWeightedItems) {
    GameObject* item = ref.Get();
    // Loot can be gone by the time the wait is over.
    if (!item) continue;
    auto* loot = item->GetComponent<WeightedItem>();
    auto* body = item->GetComponent<Rigidbody>();
    // A held item has no body; one that was dropped since keeps falling until it rests.
    if (body && !(loot && loot->isUsed)) body->isKinematic = true;
  }
}

// The strings are the keys of the scene fields, so a renamed member should keep its string.
// Runtime state such as toolItems and the spawned lists is left out.
void LocationIniter::Reflect(Reflector& r) {
  Super::Reflect(r);
  r.Field("camera", camera);
  r.Field("gameDataCollector", gameDataCollector);
  r.Field("systemInteractive", systemInteractive);
  r.Field("roomManager", roomManager);
  r.Field("windowsManager", windowsManager);
  r.Field("ghost", ghost);
  r.Field("playerTemplate", playerTemplate);
  r.Field("playerPositions", playerPositions);
  r.Field("toolsPositions", toolsPositions);
  r.Field("weightedItemTemplates", weightedItemTemplates);
  r.Field("weightedItemSpawnPoints", weightedItemSpawnPoints);
  r.Field("numberOfWeightedItemsToSpawn", numberOfWeightedItemsToSpawn);
  r.Field("randomizeSpawnPositions", randomizeSpawnPositions);
}

void LocationIniter::DeclareRpcs(net::RpcTable& table) {
  table.Add("ReadyRequestToMaster", &LocationIniter::ReadyRequestToMaster, net::Sender::Any,
            {net::ArgRange::Int("step", 0, kSetupCalls)});
  table.Add("DoSpawnPlayers", &LocationIniter::DoSpawnPlayers, net::Sender::MasterClient);
  table.Add("GhostInit", &LocationIniter::GhostInit, net::Sender::MasterClient);
  table.Add("LoadToolItems", &LocationIniter::LoadToolItems, net::Sender::MasterClient);
  table.Add("DestroyToolItemRigidBody", &LocationIniter::DestroyToolItemRigidBody, net::Sender::MasterClient);
  table.Add("LoadWeightedItems", &LocationIniter::LoadWeightedItems, net::Sender::MasterClient);
  table.Add("DestroyWeightedItemRigidBodies", &LocationIniter::DestroyWeightedItemRigidBodies,
            net::Sender::MasterClient);
}

}  // namespace sv::game
