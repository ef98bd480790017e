/*
 * Checks walking on a navigation mesh: how the mesh is built, cached and shared, and how an agent
 * plans and follows a path over it. Most agent tests load one scene of two rooms joined by a
 * doorway, set a destination and step the App while watching the agent's position. The cache tests
 * count builds and hits across scene loads, Apps and simulated runs, with the cache's process-wide
 * memory cleared first so that earlier tests cannot affect the counts. The remaining tests make
 * small scenes of their own to check when the mesh is built and what happens without a floor.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/App.h"
#include "engine/Registry.h"
#include "engine/navigation/NavMesh.h"
#include "engine/navigation/NavMeshAgent.h"
#include "engine/navigation/NavMeshSurface.h"
#include "engine/physics/Collider.h"

namespace sv {
namespace {

class NavigationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(app.LoadScene("PhysicsTest"));
    agent = app.FindObject("Walker")->GetComponent<NavMeshAgent>();
    ASSERT_NE(agent, nullptr);
  }
  Vector3 Pos() const { return agent->transform().position(); }
  // Steps until the agent is within its stopping distance or the time is up; fails the test if it
  // ever crosses the partition (x = 0) anywhere but through the doorway (|z| < 0.75).
  void WalkUntilArrived(double maxSeconds) {
    Vector3 last = Pos();
    for (int i = 0; i < static_cast<int>(maxSeconds * 60); ++i) {
      app.Step();
      Vector3 now = Pos();
      // Looks at both directions of crossing as well as at positions inside the wall's thickness,
      // since one step could carry the agent from one side to the other.
      if ((last.x < -0.1f && now.x >= -0.1f) || (last.x > 0.1f && now.x <= 0.1f) ||
          std::fabs(now.x) <= 0.1f) {
        // The limit is 0.46, tighter than the doorway's half width, because the agent's centre
        // must keep clear of the door posts.
        EXPECT_LT(std::fabs(now.z), 0.75f - 0.29f) << "crossed the wall at " << now;
      }
      last = now;
      // hasPath is asked first because the remaining distance is also 0 without a path, which
      // would look like an arrival. If the time runs out the method just returns, so the callers
      // check the final position themselves.
      if (agent->hasPath() && agent->remainingDistance() <= agent->stoppingDistance) return;
    }
  }
  App app;
  NavMeshAgent* agent = nullptr;
};

TEST_F(NavigationTest, MeshIsBuiltWhenTheSceneLoads) {
  NavMesh* mesh = app.scene().FindService<NavMesh>();
  ASSERT_NE(mesh, nullptr);
  EXPECT_TRUE(mesh->built());
  EXPECT_TRUE(mesh->valid());
  EXPECT_GT(mesh->polygonCount(), 0);
}

TEST_F(NavigationTest, AgentWalksToTheOtherRoomThroughTheShutDoorway) {
  Vector3 goal = app.FindObject("SpawnB")->transform().position();
  ASSERT_TRUE(agent->SetDestination(goal));
  EXPECT_TRUE(agent->hasPath());
  EXPECT_EQ(agent->pathStatus(), NavMeshPathStatus::Complete);
  float length = agent->remainingDistance();
  EXPECT_GT(length, Vector3::Distance(Pos(), goal));  // it goes round by the doorway
  int64_t startFrame = app.time().frameCount;
  WalkUntilArrived(15);
  EXPECT_LE(agent->remainingDistance(), agent->stoppingDistance + 1e-4f);
  Vector3 flat = Pos() - goal;
  // The goal is a marker object whose height need not be that of the floor, so the distance is
  // measured on the ground alone.
  flat.y = 0;
  EXPECT_LE(flat.Magnitude(), agent->stoppingDistance + 0.05f);
  // Frames are 1/60 s. The half metre taken off the length allows for stopping short of the goal:
  // at 15.5 m and a speed of 3, the walk must take between 5 and 6.5 s.
  double seconds = static_cast<double>(app.time().frameCount - startFrame) / 60;
  EXPECT_GT(seconds, (length - 0.5f) / agent->speed);        // no faster than its speed
  EXPECT_LT(seconds, (length - 0.5f) / agent->speed + 1.5);  // and not dawdling
  // Standing at the end it stays; a destination within the stopping distance gives no walk.
  Vector3 at = Pos();
  app.RunFrames(30);
  EXPECT_EQ(Pos(), at);
  agent->SetDestination(at + Vector3{0.2f, 0, 0});
  EXPECT_LE(agent->remainingDistance(), agent->stoppingDistance);
}

TEST_F(NavigationTest, WarpMovesAtOnceAndDropsThePath) {
  agent->SetDestination({-2, 0, 4});
  app.RunFrames(10);
  ASSERT_TRUE(agent->Warp({6, 0, -3}));
  EXPECT_NEAR(Pos().x, 6, 1e-3f);
  EXPECT_NEAR(Pos().z, -3, 1e-3f);
  EXPECT_NEAR(Pos().y, 0, 0.1f);
  EXPECT_FALSE(agent->hasPath());
  EXPECT_EQ(agent->remainingDistance(), 0);
  app.RunFrames(10);
  EXPECT_NEAR(Pos().x, 6, 1e-3f);
  // The target is too far from the mesh to be moved onto it, so the position from the first warp
  // must remain.
  EXPECT_FALSE(agent->Warp({40, 0, 40}));  // nowhere near the mesh: refused, not moved
  EXPECT_NEAR(Pos().x, 6, 1e-3f);
}

TEST_F(NavigationTest, SpeedChangeTakesEffectMidWalk) {
  agent->Warp({-9, 0, -4});
  agent->stoppingDistance = 0;
  agent->speed = 1;
  // A straight walk of 8 m. The measured stretches cover at most 1 + 1 + 1.5 + 3 = 6.5 m, so
  // slowing down at the goal cannot disturb them.
  ASSERT_TRUE(agent->SetDestination({-1, 0, -4}));
  app.RunFor(1.0);  // up to speed
  float x0 = Pos().x;
  app.RunFor(1.0);
  float slow = Pos().x - x0;
  agent->speed = 3;
  app.RunFor(0.5);  // accelerating
  float x1 = Pos().x;
  app.RunFor(1.0);
  float fast = Pos().x - x1;
  EXPECT_NEAR(slow, 1, 0.02f);
  EXPECT_NEAR(fast, 3, 0.05f);
  EXPECT_NEAR(agent->velocity().Magnitude(), 3, 0.05f);
}

TEST_F(NavigationTest, StopKeepsThePathAndResetDropsIt) {
  ASSERT_TRUE(agent->SetDestination({-2, 0, 4}));
  app.RunFrames(20);
  agent->isStopped = true;
  Vector3 at = Pos();
  float remaining = agent->remainingDistance();
  app.RunFrames(30);
  EXPECT_EQ(Pos(), at);
  EXPECT_TRUE(agent->hasPath());
  // A stopped agent keeps both its place and its path, so the distance left must not change over
  // the 30 frames.
  EXPECT_FLOAT_EQ(agent->remainingDistance(), remaining);
  agent->isStopped = false;
  app.RunFrames(30);
  EXPECT_LT(agent->remainingDistance(), remaining - 0.5f);
  agent->ResetPath();
  EXPECT_FALSE(agent->hasPath());
  at = Pos();
  app.RunFrames(10);
  EXPECT_EQ(Pos(), at);
}

TEST_F(NavigationTest, TargetInsideAWallGivesTheNearestReachablePointAndNoWalkThroughIt) {
  Vector3 inWall{0, 1, -3};  // the middle of the partition south of the doorway
  ASSERT_TRUE(agent->SetDestination(inWall));
  // The destination is read back because the agent replaces the requested point with the nearest
  // one it can stand on.
  Vector3 end = agent->destination();
  EXPECT_GT(std::fabs(end.x), 0.1f + 0.25f);  // outside the wall by the agent's radius
  EXPECT_NEAR(end.z, -3, 0.1f);
  // With a stopping distance of zero the walk ends when nothing at all remains, which allows the
  // tight position checks below.
  agent->stoppingDistance = 0;
  WalkUntilArrived(15);
  EXPECT_NEAR(Pos().x, end.x, 0.05f);
  EXPECT_NEAR(Pos().z, end.z, 0.05f);
}

TEST_F(NavigationTest, TargetFarFromTheMeshGivesNoPathAndTheAgentStays) {
  app.Step();  // placed onto the mesh
  Vector3 at = Pos();
  EXPECT_FALSE(agent->SetDestination({0, 0, 30}));  // outside the house
  EXPECT_FALSE(agent->hasPath());
  EXPECT_EQ(agent->pathStatus(), NavMeshPathStatus::Invalid);
  app.RunFrames(30);
  EXPECT_EQ(Pos(), at);
  NavMeshPath path;
  // A coordinate that is not a number must be refused as well, and must leave no corners behind.
  EXPECT_FALSE(app.scene().Service<NavMesh>().CalculatePath(at, {std::nanf(""), 0, 0}, path));
  EXPECT_TRUE(path.corners.empty());
}

TEST_F(NavigationTest, DoorsAreOpenToWalkersOnlyBecauseTheyAreNotNavigationGeometry) {
  // Were the door leaf level geometry, the doorway would be shut to walkers: only part of the way.
  app.FindObject("Leaf")->GetComponent<Collider>()->navigationStatic = true;
  NavMesh& mesh = app.scene().Service<NavMesh>();
  // The flag on the collider takes effect when the mesh is built again.
  ASSERT_TRUE(mesh.Rebuild());
  NavMeshPath path;
  ASSERT_TRUE(mesh.CalculatePath({-7, 0, -2}, {7, 0, 2}, path));
  // CalculatePath returns true for a partial path too, so callers who need the whole way must look
  // at the status. Here the last corner stays at x < 0, in the room where the path started.
  EXPECT_EQ(path.status, NavMeshPathStatus::Partial);
  EXPECT_LT(path.corners.back().x, 0);
}

TEST(NavigationCache, ReloadingTheSameSceneReusesTheBuiltMesh) {
  App app;
  app.Service<NavMeshCache>().Clear();  // the process's meshes: other tests may have built this one
  ASSERT_TRUE(app.LoadScene("PhysicsTest"));
  auto& cache = app.Service<NavMeshCache>();
  EXPECT_EQ(cache.builds(), 1);
  EXPECT_FALSE(app.scene().Service<NavMesh>().fromCache());
  ASSERT_TRUE(app.LoadScene("PhysicsTest"));
  // The second load adds a hit and no build: the count stays at 1.
  EXPECT_EQ(cache.builds(), 1);
  EXPECT_EQ(cache.hits(), 1);
  NavMesh& mesh = app.scene().Service<NavMesh>();
  EXPECT_TRUE(mesh.fromCache());
  NavMeshPath path;
  EXPECT_TRUE(mesh.CalculatePath({-7, 0, -2}, {7, 0, 2}, path));
  EXPECT_EQ(path.status, NavMeshPathStatus::Complete);
  // Different geometry is a different mesh.
  app.FindObject("PartitionNorth")->transform().Translate({0, 0, 0.5f});
  // Rebuild goes through the cache as well, so the partition has to be moved for a second build to
  // happen.
  ASSERT_TRUE(mesh.Rebuild());
  EXPECT_EQ(cache.builds(), 2);
  EXPECT_FALSE(mesh.fromCache());
}

TEST(NavigationCache, AppsOfOneProcessShareTheMeshBuiltOnce) {
  App first;
  first.Service<NavMeshCache>().Clear();
  ASSERT_TRUE(first.LoadScene("PhysicsTest"));
  App second;
  ASSERT_TRUE(second.LoadScene("PhysicsTest"));
  EXPECT_EQ(first.Service<NavMeshCache>().builds(), 1);
  // The meshes are shared by the process but the counters belong to each App, so the second one
  // shows no build and one hit.
  EXPECT_EQ(second.Service<NavMeshCache>().builds(), 0);
  EXPECT_EQ(second.Service<NavMeshCache>().hits(), 1);
  // Each has its own Detour mesh over the shared data: the first going away leaves the second whole.
  NavMesh& mesh = second.scene().Service<NavMesh>();
  // Loading again replaces the scene that held the first mesh, and Clear then drops the cache's
  // hold on the data. What the second App uses must stay alive through its own share.
  first.LoadScene("PhysicsTest");
  first.Service<NavMeshCache>().Clear();
  NavMeshPath path;
  EXPECT_TRUE(mesh.CalculatePath({-7, 0, -2}, {7, 0, 2}, path));
  EXPECT_EQ(path.status, NavMeshPathStatus::Complete);
}

class NavigationDiskCache : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test's name keep test processes that run side by side out of each
    // other's folders.
    folder = std::filesystem::temp_directory_path() /
             ("sv-navcache-" + std::to_string(::getpid()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(folder);
  }
  void TearDown() override { std::filesystem::remove_all(folder); }
  // A fresh App as a new run would start it: nothing in memory, the folder as the last run left it.
  std::unique_ptr<App> Run() {
    AppConfig cfg;
    cfg.cacheFolder = folder;
    auto app = std::make_unique<App>(cfg);
    // Must come before the scene loads. Otherwise the mesh would be found in memory and the file
    // on disk would not be read.
    app->Service<NavMeshCache>().Clear();
    EXPECT_TRUE(app->LoadScene("PhysicsTest"));
    return app;
  }
  std::filesystem::path OnlyFile() const {
    std::vector<std::filesystem::path> files;
    for (auto& f : std::filesystem::directory_iterator(folder)) files.push_back(f.path());
    // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value.
    // The callers check for the empty path instead.
    EXPECT_EQ(files.size(), 1u);
    return files.empty() ? std::filesystem::path{} : files[0];
  }
  bool Walkable(App& app) {
    NavMeshPath path;
    return app.scene().Service<NavMesh>().CalculatePath({-7, 0, -2}, {7, 0, 2}, path) &&
           path.status == NavMeshPathStatus::Complete;
  }
  static bool Warned(App& app, const std::string& text) {
    return app.log().Count("Navigation mesh cache file", LogLevel::Warning) > 0 &&
           app.log().Count(text, LogLevel::Warning) > 0;
  }
  std::filesystem::path folder;
};

TEST_F(NavigationDiskCache, ASecondRunLoadsTheMeshTheFirstBuilt) {
  auto first = Run();
  EXPECT_EQ(first->Service<NavMeshCache>().builds(), 1);
  std::filesystem::path file = OnlyFile();
  ASSERT_FALSE(file.empty());
  auto second = Run();
  auto& cache = second->Service<NavMeshCache>();
  EXPECT_EQ(cache.builds(), 0);
  // Meshes read from a file have a counter of their own, which tells them apart from those found
  // in memory.
  EXPECT_EQ(cache.diskHits(), 1);
  EXPECT_TRUE(second->scene().Service<NavMesh>().fromCache());
  EXPECT_TRUE(Walkable(*second));
}

TEST_F(NavigationDiskCache, ADamagedFileIsBuiltAgainWithAWarning) {
  struct Damage {
    const char* what;
    std::function<void(std::string&)> apply;
  };
  const std::vector<Damage> damages = {
      {"cut short", [](std::string& b) { b.resize(b.size() / 2); }},
      {"shorter than its header", [](std::string& b) { b.resize(10); }},
      {"checksum", [](std::string& b) { b[b.size() - 7] ^= 0x5a; }},
      {"not a navigation mesh", [](std::string& b) { b[0] = 'X'; }},
      {"longer than its header says", [](std::string& b) { b += "tail"; }},
  };
  // Run for the file it leaves behind; the App itself is dropped at once.
  Run();
  std::filesystem::path file = OnlyFile();
  ASSERT_FALSE(file.empty());
  std::string good;
  {
    std::ifstream in(file, std::ios::binary);
    good.assign(std::istreambuf_iterator<char>(in), {});
  }
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.what);
    // A new copy of the good bytes each time, so that damage from one case does not carry over
    // into the next.
    std::string bytes = good;
    d.apply(bytes);
    // The temporary stream closes at the end of this statement, so the bytes are on disk before
    // the next App reads them.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    auto app = Run();
    EXPECT_EQ(app->Service<NavMeshCache>().builds(), 1);
    EXPECT_TRUE(Warned(*app, d.what));
    EXPECT_TRUE(Walkable(*app));
    // The rebuilt mesh replaced the damaged file.
    std::ifstream in(file, std::ios::binary);
    // Byte for byte the same, which holds only while the same geometry always builds into the same
    // file. A time stamp in the file would break this.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), good);
  }
}

class Eager : public Component {
  SV_COMPONENT(Eager, Component)
 public:
  // Awake runs while the scene is still loading. The agent has to be on the same object already,
  // which is why the scene lists it before this component.
  void Awake() override { accepted = GetComponent<NavMeshAgent>()->SetDestination({3, 0, 3}); }
  bool accepted = false;
};

TEST(NavigationLoading, DestinationAskedWhileTheSceneLoadsIsPlannedOnTheFirstFrame) {
  auto dir = std::filesystem::temp_directory_path() /
             ("sv-nav-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
  std::filesystem::create_directories(dir);
  auto file = dir / "Eager.scene.json";
  std::ofstream(file) << R"({ "objects": [
    { "name": "Ghost", "components": [ { "type": "NavMeshAgent" }, { "type": "Eager" } ] },
    { "name": "Floor", "position": [0, -0.1, 0], "components": [ { "type": "BoxCollider", "size": [10, 0.2, 10] } ] }
  ] })";
  App app;
  // The scene file names the component by its type, so the type has to be registered before the
  // load.
  app.registry().Add<Eager>();
  ASSERT_TRUE(app.LoadSceneFile(file, "Eager"));
  // The scene is in memory by now and the rest of the test does not need the file.
  std::filesystem::remove_all(dir);
  auto* agent = app.FindObject("Ghost")->GetComponent<NavMeshAgent>();
  // The ghost woke before the floor existed: its request waits for the first frame instead of planning
  // on half a scene.
  EXPECT_TRUE(app.FindObject("Ghost")->GetComponent<Eager>()->accepted);
  EXPECT_TRUE(agent->pathPending());
  EXPECT_TRUE(app.scene().Service<NavMesh>().valid());
  app.Step();
  EXPECT_FALSE(agent->pathPending());
  ASSERT_TRUE(agent->hasPath());
  // The floor is 10 m wide around the origin and reaches 5 m each way, so the point asked for lies
  // on it and is kept.
  EXPECT_NEAR(agent->destination().x, 3, 0.05f);
  app.RunFor(3);
  EXPECT_NEAR(agent->transform().position().x, 3, 0.05f);
  EXPECT_NEAR(agent->transform().position().z, 3, 0.05f);
}

// Writes a one-room scene file, with or without a NavMeshSurface, and loads it.
bool LoadRoom(App& app, bool withSurface) {
  auto dir = std::filesystem::temp_directory_path() /
             ("sv-room-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
  std::filesystem::create_directories(dir);
  auto file = dir / "Room.scene.json";
  std::ofstream(file)
      << std::string(R"({ "objects": [)") +
             (withSurface ? R"({ "name": "Navigation", "components": [ { "type": "NavMeshSurface" } ] },)"
                          : "") +
             R"({ "name": "Floor", "position": [0, -0.1, 0], "components": [ { "type": "BoxCollider", "size": [10, 0.2, 10] } ] }
  ] })";
  bool ok = app.LoadSceneFile(file, "Room");
  // The folder is removed whether or not the load worked; the result was stored first.
  std::filesystem::remove_all(dir);
  return ok;
}

TEST(NavigationSurface, BuildsAtLoadFromTheLevelAloneBeforeWalkersAndLootArrive) {
  for (bool withSurface : {true, false}) {
    App app;
    ASSERT_TRUE(LoadRoom(app, withSurface));
    // Loot laid out after load, then the ghost spawned: only a mesh built at load ignores the crate.
    GameObject& crate = app.CreateObject("Crate");
    // The crate stands on the floor, right across the straight line from the ghost to its goal.
    crate.transform().SetPosition({0, 0.5f, 0});
    crate.AddComponent<BoxCollider>().size = {1, 1, 1};
    GameObject& ghost = app.CreateObject("Ghost");
    ghost.transform().SetPosition({-3, 0, 0});
    auto& agent = ghost.AddComponent<NavMeshAgent>();
    ASSERT_TRUE(agent.SetDestination({3, 0, 0}));
    // Two corners are the start and the end of a straight line. Four include two bends round the
    // crate, because without a surface the mesh is built when it is first needed, after the crate
    // has arrived.
    EXPECT_EQ(agent.path().corners.size(), withSurface ? 2u : 4u)
        << (withSurface ? "with" : "without") << " a surface";
  }
}

TEST(NavigationSurface, WalkersKeepTheirRadiusFromWalls) {
  for (float radius : {0.3f, 0.6f}) {
    App app;
    GameObject& floor = app.CreateObject("Floor");
    floor.transform().SetPosition({0, -0.1f, 0});
    floor.AddComponent<BoxCollider>().size = {8, 0.2f, 8};
    GameObject& wall = app.CreateObject("Wall");
    wall.transform().SetPosition({0, 1.5f, 0});
    wall.AddComponent<BoxCollider>().size = {0.2f, 3, 8};
    auto& surface = app.CreateObject("Navigation").AddComponent<NavMeshSurface>();
    (void)surface;
    // Added to a finished scene with default settings, the mesh is built at once; rebuild with ours.
    NavMesh& mesh = app.scene().Service<NavMesh>();
    // Settings are read when the mesh is built, so a change needs the rebuild that follows.
    mesh.settings.agentRadius = radius;
    ASSERT_TRUE(mesh.Rebuild());
    Vector3 nearWall;
    // The point lies within an agent's radius of the wall, where the mesh has been cut back, so
    // the nearest point on the mesh is its edge.
    ASSERT_TRUE(mesh.SamplePosition({-0.15f, 0, 1}, 2, nearWall));
    // The wall's face is at -0.1, so the edge should lie at -0.4 for a radius of 0.3 and at -0.7
    // for 0.6. The tolerance leaves room for the mesh's limited resolution.
    EXPECT_NEAR(nearWall.x, -0.1f - radius, 0.11f) << "radius " << radius;
  }
}

// One scene without a usable floor, together with the text its error must contain. The name
// becomes part of the test's name.
struct NoFloor {
  const char* name;
  std::vector<std::pair<Vector3, Vector3>> boxes;  // centre, size
  const char* reason;
};

class NoFloorTest : public ::testing::TestWithParam<NoFloor> {};

TEST_P(NoFloorTest, AgentsStayPutReportNoPathAndTheErrorNamesTheScene) {
  App app;
  for (auto& [c, s] : GetParam().boxes) {
    GameObject& o = app.CreateObject("Box");
    o.transform().SetPosition(c);
    o.AddComponent<BoxCollider>().size = s;
  }
  GameObject& ghost = app.CreateObject("Ghost");
  auto& agent = ghost.AddComponent<NavMeshAgent>();
  EXPECT_FALSE(agent.SetDestination({3, 0, 3}));
  EXPECT_FALSE(agent.hasPath());
  EXPECT_FALSE(agent.Warp({1, 0, 1}));
  app.RunFrames(20);
  // The ghost was created at the origin, and neither the refused warp nor the 20 frames may move
  // it.
  EXPECT_EQ(ghost.transform().position(), Vector3::Zero());
  EXPECT_EQ(agent.remainingDistance(), 0);
  // Several calls and 20 frames have asked for the mesh by now, yet the failure is logged once
  // rather than at each request.
  EXPECT_EQ(app.log().Count("Navigation mesh of scene", LogLevel::Error), 1);
  EXPECT_TRUE(app.log().Contains(GetParam().reason));
  EXPECT_EQ(app.log().Count("NavMeshAgent on \"Ghost\"", LogLevel::Error), 1);
  agent.SetDestination({2, 0, 2});  // asked again: still no path, and no new error
  EXPECT_EQ(app.log().Count("NavMeshAgent on \"Ghost\"", LogLevel::Error), 1);
}

// The three cases fail for different reasons: nothing to build from, a pillar whose top is too
// small to stand on, and a floor 0.4 m wide that has no room left once the agent's radius is taken
// off both sides.
INSTANTIATE_TEST_SUITE_P(
    Scenes, NoFloorTest,
    ::testing::Values(
        NoFloor{"Empty", {}, "no static colliders"},
        NoFloor{"OnlyAPillar", {{{0, 1.5f, 0}, {0.2f, 3, 0.2f}}}, "no walkable floor"},
        NoFloor{"FloorNarrowerThanAnAgent", {{{0, -0.1f, 0}, {0.4f, 0.2f, 0.4f}}}, "no walkable floor"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sv
