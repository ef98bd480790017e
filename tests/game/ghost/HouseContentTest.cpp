// The location "ShadowVORN" against the rules the game relies on: every check names what is wrong, so a
// failing run says which room, door or point to fix in scripts/content/house.py.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>

#include "engine/App.h"
#include "engine/camera/Camera.h"
#include "engine/navigation/NavMesh.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "game/Registration.h"
#include "game/ghost/EMFBrokenZone.h"
#include "game/ghost/GhostPresenter.h"
#include "game/ghost/Haven.h"
#include "game/ghost/ScreamerScene.h"
#include "game/interactables/Door.h"
#include "game/interactables/LeaveGame.h"
#include "game/interactables/LightManager.h"
#include "game/interactables/LightSwitcher.h"
#include "game/interactables/Room.h"
#include "game/interactables/RoomManager.h"
#include "game/player/SystemInteractive.h"
#include "support/TempContent.h"

namespace sv::game::test {
namespace {

// Goes through Vector3's own stream operator, so a fault prints a position the way that operator
// does, for example (30, 0, 0).
std::string Str(Vector3 v) {
  std::ostringstream os;
  os << v;
  return os.str();
}

// What is wrong with the loaded location, one line per fault; empty when it keeps every rule.
std::vector<std::string> LocationProblems(App& app) {
  // Checks add to this list and carry on, so one run reports many faults. The one early return is
  // at the navigation mesh, which is why navigation comes last. Call this right after the scene
  // has loaded: some rules below describe the state before the mission has started.
  std::vector<std::string> out;
  auto fail = [&](std::string s) { out.push_back(std::move(s)); };

  // Rooms: unique ids, enough of them, enough navigation points, each point inside its own room.
  auto rooms = app.FindObjectsOfType<Room>();
  if (rooms.size() < 7) fail("the house has " + std::to_string(rooms.size()) + " rooms; it needs at least 7");
  // Maps an id to the first room seen with it. emplace leaves the first entry in place on a
  // duplicate, so a third room with the same id is also reported against the first one.
  std::map<int32_t, std::string> roomIds;
  for (Room* r : rooms) {
    const std::string& name = r->gameObject().name();
    if (auto [it, fresh] = roomIds.emplace(r->id(), name); !fresh)
      fail("room id " + std::to_string(r->id()) + " is used by both " + it->second + " and " + name);
    // A room that allows the ghost to spawn needs two points, any other room one. The count is of
    // list entries, so an empty entry counts here and is reported separately below.
    size_t need = r->allowGhostSpawn ? 2 : 1;
    if (r->navigationPoints.size() < need)
      fail("room " + name + " has " + std::to_string(r->navigationPoints.size()) + " navigation points; " +
           (r->allowGhostSpawn ? "a room the ghost may spawn in" : "every room") + " needs at least " +
           std::to_string(need));
    for (auto& p : r->navigationPoints) {
      // An empty entry is reported and skipped, because the lines below dereference the point.
      if (!p) {
        fail("room " + name + " lists an empty navigation point");
        continue;
      }
      // GetRoom looks the room up from the point's world position and may give null. The result
      // must be this very room, so a point that resolves to a neighbour fails just like one that
      // lies in no room.
      Room* at = RoomManager::GetRoom(app, p->transform().position());
      if (at != r)
        fail("navigation point " + p->name() + " of " + name + " at " + Str(p->transform().position()) +
             " lies in " + (at ? at->gameObject().name() : std::string("no room")));
    }
  }
  // none_of is true for an empty list, so a house without rooms gets this fault on top of the room
  // count.
  if (std::none_of(rooms.begin(), rooms.end(), [](Room* r) { return r->allowGhostSpawn; }))
    fail("no room allows the ghost to spawn");

  // Havens: inside one room's boxes (all eight corners), closed by wardrobe doors; one with two doors and
  // one with one.
  bool twoDoors = false, oneDoor = false;
  for (Haven* h : app.FindObjectsOfType<Haven>()) {
    const std::string& name = h->gameObject().name();
    Bounds b = h->bounds.WorldBounds(h->transform().position());
    Vector3 lo = b.Min(), hi = b.Max();
    std::set<Room*> holders;
    for (int c = 0; c < 8; ++c) {
      // The three low bits of c choose the high or low end of x, y and z. For example c = 5 is
      // binary 101, which gives hi.x, lo.y, hi.z; c from 0 to 7 covers the eight corners.
      Vector3 corner{c & 1 ? hi.x : lo.x, c & 2 ? hi.y : lo.y, c & 4 ? hi.z : lo.z};
      holders.insert(RoomManager::GetRoom(app, corner));
    }
    // Null goes into the set like a room does. A haven partly outside therefore yields two
    // holders, and one wholly outside yields a single null, so both the size and the value have to
    // be tested.
    if (holders.size() != 1 || *holders.begin() == nullptr)
      fail("haven " + name + " is not inside the boxes of one room");
    // The else belongs to the inner if, so an empty door is reported and not dereferenced.
    for (auto& d : h->doors)
      if (!d)
        fail("haven " + name + " lists an empty door");
      else if (!d->isWardrobe)
        fail("haven " + name + " is closed by " + d->gameObject().name() + ", which is not a wardrobe door");
    // These flags gather over all havens, and the size must match exactly: a haven with no doors
    // or with three satisfies neither rule.
    twoDoors |= h->doors.size() == 2;
    oneDoor |= h->doors.size() == 1;
  }
  if (!twoDoors) fail("no haven with two doors (a wardrobe)");
  if (!oneDoor) fail("no haven with one door (a closet)");

  // Interactables: unique ids; one front door; switches; the truck panel; the dispatcher with its view.
  std::map<int32_t, std::string> ids;
  // Interactables of every kind share one id space, so a door and a light switch may not have the
  // same id. Room ids are kept in a separate map and may overlap with these.
  for (InteractableObject* io : app.FindObjectsOfType<InteractableObject>(true)) {
    if (auto [it, fresh] = ids.emplace(io->id(), io->gameObject().name()); !fresh)
      fail("interactable id " + std::to_string(io->id()) + " is used by both " + it->second + " and " +
           io->gameObject().name());
    // The HUD's centre ray asks the object it hits for the interactable.
    auto* c = io->GetComponent<Collider>();
    // A trigger collider counts as no collider here.
    if (!c || c->isTrigger)
      fail("interactable " + io->gameObject().name() +
           " has no solid collider on its own object, so no player can aim at it");
  }
  // A player facing an interactable from 0.8 m in front of it (or behind) must hit it, not a wall.
  auto aimAt = [&](InteractableObject& io, Vector3 target, Vector3 normal) {
    // The first pass stands on the side the normal points to, the second on the opposite side. The
    // target is 0.8 m away and the ray reaches 2 m, so a blocked ray shows up as a hit on some
    // other object.
    for (float side : {1.0f, -1.0f}) {
      Vector3 from = target + normal * (0.8f * side);
      RaycastHit hit;
      if (!Physics::Raycast(app, from, target - from, hit, 2.0f) || hit.gameObject() != &io.gameObject()) {
        fail("a player 0.8 m from " + io.gameObject().name() + " aims at " +
             (hit.collider ? hit.gameObject()->name() : std::string("nothing")) + " instead");
        // Stops after the first bad side, so an object adds at most one aiming fault.
        return;
      }
      if (dynamic_cast<LightSwitcher*>(&io)) return;  // switches are seen from the room side only
    }
  };
  int mainDoors = 0;
  for (Door* d : app.FindObjectsOfType<Door>()) {
    // The box centre is in the door's local space and must be turned into a world point. Aiming at
    // the door's own origin would mean aiming at its hinge. A door whose collider is not a box
    // skips this aiming check.
    if (auto* box = d->GetComponent<BoxCollider>())
      aimAt(*d, d->transform().TransformPoint(box->center), d->transform().forward());
    mainDoors += d->isMain;
    // Only the local rotation has to be the identity, so the frame above the door may face any way
    // in the house.
    if (d->transform().localRotation() != Quaternion::Identity())
      fail("door " + d->gameObject().name() +
           " is not shut in its frame (its hinge must have no local rotation)");
  }
  if (mainDoors != 1)
    fail("the house has " + std::to_string(mainDoors) + " front doors (isMain); it needs one");
  auto switches = app.FindObjectsOfType<LightSwitcher>();
  if (switches.size() < 3) fail("fewer than 3 light switches");
  // The first pass stands on the forward side, so a switch's forward must point away from its wall
  // into the room.
  for (LightSwitcher* sw : switches) aimAt(*sw, sw->transform().position(), sw->transform().forward());
  LeaveGame* panel = app.FindObjectOfType<LeaveGame>();
  // The null test comes first in the chain, so the later branches can use the panel freely. The
  // chain reports one fault at most, and the next shows once the first is mended.
  if (!panel)
    fail("no truck panel (LeaveGame)");
  else if (!panel->truckDoor || !panel->enterBlockCollider || !panel->truckAudioSource)
    fail("the truck panel lacks its truck door, entry blocker or engine sound");
  else if (panel->enterBlockCollider->activeSelf())
    fail("the truck's entry blocker is active before the mission ends");
  auto* dispatcher = app.FindObjectOfType<SystemInteractive>();
  if (!dispatcher || !dispatcher->GetComponent<net::NetworkView>())
    fail("no SystemInteractive with a NetworkView");
  LightManager* lights = app.FindObjectOfType<LightManager>();
  if (!lights || !lights->customLightmapOn || !lights->customLightmapOff || !lights->emissionMaterial)
    fail("no LightManager with both lighting set-ups and the lamps' material");
  else if (lights->customLightmapOn->lightmapDir.size() != lights->customLightmapOff->lightmapDir.size() ||
           lights->customLightmapOn->probes.size() != lights->customLightmapOff->probes.size())
    fail("the two lighting set-ups describe different light-map slots or probes");
  if (!app.FindObjectOfType<RoomManager>()) fail("no RoomManager");

  // Points and stages the set-up and the ghost use.
  auto children = [&](const char* name) -> size_t {
    // A missing parent object counts as zero children, so it is reported as too few points.
    GameObject* o = app.FindObject(name);
    return o ? o->children().size() : 0;
  };
  if (children("LootSpawnPoints") < 10) fail("fewer than 10 loot spawn points");
  if (children("ToolPositions") != 8) fail("the truck's table needs 8 tool positions");
  for (int actor = 1; actor <= 4; ++actor)
    if (!app.FindObject("PlayerSpawn" + std::to_string(actor)))
      fail("no spawn point for actor number " + std::to_string(actor));
  if (!app.FindObject("OverviewCamera") || !app.FindObject("OverviewCamera")->GetComponent<Camera>())
    fail("no overview camera");
  // The rule wants this zone present but inactive, so the search passes true, as the interactable
  // search does.
  auto* zone = app.FindObjectOfType<EMFBrokenZone>(true);
  if (!zone || !zone->GetComponent<Collider>())
    fail("no EMF breaking zone with a collider");
  else if (zone->gameObject().activeSelf())
    fail("the EMF breaking zone is active before any pre-hunt");
  auto* stage = app.FindObjectOfType<ScreamerScene>();
  if (!stage || !stage->gameObject().GetComponentInChildren<Camera>(true) || !stage->ghostPosition)
    fail("no death-scare stage with its camera and the ghost's stand");
  auto* presenter = app.FindObjectOfType<GhostPresenter>();
  if (!presenter || !presenter->hasAgent()) fail("no ghost body with a navigation agent");
  // Holds only until the light manager has started, so the app must not be stepped between loading
  // the scene and this check.
  if (Renderer& r = Renderer::Of(app); !r.lightmaps().empty() || !r.lightProbes().empty())
    fail("lighting is set before the light manager starts");

  // Navigation: every room's points reachable from every player spawn point, through shut doors.
  NavMesh& mesh = app.scene().Service<NavMesh>();
  if (!mesh.EnsureBuilt() || !mesh.valid()) {
    fail("no navigation mesh: " + mesh.error());
    // Without a mesh every path below would fail, and those lines would bury the real cause.
    return out;
  }
  NavMeshPath path;
  for (int actor = 1; actor <= 4; ++actor) {
    GameObject* spawn = app.FindObject("PlayerSpawn" + std::to_string(actor));
    // A missing spawn point has already been reported above.
    if (!spawn) continue;
    for (Room* r : rooms)
      for (auto& p : r->navigationPoints) {
        if (!p) continue;
        // A successful call is not enough: the path must also be Complete, since a path that stops
        // short of the point does not reach the room. The status is read only after the call has
        // succeeded.
        if (!mesh.CalculatePath(spawn->transform().position(), p->transform().position(), path) ||
            path.status != NavMeshPathStatus::Complete)
          fail(p->name() + " of " + r->gameObject().name() +
               " cannot be reached on the navigation mesh from " + spawn->name());
      }
  }
  return out;
}

// Each line gets its own line break and indent in front, so an empty list gives an empty string.
std::string Join(const std::vector<std::string>& lines) {
  std::string s;
  for (auto& l : lines) s += "\n  " + l;
  return s;
}

TEST(HouseContent, ShadowVORNKeepsEveryRuleOfALocation) {
  App app;
  App::Scope scope(app);
  RegisterGame(app);
  ASSERT_TRUE(app.LoadScene("ShadowVORN"));
  // A scene can load successfully and still log errors, so these are checked apart from
  // LoadScene's result.
  for (auto& e : app.log().Entries())
    EXPECT_NE(e.level, LogLevel::Error) << "loading the scene logged: " << e.text;
  auto problems = LocationProblems(app);
  EXPECT_TRUE(problems.empty()) << "ShadowVORN:" << Join(problems);
  EXPECT_GE(app.FindObjectsOfType<Room>().size(), 7u);
}

// The checker itself, on a tiny house built to break each rule once.
TEST(HouseContent, TheRulesNameWhatIsWrong) {
  sv::test::TempContent content;
  // Child positions are local: P1 at 15 under Pantry at 15 ends up at x = 30, inside Shed, which
  // spans 28 to 32. Nook spans x from -7 to -5, outside Kitchen's -4 to 4, so its corners all find
  // no room. The wall at x = 10 is as deep as the floor, and the floor ends at x = 20, so nothing
  // leads from PlayerSpawn1 to P2 at x = 30.
  content.Write("Scenes/Broken.scene.json", R"({"objects": [
    {"name": "Floor", "position": [0, -0.1, 0], "components": [{"type": "BoxCollider", "size": [40, 0.2, 10]}]},
    {"name": "Wall", "position": [10, 1.5, 0], "components": [{"type": "BoxCollider", "size": [0.2, 3, 10]}]},
    {"name": "Kitchen", "position": [0, 0, 0], "components": [{"type": "Room", "_id": 1, "allowGhostSpawn": true,
      "navigationPoints": ["./P0"], "bounds": {"center": [0, 1.5, 0], "size": [8, 3, 8]}}],
     "children": [{"name": "P0", "position": [1, 0, 1]}]},
    {"name": "Pantry", "position": [15, 0, 0], "components": [{"type": "Room", "_id": 1,
      "navigationPoints": ["./P1"], "bounds": {"center": [0, 1.5, 0], "size": [8, 3, 8]}}],
     "children": [{"name": "P1", "position": [15, 0, 0]}]},
    {"name": "Shed", "position": [30, 0, 0], "components": [{"type": "Room", "_id": 2,
      "navigationPoints": ["./P2"], "bounds": {"center": [0, 1.5, 0], "size": [4, 3, 4]}}],
     "children": [{"name": "P2", "position": [0, 0, 0]}]},
    {"name": "Nook", "position": [-6, 0, 0], "components": [{"type": "Haven", "bounds": {"center": [0, 1, 0], "size": [2, 2, 2]}}]},
    {"name": "DoorA", "components": [{"type": "Door", "_id": 7}]},
    {"name": "DoorB", "components": [{"type": "Door", "_id": 7, "isMain": true}]},
    {"name": "PlayerSpawn1", "position": [0, 0, 0]}
  ]})");
  AppConfig cfg;
  // The content root must be in the config before the App is built from it. The content object is
  // declared first, so it outlives the app that reads from it.
  cfg.contentRoot = content.dir();
  App app(cfg);
  App::Scope scope(app);
  RegisterGame(app);
  ASSERT_TRUE(app.LoadScene("Broken"));
  // The faults are joined into one text and searched for fragments, so neither their order nor
  // further faults from this bare house matter.
  std::string all = Join(LocationProblems(app));
  for (const char* expected : {
           "the house has 3 rooms; it needs at least 7",
           "room id 1 is used by both Kitchen and Pantry",
           "room Kitchen has 1 navigation points; a room the ghost may spawn in needs at least 2",
           "navigation point P1 of Pantry at (30, 0, 0) lies in Shed",
           "haven Nook is not inside the boxes of one room",
           "no haven with two doors",
           "interactable id 7 is used by both DoorA and DoorB",
           "interactable DoorA has no solid collider on its own object",
           "fewer than 3 light switches",
           "no truck panel",
           "fewer than 10 loot spawn points",
           "no spawn point for actor number 2",
           "P2 of Shed cannot be reached on the navigation mesh from PlayerSpawn1",
       })
    EXPECT_NE(all.find(expected), std::string::npos) << "missing \"" << expected << "\" in:" << all;
}

}  // namespace
}  // namespace sv::game::test
