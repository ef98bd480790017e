// A scene's navigation mesh on Recast/Detour, built from the scene's walkable static geometry, and the
// path queries that agents and game code make on it.
//
// What counts as geometry: every enabled, non-trigger collider on an active object that has no
// Rigidbody above it, is not a character mover, and keeps navigationStatic set. Doors clear
// navigationStatic, so doorways stay open on the mesh whether a door is open or shut; furniture and
// walls block, floors and table tops are walked on.
//
// When: the mesh is built as its scene finishes loading when the scene file holds a NavMeshSurface or an
// agent (either creates this service), otherwise at the first query. Built meshes are kept by the hash
// of their geometry and settings (NavMeshCache): once per process, shared read-only by every App (the
// members of a team in one process load the same house), and in the App's cache folder when it has
// one, so the next run loads the mesh instead of building it.
//
// Failure is soft: a scene without walkable floor gives one error naming the scene, and every query
// then reports no path.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/App.h"
#include "engine/Math.h"
#include "engine/Scene.h"

class dtNavMesh;
class dtNavMeshQuery;

namespace sv {

struct NavMeshBuildSettings {
  float cellSize = 0.1f;     // horizontal voxel size, world units
  float cellHeight = 0.05f;  // vertical voxel size
  float agentRadius = 0.3f;  // walkers keep this far from walls
  float agentHeight = 1.8f;  // clearance needed under a lintel or table
  float agentMaxClimb = 0.35f;
  float agentMaxSlope = 45.0f;  // degrees
  float minRegionSize = 0.8f;   // islands smaller than this (side, world units) are dropped
};

enum class NavMeshPathStatus : uint8_t {
  Complete,  // reaches the asked point
  Partial,   // reaches the nearest reachable point
  Invalid,   // no path
};

struct NavMeshPath {
  std::vector<Vector3> corners;  // start, turns, end; the caller keeps the storage between queries
  NavMeshPathStatus status = NavMeshPathStatus::Invalid;
  float Length() const;
  void Clear() {
    corners.clear();
    status = NavMeshPathStatus::Invalid;
  }
};

class NavMesh : public SceneService {
 public:
  explicit NavMesh(Scene& scene);
  ~NavMesh() override;
  NavMesh(const NavMesh&) = delete;
  NavMesh& operator=(const NavMesh&) = delete;

  NavMeshBuildSettings settings;  // read when the mesh is built

  // Builds unless built (or failed). False while the scene is still loading or when there is no mesh.
  bool EnsureBuilt();
  // Throws the mesh away and builds it again from the geometry as it is now.
  bool Rebuild();
  bool built() const { return attempted_; }
  bool valid() const { return navMesh_ != nullptr; }
  const std::string& error() const { return error_; }
  bool fromCache() const { return fromCache_; }
  int polygonCount() const { return polygonCount_; }

  // How far from the mesh (horizontally, and vertically) a point may lie and still be placed on it.
  static constexpr float kSearchHalfWidth = 1.0f;
  static constexpr float kSearchHalfHeight = 2.0f;

  // The nearest point of the mesh within maxDistance of `point`.
  bool SamplePosition(Vector3 point, float maxDistance, Vector3& out);
  // A path from the mesh point nearest `from` towards the point nearest `to`. An end that cannot be
  // reached gives a Partial path to the nearest reachable point; an end too far from the mesh, or no
  // mesh, gives Invalid and no corners. Returns whether a path was found.
  bool CalculatePath(Vector3 from, Vector3 to, NavMeshPath& path);

 private:
  struct Built;
  bool Build();
  void CollectGeometry(std::vector<float>& verts, std::vector<int>& tris,
                       std::vector<std::string>& names) const;
  bool Load(const std::vector<unsigned char>& data);
  void Release();

  Scene& scene_;
  ListenerHandle loadedHook_;
  dtNavMesh* navMesh_ = nullptr;
  dtNavMeshQuery* query_ = nullptr;
  bool attempted_ = false;
  bool fromCache_ = false;
  int polygonCount_ = 0;
  std::string error_;
};

// Built navigation meshes by geometry hash. The meshes in memory are the process's, shared by all Apps
// and never changed once stored; the counts are this App's. With AppConfig::cacheFolder set, a mesh is
// also written there and read back by a later run; a file that is damaged or that Detour refuses is
// reported with a warning and built again.
class NavMeshCache : public AppService {
 public:
  using Data = std::shared_ptr<const std::vector<unsigned char>>;
  explicit NavMeshCache(App& app);
  Data Find(uint64_t key) const;
  void Store(uint64_t key, Data data);
  // The mesh kept on disk for the key, or null (none, no folder, or a damaged file, which is warned of).
  Data Read(uint64_t key);
  void Write(uint64_t key, const std::vector<unsigned char>& data);
  std::filesystem::path FileFor(uint64_t key) const;
  int builds() const { return builds_; }
  int hits() const { return hits_; }          // found in memory
  int diskHits() const { return diskHits_; }  // read from the cache folder
  // Forgets every mesh kept in memory, for every App of the process (the files stay).
  void Clear();

 private:
  friend class NavMesh;
  App& app_;
  std::filesystem::path folder_;
  int builds_ = 0;
  int hits_ = 0;
  int diskHits_ = 0;
};

void RegisterNavigationComponents(class ComponentRegistry& registry);

}  // namespace sv
