/*
 * Builds a scene's walkable mesh from its static colliders with Recast and answers nearest-point
 * and path queries on it with Detour. Build gathers the triangles, hashes them with the settings
 * into a key, and looks for that key in the process-wide cache, then in the cache folder, before
 * running the Recast pipeline. Whatever the source, the tile data passes through Load, which
 * creates the Detour mesh and query. The build starts when the scene has loaded or at the first
 * query after that, and its outcome stands until Rebuild.
 */
#include "engine/navigation/NavMesh.h"

#include <DetourAlloc.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <DetourNavMeshQuery.h>
#include <Recast.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>

#include "engine/Registry.h"
#include "engine/navigation/NavMeshAgent.h"
#include "engine/navigation/NavMeshSurface.h"
#include "engine/physics/CharacterController.h"
#include "engine/physics/Collider.h"

namespace sv {

namespace {

// The one flag BuildTileData puts on polygons and Filter asks for; the two must agree or queries
// find nothing.
constexpr unsigned short kWalkFlag = 1;
// A route through more polygons is cut off here, so its last polygon is not the goal's and
// CalculatePath reports it as Partial.
constexpr int kMaxPathPolys = 512;
constexpr int kMaxCorners = 256;
constexpr int kMaxGridCells = 4096 * 4096;  // a 400 m square at 0.1 m cells; beyond that, coarser cells

struct Filter : dtQueryFilter {
  Filter() { setIncludeFlags(kWalkFlag); }
};

// Takes the running hash as `h`, so several buffers can be chained into one key; their order
// matters.
uint64_t Fnv(uint64_t h, const void* p, size_t n) {
  auto* b = static_cast<const unsigned char*>(p);
  for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
  return h;
}

// Owns the intermediate Recast objects, so each early return in BuildTileData frees what was
// allocated so far. The free functions accept null.
struct RecastParts {
  rcHeightfield* hf = nullptr;
  rcCompactHeightfield* chf = nullptr;
  rcContourSet* cset = nullptr;
  rcPolyMesh* pmesh = nullptr;
  rcPolyMeshDetail* dmesh = nullptr;
  ~RecastParts() {
    rcFreeHeightField(hf);
    rcFreeCompactHeightfield(chf);
    rcFreeContourSet(cset);
    rcFreePolyMesh(pmesh);
    rcFreePolyMeshDetail(dmesh);
  }
};

// Runs the Recast pipeline and packs the result as Detour tile data. Empty output with a reason on failure.
bool BuildTileData(const std::vector<float>& verts, const std::vector<int>& tris,
                   const NavMeshBuildSettings& s, std::vector<unsigned char>& out, std::string& error) {
  rcContext ctx(false);
  const int nv = static_cast<int>(verts.size() / 3), nt = static_cast<int>(tris.size() / 3);
  rcConfig cfg{};
  // The floor keeps the divisions below away from zero.
  cfg.cs = std::max(s.cellSize, 0.01f);
  cfg.ch = std::max(s.cellHeight, 0.01f);
  cfg.walkableSlopeAngle = Mathf::Clamp(s.agentMaxSlope, 0, 89.9f);
  // Metres become whole cells, rounded against the agent: height and radius up, climb down. With
  // 0.25 m cells, a height of 1.8 m gives 8 cells, a climb of 0.4 m gives 1 and a radius of 0.3 m
  // gives 2, so the mesh does not promise room that is not there.
  cfg.walkableHeight = static_cast<int>(std::ceil(s.agentHeight / cfg.ch));
  cfg.walkableClimb = static_cast<int>(std::floor(s.agentMaxClimb / cfg.ch));
  cfg.walkableRadius = static_cast<int>(std::ceil(s.agentRadius / cfg.cs));
  cfg.maxEdgeLen = static_cast<int>(12.0f / cfg.cs);
  cfg.maxSimplificationError = 1.3f;
  // The setting is a side length in metres, while Recast wants an area in cells: 2 m at 0.25 m
  // cells is 8 * 8 = 64. The merge area below is a fixed 400 cells, whatever their size.
  int minRegion = static_cast<int>(s.minRegionSize / cfg.cs);
  cfg.minRegionArea = minRegion * minRegion;
  cfg.mergeRegionArea = 20 * 20;
  // Detour's own limit for vertices in a polygon; a larger value would make dtCreateNavMeshData
  // fail.
  cfg.maxVertsPerPoly = 6;
  cfg.detailSampleDist = cfg.cs * 6;
  cfg.detailSampleMaxError = cfg.ch;
  rcCalcBounds(verts.data(), nv, cfg.bmin, cfg.bmax);
  rcCalcGridSize(cfg.bmin, cfg.bmax, cfg.cs, &cfg.width, &cfg.height);
  // Tested before the height field is allocated, and multiplied in 64 bits so that a vast level
  // cannot overflow the product.
  if (static_cast<int64_t>(cfg.width) * cfg.height > kMaxGridCells) {
    error = "the level is too large for cells of " + std::to_string(cfg.cs) + " m; raise the cell size";
    return false;
  }
  RecastParts r;
  r.hf = rcAllocHeightfield();
  if (!r.hf || !rcCreateHeightfield(&ctx, *r.hf, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch)) {
    error = "out of memory for the height field";
    return false;
  }
  std::vector<unsigned char> areas(static_cast<size_t>(nt), 0);
  // Marks triangles whose upward normal is within the slope limit, so winding matters: a floor
  // wound to face down stays at area 0. Unmarked triangles are still rasterised and act as
  // obstacles.
  rcMarkWalkableTriangles(&ctx, cfg.walkableSlopeAngle, verts.data(), nv, tris.data(), nt, areas.data());
  if (!rcRasterizeTriangles(&ctx, verts.data(), nv, tris.data(), areas.data(), nt, *r.hf,
                            cfg.walkableClimb)) {
    error = "the geometry could not be rasterised";
    return false;
  }
  // This filter makes low steps walkable again and the next two take walkability away. Run after
  // the ledge filter, it would undo part of that filter's work.
  rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *r.hf);
  rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *r.hf);
  rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *r.hf);
  r.chf = rcAllocCompactHeightfield();
  r.cset = rcAllocContourSet();
  r.pmesh = rcAllocPolyMesh();
  r.dmesh = rcAllocPolyMeshDetail();
  // Each call reads what the one before it produced, and || stops at the first failure. Erosion by
  // the agent's radius must precede the regions, so that a path along the mesh's edge keeps the
  // agent's body clear of walls.
  if (!r.chf || !r.cset || !r.pmesh || !r.dmesh ||
      !rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *r.hf, *r.chf) ||
      !rcErodeWalkableArea(&ctx, cfg.walkableRadius, *r.chf) || !rcBuildDistanceField(&ctx, *r.chf) ||
      !rcBuildRegions(&ctx, *r.chf, 0, cfg.minRegionArea, cfg.mergeRegionArea) ||
      !rcBuildContours(&ctx, *r.chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *r.cset) ||
      !rcBuildPolyMesh(&ctx, *r.cset, cfg.maxVertsPerPoly, *r.pmesh) ||
      !rcBuildPolyMeshDetail(&ctx, *r.pmesh, *r.chf, cfg.detailSampleDist, cfg.detailSampleMaxError,
                             *r.dmesh)) {
    error = "Recast could not build polygons from the geometry";
    return false;
  }
  // Recast counts an empty result as success, so this case needs its own test and message.
  if (r.pmesh->npolys == 0) {
    error = "there is no walkable floor";
    return false;
  }
  // Recast leaves flags at 0; Detour's filter needs them set to walk.
  for (int i = 0; i < r.pmesh->npolys; ++i) {
    // A single area gives all polygons the same travel cost, so routes are chosen by distance.
    r.pmesh->areas[i] = 0;
    r.pmesh->flags[i] = kWalkFlag;
  }
  dtNavMeshCreateParams p{};
  p.verts = r.pmesh->verts;
  p.vertCount = r.pmesh->nverts;
  p.polys = r.pmesh->polys;
  p.polyAreas = r.pmesh->areas;
  p.polyFlags = r.pmesh->flags;
  p.polyCount = r.pmesh->npolys;
  p.nvp = r.pmesh->nvp;
  p.detailMeshes = r.dmesh->meshes;
  p.detailVerts = r.dmesh->verts;
  p.detailVertsCount = r.dmesh->nverts;
  p.detailTris = r.dmesh->tris;
  p.detailTriCount = r.dmesh->ntris;
  // Detour takes these three in world units, unlike the cell counts given to Recast above.
  p.walkableHeight = s.agentHeight;
  p.walkableRadius = s.agentRadius;
  p.walkableClimb = s.agentMaxClimb;
  rcVcopy(p.bmin, r.pmesh->bmin);
  rcVcopy(p.bmax, r.pmesh->bmax);
  // The polygon vertices are stored in cells relative to bmin; Detour needs both cell sizes to
  // turn them back into world positions.
  p.cs = cfg.cs;
  p.ch = cfg.ch;
  p.buildBvTree = true;
  unsigned char* data = nullptr;
  int size = 0;
  if (!dtCreateNavMeshData(&p, &data, &size)) {
    error = "Detour could not pack the polygons (too many vertices for one tile?)";
    return false;
  }
  out.assign(data, data + size);
  dtFree(data);
  return true;
}

}  // namespace

// A path of no corners or one has length 0.
float NavMeshPath::Length() const {
  float d = 0;
  for (size_t i = 1; i < corners.size(); ++i) d += Vector3::Distance(corners[i - 1], corners[i]);
  return d;
}

// ---- cache ----

namespace {

constexpr size_t kMaxSharedMeshes = 8;
constexpr char kFileMagic[8] = {'S', 'V', 'N', 'A', 'V', 'M', 'S', 'H'};
constexpr uint32_t kFileVersion = 1;

// The process's meshes. Apps may run on threads of their own, so the map is locked; the meshes are
// immutable once stored, and a holder keeps one alive past an eviction.
struct SharedMeshes {
  std::mutex lock;
  std::map<uint64_t, NavMeshCache::Data> entries;
  // Holds the same keys as `entries`, each once; code that changes one must change the other under
  // the lock.
  std::vector<uint64_t> order;  // oldest first, for eviction
};
SharedMeshes& Shared() {
  static SharedMeshes shared;
  return shared;
}

// File layout: magic, format version, key, data size, data checksum (all little-endian as written by
// this machine), then the Detour tile data.
struct FileHeader {
  char magic[8];
  uint32_t version;
  // Fills the gap before the 64-bit fields, so the header is 40 bytes without hidden padding. It
  // is written and read as raw memory, so a change of layout needs a new kFileVersion.
  uint32_t reserved;
  uint64_t key;
  uint64_t size;
  uint64_t checksum;
};

uint64_t Checksum(const std::vector<unsigned char>& data) {
  return Fnv(14695981039346656037ull, data.data(), data.size());
}

}  // namespace

NavMeshCache::NavMeshCache(App& app) : app_(app), folder_(app.config().cacheFolder) {}

// Returns a shared pointer copied under the lock. A hit does not move the key in the eviction
// order, which follows the first store rather than the last use.
NavMeshCache::Data NavMeshCache::Find(uint64_t key) const {
  SharedMeshes& s = Shared();
  std::lock_guard<std::mutex> hold(s.lock);
  auto it = s.entries.find(key);
  return it == s.entries.end() ? nullptr : it->second;
}

void NavMeshCache::Store(uint64_t key, Data data) {
  SharedMeshes& s = Shared();
  std::lock_guard<std::mutex> hold(s.lock);
  // Storing a known key replaces its data but keeps its place. A second copy in `order` would
  // later evict an entry that still counts as recent. The ninth distinct key pushes out the
  // oldest.
  if (!s.entries.count(key)) s.order.push_back(key);
  s.entries[key] = std::move(data);
  while (s.order.size() > kMaxSharedMeshes) {
    s.entries.erase(s.order.front());
    s.order.erase(s.order.begin());
  }
}

void NavMeshCache::Clear() {
  SharedMeshes& s = Shared();
  std::lock_guard<std::mutex> hold(s.lock);
  s.entries.clear();
  s.order.clear();
}

std::filesystem::path NavMeshCache::FileFor(uint64_t key) const {
  // An empty folder setting switches the disk cache off: Read and Write both stop on an empty
  // path.
  if (folder_.empty()) return {};
  char name[40];
  std::snprintf(name, sizeof name, "navmesh-%016llx.bin", static_cast<unsigned long long>(key));
  return folder_ / name;
}

// A missing file returns null silently, a damaged one with a warning; either way Build goes on to
// make the mesh afresh.
NavMeshCache::Data NavMeshCache::Read(uint64_t key) {
  std::filesystem::path file = FileFor(key);
  std::error_code ec;
  if (file.empty() || !std::filesystem::exists(file, ec)) return nullptr;
  auto damaged = [&](const std::string& why) -> Data {
    app_.log().Warning("Navigation mesh cache file " + file.string() + " is damaged (" + why +
                       "); building the mesh again");
    return nullptr;
  };
  std::ifstream in(file, std::ios::binary);
  FileHeader h{};
  if (!in.read(reinterpret_cast<char*>(&h), sizeof h)) return damaged("shorter than its header");
  if (std::memcmp(h.magic, kFileMagic, sizeof kFileMagic) != 0) return damaged("not a navigation mesh");
  if (h.version != kFileVersion) return damaged("format " + std::to_string(h.version));
  if (h.key != key) return damaged("made for other geometry");
  // A Detour tile of a house is far below this; a size beyond it is a broken header.
  constexpr uint64_t kMaxBytes = 256ull << 20;
  // Checked before the buffer is allocated, since the number comes straight from the file.
  if (h.size == 0 || h.size > kMaxBytes) return damaged("a size of " + std::to_string(h.size) + " bytes");
  auto data = std::make_shared<std::vector<unsigned char>>(static_cast<size_t>(h.size));
  if (!in.read(reinterpret_cast<char*>(data->data()), static_cast<std::streamsize>(h.size)))
    return damaged("cut short");
  // Exactly h.size bytes have been read, so anything left means that header and data do not belong
  // together.
  if (in.peek() != std::char_traits<char>::eof()) return damaged("longer than its header says");
  if (Checksum(*data) != h.checksum) return damaged("its checksum does not match");
  return data;
}

// A failure here costs only the cached copy: Build has already loaded the mesh, so this warns and
// returns nothing.
void NavMeshCache::Write(uint64_t key, const std::vector<unsigned char>& data) {
  std::filesystem::path file = FileFor(key);
  if (file.empty()) return;
  std::error_code ec;
  std::filesystem::create_directories(folder_, ec);
  // Written aside and renamed into place, so a reader (another member, another run) never sees half.
  std::filesystem::path part = file;
  // The address of this cache keeps two live caches in one process from writing the same part
  // file.
  part += ".part-" + std::to_string(reinterpret_cast<uintptr_t>(this));
  FileHeader h{};
  std::memcpy(h.magic, kFileMagic, sizeof kFileMagic);
  h.version = kFileVersion;
  h.key = key;
  h.size = data.size();
  h.checksum = Checksum(data);
  {
    // The inner block closes the stream before the rename. A failed write leaves the stream in an
    // error state, so the one test after flush covers both writes as well.
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(&h), sizeof h);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    if (!out.flush()) {
      app_.log().Warning("Navigation mesh cache file " + part.string() + " could not be written");
      std::filesystem::remove(part, ec);
      return;
    }
  }
  std::filesystem::rename(part, file, ec);
  if (ec) {
    app_.log().Warning("Navigation mesh cache file " + file.string() +
                       " could not be written: " + ec.message());
    std::filesystem::remove(part, ec);
  }
}

// ---- NavMesh ----

NavMesh::NavMesh(Scene& scene) : scene_(scene) {
  // The event belongs to the app and reports other scenes too, hence the comparison. The listener
  // captures `this`, so the destructor has to remove it.
  loadedHook_ = scene_.app().sceneLoaded().AddListener([this](Scene& s) {
    if (&s == &scene_) EnsureBuilt();
  });
}

NavMesh::~NavMesh() {
  scene_.app().sceneLoaded().RemoveListener(loadedHook_);
  Release();
}

void NavMesh::Release() {
  // The query refers to the mesh and is freed first. Both calls accept null, so Release may run
  // repeatedly; attempted_ is left alone because Load calls this in the middle of a build.
  dtFreeNavMeshQuery(query_);
  dtFreeNavMesh(navMesh_);
  query_ = nullptr;
  navMesh_ = nullptr;
  polygonCount_ = 0;
}

bool NavMesh::EnsureBuilt() {
  // A failed build is not retried by each query, which would repeat the cost and the error log. A
  // call during loading returns before attempted_ is set, so a later one can still build.
  if (attempted_) return valid();
  if (scene_.loading()) return false;
  return Build();
}

bool NavMesh::Rebuild() {
  Release();
  attempted_ = false;
  error_.clear();
  return EnsureBuilt();
}

void NavMesh::CollectGeometry(std::vector<float>& verts, std::vector<int>& tris,
                              std::vector<std::string>& names) const {
  scene_.ForEachObject(false, [&](GameObject& o) {
    if (o.IsDestroyed()) return;
    for (auto& comp : o.components()) {
      auto* c = dynamic_cast<Collider*>(comp.get());
      // Leaves out whatever may move or does not block: triggers, character controllers and
      // colliders attached to a rigidbody. `names` gets one entry per collider, so an object with
      // two appears twice.
      if (!c || c->IsDestroyed() || !c->enabled() || c->isTrigger || !c->navigationStatic) continue;
      if (dynamic_cast<CharacterController*>(c) || c->attachedRigidbody()) continue;
      c->AppendTriangles(verts, tris);
      names.push_back(o.name());
    }
  });
}

bool NavMesh::Build() {
  attempted_ = true;
  fromCache_ = false;
  App& app = scene_.app();
  std::vector<float> verts;
  std::vector<int> tris;
  std::vector<std::string> names;
  CollectGeometry(verts, tris, names);
  // Returns false, so callers can write `return fail(...)` or chain it after a failed Load with
  // ||.
  auto fail = [&](const std::string& why) {
    error_ = why;
    app.log().Error("Navigation mesh of scene \"" + scene_.name() + "\" could not be built: " + why +
                    "; agents there will find no path");
    return false;
  };
  if (tris.empty()) return fail("it has no static colliders to walk on");

  // Any change to the triangles, the settings or the file version leads to a different key, so old
  // entries are not matched rather than having to be invalidated. The settings are hashed as raw
  // bytes and must therefore stay plain values, without pointers or strings.
  uint64_t key = 14695981039346656037ull;
  key = Fnv(key, verts.data(), verts.size() * sizeof(float));
  key = Fnv(key, tris.data(), tris.size() * sizeof(int));
  key = Fnv(key, &settings, sizeof(settings));
  key = Fnv(key, &kFileVersion, sizeof(kFileVersion));
  auto& cache = app.Service<NavMeshCache>();
  if (NavMeshCache::Data data = cache.Find(key)) {
    ++cache.hits_;
    fromCache_ = true;
    return Load(*data) || fail("the cached mesh could not be loaded");
  }
  if (NavMeshCache::Data data = cache.Read(key)) {
    // The data reaches the shared cache and the hit count only once Detour has accepted it;
    // otherwise the code falls through to a full build.
    if (Load(*data)) {
      ++cache.diskHits_;
      fromCache_ = true;
      cache.Store(key, std::move(data));
      return true;
    }
    app.log().Warning("Navigation mesh cache file " + cache.FileFor(key).string() +
                      " is damaged (Detour refused it); building the mesh again");
  }
  std::vector<unsigned char> data;
  std::string why;
  ++cache.builds_;
  if (!BuildTileData(verts, tris, settings, data, why)) {
    std::string list;
    // Names at most six colliders, to keep the log line short in a large scene.
    for (size_t i = 0; i < names.size() && i < 6; ++i) list += (i ? ", " : "") + ("\"" + names[i] + "\"");
    if (names.size() > 6) list += ", ...";
    return fail(why + " among its " + std::to_string(names.size()) + " static colliders (" + list + ")");
  }
  // Loading comes before both caches, so a mesh Detour rejects is not stored. Write must precede
  // Store, because Store's argument moves the data away.
  if (!Load(data)) return fail("Detour rejected the built mesh");
  cache.Write(key, data);
  cache.Store(key, std::make_shared<const std::vector<unsigned char>>(std::move(data)));
  return true;
}

bool NavMesh::Load(const std::vector<unsigned char>& data) {
  Release();
  // Detour frees tile data it owns with dtFree, so it gets its own copy.
  auto* copy = static_cast<unsigned char*>(dtAlloc(static_cast<int>(data.size()), DT_ALLOC_PERM));
  if (!copy) return false;
  std::memcpy(copy, data.data(), data.size());
  navMesh_ = dtAllocNavMesh();
  if (!navMesh_ || dtStatusFailed(navMesh_->init(copy, static_cast<int>(data.size()), DT_TILE_FREE_DATA))) {
    if (navMesh_)
      dtFreeNavMesh(navMesh_);
    else
      dtFree(copy);
    navMesh_ = nullptr;
    return false;
  }
  query_ = dtAllocNavMeshQuery();
  // 2048 is the size of the search's node pool; a search that uses it up ends with the best
  // partial route found.
  if (!query_ || dtStatusFailed(query_->init(navMesh_, 2048))) {
    Release();
    return false;
  }
  // The non-const getTile of dtNavMesh is private, so a const pointer is needed to select the
  // public one.
  const dtNavMesh* nm = navMesh_;
  // The mesh was initialised from a single tile, so tile 0 holds all its polygons.
  const dtMeshTile* tile = nm->getTile(0);
  polygonCount_ = tile && tile->header ? tile->header->polyCount : 0;
  return true;
}

bool NavMesh::SamplePosition(Vector3 point, float maxDistance, Vector3& out) {
  // Written as !(x >= 0) so that a NaN distance is refused along with negative ones.
  if (!EnsureBuilt() || !(maxDistance >= 0) || !std::isfinite(point.x) || !std::isfinite(point.y) ||
      !std::isfinite(point.z))
    return false;
  Filter filter;
  float ext[3] = {maxDistance, maxDistance, maxDistance}, nearest[3];
  dtPolyRef ref = 0;
  // Detour reports success with a reference of 0 when no polygon lies in the box. Passing &point.x
  // relies on x, y and z being adjacent floats.
  if (dtStatusFailed(query_->findNearestPoly(&point.x, ext, &filter, &ref, nearest)) || !ref) return false;
  Vector3 p{nearest[0], nearest[1], nearest[2]};
  // The search box reaches further at its corners than maxDistance: with 1 m, a point 0.9 m away
  // on both x and z is inside the box but 1.27 m off, and is refused.
  if (Vector3::Distance(p, point) > maxDistance) return false;
  out = p;
  return true;
}

bool NavMesh::CalculatePath(Vector3 from, Vector3 to, NavMeshPath& path) {
  path.Clear();
  if (!EnsureBuilt()) return false;
  for (const Vector3* v : {&from, &to})
    if (!std::isfinite(v->x) || !std::isfinite(v->y) || !std::isfinite(v->z)) return false;
  Filter filter;
  // Both ends are snapped to the nearest polygon within this box, so positions slightly off the
  // mesh still work; with no polygon in reach there is no path.
  const float ext[3] = {kSearchHalfWidth, kSearchHalfHeight, kSearchHalfWidth};
  dtPolyRef startRef = 0, endRef = 0;
  float start[3], end[3];
  if (dtStatusFailed(query_->findNearestPoly(&from.x, ext, &filter, &startRef, start)) || !startRef)
    return false;
  if (dtStatusFailed(query_->findNearestPoly(&to.x, ext, &filter, &endRef, end)) || !endRef) return false;
  dtPolyRef polys[kMaxPathPolys];
  int npolys = 0;
  dtStatus st = query_->findPath(startRef, endRef, start, end, &filter, polys, &npolys, kMaxPathPolys);
  if (dtStatusFailed(st) || npolys == 0) return false;
  // Detour also succeeds when the goal cannot be reached, returning the route to the closest
  // polygon it found, so both the last polygon and the status flag are checked.
  bool complete = polys[npolys - 1] == endRef && !(st & DT_PARTIAL_RESULT);
  if (!complete) {
    // Walk as close as the reachable part allows.
    bool inside = false;
    // Moves the end onto the last polygon reached; findStraightPath below aims at `end`, which
    // would otherwise lie outside the corridor.
    query_->closestPointOnPoly(polys[npolys - 1], end, end, &inside);
  }
  float corners[kMaxCorners * 3];
  unsigned char flags[kMaxCorners];
  dtPolyRef refs[kMaxCorners];
  int n = 0;
  // Pulls the polygon corridor tight into corner points, with the snapped start as the first one.
  if (dtStatusFailed(
          query_->findStraightPath(start, end, polys, npolys, corners, flags, refs, &n, kMaxCorners)) ||
      n == 0)
    return false;
  path.corners.reserve(static_cast<size_t>(n));
  for (size_t i = 0; i < static_cast<size_t>(n); ++i)
    path.corners.push_back({corners[i * 3], corners[i * 3 + 1], corners[i * 3 + 2]});
  path.status = complete ? NavMeshPathStatus::Complete : NavMeshPathStatus::Partial;
  return true;
}

void RegisterNavigationComponents(ComponentRegistry& r) {
  r.Add<NavMeshAgent>();
  r.Add<NavMeshSurface>();
}

}  // namespace sv
