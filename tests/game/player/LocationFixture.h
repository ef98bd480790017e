// A team of one to four members in a small location: a floor, one room (the "house") with a wall across
// it, the overview camera, the scare stage, spawn points, tool positions, loot points and the location's
// start-up component, built from the game's real player, skin and tool templates. The scene file is
// written per test (its loot settings vary), so the members load it from a throw-away folder while the
// game's content folder supplies everything else.
//
//   LocationFixture team({.members = 3});
//   team.Start();                  // loads the location everywhere and runs the set-up to its end
//   PlayerBehaviour* p = team.LocalPlayer(1);
#pragma once

#include <filesystem>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/App.h"
#include "engine/audio/AudioSystem.h"
#include "engine/camera/Camera.h"
#include "game/Registration.h"
#include "game/audio/AudioManager.h"
#include "game/composition/LocationIniter.h"
#include "game/player/Inventory.h"
#include "game/player/PlayerBehaviour.h"
#include "game/player/PlayerController.h"
#include "game/player/PlayerUI.h"
#include "game/tools/ToolItem.h"
#include "net/NetworkClient.h"
#include "support/TeamFixture.h"
#include "support/TempContent.h"

namespace sv::game::test {

struct LocationOptions {
  int members = 2;
  int lootPoints = 6;
  int lootToSpawn = 5;
  bool randomizeLoot = true;
  std::string teamName = "ABC12";
  bool hasGhost =
      false;  // the real ghost, with its kinds and skins; off keeps the set-up to the player's parts
  net::HubSettings hub;               // delay, jitter and loss between the members
  int toolPoints = 8;                 // places for the tools, as the truck's table has one for each template
  std::filesystem::path contentRoot;  // empty: the game's content folder
};

// Where things stand in the location (metres; the house is the room x -5..5, z 0..10).
inline constexpr float kWallZ = 6.0f;  // a wall across the house, x -5..5
inline const Vector3 kToolTable{3, 0, 3};

inline nlohmann::json Point(const std::string& name, Vector3 p, const std::string& id = {}) {
  nlohmann::json n = {{"name", name}, {"position", {p.x, p.y, p.z}}};
  if (!id.empty()) n["id"] = id;
  return n;
}

inline nlohmann::json Box(const std::string& name, Vector3 p, Vector3 size) {
  return {{"name", name},
          {"position", {p.x, p.y, p.z}},
          {"components", {{{"type", "BoxCollider"}, {"size", {size.x, size.y, size.z}}}}}};
}

inline std::string LocationScene(const LocationOptions& o) {
  using nlohmann::json;
  json spawns = json::array(), spawnRefs = json::array();
  // Indexed by actor number: entry 0 is the spare that actors beyond the list may get.
  for (int i = 0; i < 5; ++i) {
    std::string id = "spawn" + std::to_string(i);
    spawns.push_back(Point("Spawn" + std::to_string(i), {-3.0f + 1.5f * static_cast<float>(i), 0, 1.5f}, id));
    spawnRefs.push_back("#" + id);
  }
  json tools = json::array(), toolRefs = json::array();
  for (int i = 0; i < o.toolPoints; ++i) {
    std::string id = "tool" + std::to_string(i);
    tools.push_back(Point("ToolPoint" + std::to_string(i), {-4.0f + static_cast<float>(i), 0.3f, 4.0f}, id));
    toolRefs.push_back("#" + id);
  }
  json loot = json::array(), lootRefs = json::array();
  for (int i = 0; i < o.lootPoints; ++i) {
    std::string id = "loot" + std::to_string(i);
    loot.push_back(
        Point("LootPoint" + std::to_string(i), {-4.0f + 1.2f * static_cast<float>(i), 0.4f, 8.5f}, id));
    lootRefs.push_back("#" + id);
  }
  json objects = {
      Box("Ground", {0, -0.1f, 0}, {60, 0.2f, 60}),
      Box("Wall", {0, 1.5f, kWallZ}, {10, 3, 0.2f}),
      {{"name", "House"},
       {"position", {0, 0, 0}},
       {"components",
        {{{"type", "Room"},
          {"_id", 1},
          {"allowGhostSpawn", true},
          {"bounds", {{"center", {0, 1.5, 5}}, {"size", {10, 3, 10}}}},
          {"navigationPoints", {"#nav0", "#nav1"}}}}},
       {"children", {Point("Nav0", {-2, 0, 8}, "nav0"), Point("Nav1", {2, 0, 8}, "nav1")}}},
      // Something to act on, out of the way until a test puts it in front of a player.
      {{"name", "Panel"},
       {"position", {-20, 1.6, -20}},
       {"components",
        {{{"type", "InteractableObject"}, {"_id", 7}},
         {{"type", "BoxCollider"}, {"size", {0.6, 0.6, 0.1}}}}}},
      {{"name", "OverviewCamera"}, {"id", "overview"}, {"components", {{{"type", "Camera"}}}}},
      {{"name", "ScreamerStage"},
       {"position", {100, 0, 100}},
       {"components", {{{"type", "ScreamerScene"}}, {{"type", "AudioSource"}}}},
       {"children", {{{"name", "StageCamera"}, {"active", false}, {"components", {{{"type", "Camera"}}}}}}}},
      {{"name", "RoomManager"}, {"id", "roomManager"}, {"components", {{{"type", "RoomManager"}}}}},
      {{"name", "WindowsManager"}, {"id", "windowsManager"}, {"components", {{{"type", "WindowsManager"}}}}},
      {{"name", "SystemInteractive"},
       {"id", "systemInteractive"},
       {"components", {{{"type", "NetworkView"}, {"viewId", 5}}, {{"type", "SystemInteractive"}}}}},
      {{"name", "Spawns"}, {"children", spawns}},
      {{"name", "ToolPositions"}, {"children", tools}},
      {{"name", "LootPoints"}, {"children", loot}},
  };
  json initer = {{"type", "LocationIniter"},
                 {"camera", "#overview"},
                 {"systemInteractive", "#systemInteractive"},
                 {"roomManager", "#roomManager"},
                 {"windowsManager", "#windowsManager"},
                 {"playerTemplate", "Prefabs/Player"},
                 {"playerPositions", spawnRefs},
                 {"toolsPositions", toolRefs},
                 {"weightedItemTemplates",
                  {"Prefabs/Loot/Candlestick", "Prefabs/Loot/GlassVase", "Prefabs/Loot/Statue"}},
                 {"weightedItemSpawnPoints", lootRefs},
                 {"numberOfWeightedItemsToSpawn", o.lootToSpawn},
                 {"randomizeSpawnPositions", o.randomizeLoot}};
  objects.push_back(
      {{"name", "LocationIniter"}, {"components", {{{"type", "NetworkView"}, {"viewId", 3}}, initer}}});
  return json{{"objects", objects}}.dump(1);
}

class LocationFixture {
 public:
  explicit LocationFixture(LocationOptions options = {})
      : options_(options),
        team_(sv::test::TeamFixtureOptions{.members = options.members,
                                           .teamName = options.teamName,
                                           .hub = options.hub,
                                           .contentRoot = options.contentRoot,
                                           .prepareApp = [](App& a, int i) { Prepare(a, i); }}) {
    sceneFile_ = content_.Write("Scenes/TestLocation.scene.json", LocationScene(options_));
    calls_.resize(4);
    for (int i = 0; i < size(); ++i) Record(i);
  }

  // A remote call as one member's view received it.
  struct Call {
    int32_t viewId;
    std::string name;
    int32_t sender;
    std::string args;
  };
  // Member i's received calls in arrival order, on one view or (0) on every view.
  std::vector<Call> Received(int i, int32_t viewId = 0) {
    std::vector<Call> out;
    for (auto& c : calls_[static_cast<size_t>(i)])
      if (viewId == 0 || c.viewId == viewId) out.push_back(c);
    return out;
  }
  std::vector<std::string> ReceivedNames(int i, int32_t viewId = 0, const std::string& skip = {}) {
    std::vector<std::string> out;
    for (auto& c : Received(i, viewId))
      if (c.name != skip) out.push_back(c.name);
    return out;
  }
  int CountReceived(int i, const std::string& name) {
    int n = 0;
    for (auto& c : calls_[static_cast<size_t>(i)]) n += c.name == name;
    return n;
  }

  // Every member's device as the lobby leaves it: the game's classes, the kept audio manager, a skin and
  // a voice in the player properties, and the shared generator seeded from the team's name.
  static void Prepare(App& a, int index) {
    RegisterGame(a);
    GameObject& audio = a.CreateObject("AudioManager");
    audio.AddComponent<AudioManager>();
    a.DontDestroyOnLoad(audio);
    net::Properties props;
    props["SkinID"] = SkinIdOf(index);
    props["PlayerSex"] = std::string(index % 2 == 0 ? "Male" : "Female");
    a.Service<net::NetworkClient>().SetProperties(props);
    (void)a.Service<AudioSystem>();
  }

  // Members alternate voices, Male first, each with a skin of that voice ("Skins/" sorted by name:
  // Anna and Dana speak Female, Boris and Chen Male).
  static int32_t SkinIdOf(int member) {
    static constexpr int32_t kSkins[] = {1, 0, 2, 3};
    return kSkins[member % 4];
  }

  sv::test::TeamFixture& team() { return team_; }
  int size() { return team_.size(); }
  App& app(int i) { return team_.app(i); }
  net::NetworkClient& client(int i) { return team_.client(i); }

  // Loads the location on every member, as the team hub's call does, in the same frame.
  void Load() {
    std::vector<int> all;
    for (int i = 0; i < size(); ++i) all.push_back(i);
    LoadOn(all);
  }
  void LoadOn(const std::vector<int>& members) {
    for (int i : members) {
      team_.app(i).random().Seed(StableHash(options_.teamName));
      ASSERT_TRUE(team_.app(i).LoadSceneFile(sceneFile_, "TestLocation")) << "member " << i;
    }
  }
  // Loads the location and runs the master client's sequence to its end (and the loot's freeze).
  void Start() {
    Load();
    ASSERT_TRUE(team_.StepUntil([&] { return Initer(0) && Initer(0)->setupFinished(); }, 1200))
        << "the set-up did not finish; master at step " << (Initer(0) ? Initer(0)->leaderStep() : -1);
    team_.RunFor(2.5);  // the loot's freeze, 2 s after the last call
  }
  void RunFor(double seconds) { team_.RunFor(seconds); }
  void Step(int frames = 1) { team_.StepAll(frames); }

  LocationIniter* Initer(int i) { return team_.app(i).FindObjectOfType<LocationIniter>(); }
  // Member i's own player.
  PlayerBehaviour* LocalPlayer(int i) {
    for (PlayerBehaviour* p : team_.app(i).FindObjectsOfType<PlayerBehaviour>(true))
      if (p->isLocal()) return p;
    return nullptr;
  }
  // Member i's copy of member k's player.
  PlayerBehaviour* PlayerOf(int i, int k) {
    int32_t actor = client(k).LocalActorNumber();
    for (PlayerBehaviour* p : team_.app(i).FindObjectsOfType<PlayerBehaviour>(true))
      if (p->ownerActor() == actor) return p;
    return nullptr;
  }
  // Member i's first-person camera.
  Camera* CameraOf(int i) {
    PlayerBehaviour* p = LocalPlayer(i);
    return p && p->camera ? p->camera->GetComponent<Camera>() : nullptr;
  }
  // Puts `o` `distance` metres in front of member i's camera, on the line of its crosshair, on every
  // member (the object is one every member has under the same name path, found by view id or name).
  void PlaceInFront(int i, GameObject& o, float distance) {
    Transform& cam = CameraOf(i)->transform();
    o.transform().SetPosition(cam.position() + cam.forward() * distance);
  }
  ToolItem* ToolById(int i, int32_t viewId) {
    for (ToolItem* t : team_.app(i).FindObjectsOfType<ToolItem>(true))
      if (t->viewId() == viewId) return t;
    return nullptr;
  }
  std::vector<PlayRecord> Plays(int i, const std::string& clip) {
    return team_.app(i).Service<AudioSystem>().headless()->PlaysOf(clip);
  }
  void DumpLogs() {
    for (int i = 0; i < size(); ++i)
      for (auto& e : team_.app(i).log().Entries())
        std::printf("[member%d] %s%s\n", i, e.level == LogLevel::Info ? "" : "WARN/ERR: ", e.text.c_str());
  }

 private:
  // "7, true, text": the values of a call's arguments (3-vectors and bytes by their kind only).
  static std::string ArgValues(const std::vector<net::RpcArg>& args) {
    std::string out;
    for (auto& a : args) {
      if (!out.empty()) out += ", ";
      if (auto* b = std::get_if<bool>(&a))
        out += *b ? "true" : "false";
      else if (auto* n = std::get_if<int32_t>(&a))
        out += std::to_string(*n);
      else if (auto* f = std::get_if<float>(&a))
        out += std::to_string(*f);
      else if (auto* t = std::get_if<std::string>(&a))
        out += *t;
      else
        out += net::ToString(net::TypeOf(a));
    }
    return out;
  }
  void Record(int i) {
    if (static_cast<size_t>(i) >= calls_.size()) calls_.resize(static_cast<size_t>(i) + 1);
    auto* list = &calls_[static_cast<size_t>(i)];
    client(i).onRpcTraced.AddListener([list](const net::NetworkClient::RpcTrace& t) {
      if (!t.sent && !t.dropped)
        list->push_back({t.viewId, std::string(t.name), t.senderActor, ArgValues(*t.args)});
    });
  }

  LocationOptions options_;
  std::vector<std::vector<Call>> calls_;
  sv::test::TempContent content_;
  sv::test::TeamFixture team_;
  std::filesystem::path sceneFile_;
};

}  // namespace sv::game::test
