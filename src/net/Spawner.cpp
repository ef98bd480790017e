/*
 * Keeps the networked objects of one client and carries their spawns, removals and positions over
 * the link. A local spawn starts in Instantiate and another member's in SpawnRemote; both end in
 * Spawn, which numbers the views and registers them before the object wakes. Messages then reach
 * an object through Find, which looks its view up by id. Local spawns are also kept as records, so
 * that Respawn can send them again after a rejoin. Positions go out for views that are ours and
 * come in only from a view's owner.
 */
#include "net/Spawner.h"

#include <algorithm>

#include "engine/App.h"
#include "engine/Resources.h"
#include "net/Link.h"
#include "net/NetworkTransform.h"
#include "net/NetworkView.h"
#include "net/Roster.h"

namespace sv::net {

namespace {
constexpr const char* kPrefix = "net: ";

Vec3 ToWire(Vector3 v) {
  return {v.x, v.y, v.z};
}
Quat ToWire(Quaternion q) {
  return {q.x, q.y, q.z, q.w};
}
Vector3 FromWire(Vec3 v) {
  return {v.x, v.y, v.z};
}
Quaternion FromWire(Quat q) {
  return {q.x, q.y, q.z, q.w};
}
}  // namespace

Spawner::Spawner(App& app, NetworkClient& owner, Roster& roster, Link& link)
    : app_(app), owner_(owner), roster_(roster), link_(link) {}

// ---- views and syncs ----

void Spawner::Register(NetworkView& v) {
  // The client pointer doubles as the mark of being registered, so a second call adds no duplicate
  // handle.
  if (v.client_ == &owner_) return;
  v.client_ = &owner_;
  views_.emplace_back(&v);
}

void Spawner::Unregister(NetworkView& v) {
  // Handles whose object is already gone are swept out in the same pass.
  std::erase_if(views_, [&](auto& r) { return !r || r.Get() == &v; });
  for (auto it = viewCache_.begin(); it != viewCache_.end();)
    it = (!it->second || it->second.Get() == &v) ? viewCache_.erase(it) : std::next(it);
}

void Spawner::Register(NetworkTransform& t) {
  if (t.client_ == &owner_) return;
  t.client_ = &owner_;
  transforms_.emplace_back(&t);
}

void Spawner::Unregister(NetworkTransform& t) {
  std::erase_if(transforms_, [&](auto& r) { return !r || r.Get() == &t; });
}

NetworkView* Spawner::Find(int32_t viewId) {
  if (viewId == 0) return nullptr;
  // Ids may change after registration (code sets them in Start), so a cached entry is re-checked.
  auto it = viewCache_.find(viewId);
  // A view cached under 5 whose id has since become 7 fails this check; the entry goes and the
  // scan below looks for whichever view holds 5 now.
  if (it != viewCache_.end()) {
    NetworkView* v = it->second.Get();
    if (v && v->viewId == viewId && !v->IsDestroyed()) return v;
    viewCache_.erase(it);
  }
  NetworkView* found = nullptr;
  // Dead handles go first, because the loop below uses each pointer without a null check.
  std::erase_if(views_, [](auto& r) { return !r; });
  for (auto& r : views_) {
    NetworkView* v = r.Get();
    if (v->viewId == viewId && !v->IsDestroyed()) {
      found = v;
      break;
    }
  }
  // Only hits are cached: a view may still be given this id later, so a miss has to scan again
  // next time.
  if (found) viewCache_[viewId] = Ref<NetworkView>(found);
  return found;
}

void Spawner::Destroyed(NetworkView& v) {
  // The owner's removal of a spawned object reaches everyone and ends its buffered spawn, so that
  // later joiners do not see it.
  if (v.spawnRoot_ && roster_.InTeam() && !link_.offline() && v.ownerActor == roster_.localActor())
    link_.Send(msg::DespawnView{v.viewId});
  Unregister(v);
}

// ---- spawns ----

GameObject* Spawner::Instantiate(const std::string& templatePath, Vector3 position, Quaternion rotation) {
  if (!roster_.InTeam()) {
    app_.log().Error(std::string(kPrefix) + "network spawn of \"" + templatePath +
                     "\" refused: not in a team");
    return nullptr;
  }
  if (templatePath.empty() || templatePath.size() > kMaxPathBytes) {
    app_.log().Error(std::string(kPrefix) + "network spawn refused: template paths are 1 to " +
                     std::to_string(kMaxPathBytes) + " bytes");
    return nullptr;
  }
  SpawnRecord s;
  s.owner = roster_.localActor();
  // The id of the first view; the others follow on from it. With the index at 5, a template of
  // three views takes offsets 5, 6 and 7 in this actor's range, and the next spawn starts at 8.
  s.viewId = roster_.localActor() * kViewIdsPerActor + nextSpawnIndex_;
  s.templatePath = templatePath;
  s.position = ToWire(position);
  s.rotation = ToWire(rotation.Normalized());
  return Spawn(s, true);
}

void Spawner::SpawnRemote(const SpawnRecord& s) {
  // A spawn whose owner is not on the roster is not built.
  if (!roster_.Find(s.owner)) return;
  if (Find(s.viewId)) return;  // replayed to us twice, or we spawned it
  Spawn(s, false);
}

GameObject* Spawner::Spawn(const SpawnRecord& s, bool local) {
  auto tmpl = app_.resources().Load<Template>(s.templatePath);
  if (!tmpl) {
    app_.log().Error(std::string(kPrefix) + "network spawn of \"" + s.templatePath + "\" (view " +
                     std::to_string(s.viewId) + ") failed: no such template");
    return nullptr;
  }
  int count = 0;
  bool refused = false;
  // Runs on the new object before it wakes, so its components find their view ids and owner
  // already set in Awake.
  auto prepare = [&](GameObject& root) {
    auto views = root.GetComponentsInChildren<NetworkView>(true);
    count = static_cast<int>(views.size());
    if (local) {
      // The last index the spawn would use has to stay within the limit: from index 10, three
      // views end at 12. A refusal returns before any id is given out, recorded or sent.
      if (count == 0 || count > kMaxViewsPerSpawn || nextSpawnIndex_ + count - 1 > kMaxSceneViewId) {
        refused = true;
        return;
      }
    } else if (count != s.viewCount) {
      // Only a warning: the object is still built, and the views found here are numbered by the
      // local count.
      app_.log().Warning(std::string(kPrefix) + "network spawn of \"" + s.templatePath + "\" holds " +
                         std::to_string(count) + " views here and " + std::to_string(s.viewCount) +
                         " on its owner; the content differs between members");
    }
    // Ids follow the order in which the views were found, so members agree on them only while the
    // template holds the same views in the same order.
    for (int i = 0; i < count; ++i) {
      NetworkView& v = *views[static_cast<size_t>(i)];
      v.viewId = s.viewId + i;
      v.ownerActor = s.owner;
      v.spawned_ = true;
      // The first view stands for the whole spawn. It may sit on a child, so it keeps a handle to
      // the root object, which is what removal destroys and Respawn reads the pose from.
      v.spawnRoot_ = i == 0;
      if (i == 0) v.spawnObject_.Reset(&root);
      Register(v);
    }
    if (local) {
      nextSpawnIndex_ += count;
      // The view count is known only now, so it is filled in on a copy, which is both kept and
      // sent.
      SpawnRecord out = s;
      out.viewCount = static_cast<uint8_t>(count);
      out.owner = roster_.localActor();
      localSpawns_.push_back(out);
      // Sent before the object wakes, so any call its Awake or Start sends arrives after the spawn.
      if (!link_.offline()) link_.Send(msg::SpawnViews{out});
    }
  };
  GameObject* obj = app_.Instantiate(*tmpl, FromWire(s.position), FromWire(s.rotation), nullptr, prepare);
  // The callback cannot stop the instantiation, so a refused object is taken down here, once it
  // exists.
  if (refused && obj) {
    app_.log().Error(std::string(kPrefix) + "network spawn of \"" + s.templatePath +
                     "\" refused: a spawned template " + "needs 1 to " + std::to_string(kMaxViewsPerSpawn) +
                     " NetworkViews (it has " + std::to_string(count) + ")");
    app_.Destroy(*obj);
    return nullptr;
  }
  return obj;
}

void Spawner::DestroySpawnsOf(int32_t actor) {
  // Collected first, because destroying an object can lead to Unregister, which erases from the
  // list being walked. Handles are kept because one removal may take another doomed object with
  // it.
  std::vector<Ref<GameObject>> doomed;
  for (auto& r : views_) {
    NetworkView* v = r.Get();
    if (v && v->spawnRoot_ && (actor == 0 || v->ownerActor == actor)) doomed.push_back(v->spawnObject_);
  }
  for (auto& o : doomed)
    if (GameObject* g = o.Get()) app_.Destroy(*g);
}

void Spawner::Clear() {
  localSpawns_.clear();
  DestroySpawnsOf(0);
}

void Spawner::Respawn() {
  // Records of spawns that are gone are dropped first, so a rejoin does not bring removed objects
  // back; it also lets the loop below use Find's result unchecked.
  std::erase_if(localSpawns_, [&](const SpawnRecord& rec) {
    NetworkView* v = Find(rec.viewId);
    return !v || !v->spawnRoot_ || !v->spawnObject_.Get();
  });
  for (SpawnRecord& rec : localSpawns_) {
    GameObject* root = Find(rec.viewId)->spawnObject_.Get();
    // Only the pose is refreshed; ids, owner and view count stay as first sent, so the views here
    // still match the record.
    rec.position = ToWire(root->transform().position());
    rec.rotation = ToWire(root->transform().rotation().Normalized());
    link_.Send(msg::SpawnViews{rec});
  }
}

// ---- messages ----

void Spawner::On(const msg::ViewDespawned& m) {
  NetworkView* v = Find(m.viewId);
  if (!v || !v->spawnRoot_) return;
  // A removal is accepted from the view's owner or from the master client.
  if (v->ownerActor != m.sender && m.sender != roster_.masterActor()) {
    app_.log().Warning(std::string(kPrefix) + "removal of view " + std::to_string(m.viewId) + " from actor " +
                       std::to_string(m.sender) + " dropped: not its owner");
    return;
  }
  if (GameObject* o = v->spawnObject_.Get()) app_.Destroy(*o);
}

void Spawner::On(const msg::PositionSynced& m, double now) {
  NetworkView* v = Find(m.viewId);
  // Here the master client gets no exception: a pose from anyone but the view's current owner is
  // dropped without a log line.
  if (!v || v->OwnerActorNumber() != m.sender) return;
  if (auto* t = v->GetComponent<NetworkTransform>()) t->Receive(m.timeMs, m.position, m.rotation, now);
}

// ---- each frame ----

void Spawner::ApplyPositions(double now) {
  // Read once, so every transform in this pass is given the same version.
  uint64_t structure = app_.structureVersion();
  for (auto& ref : transforms_)
    if (NetworkTransform* t = ref.Get()) t->Apply(now, structure);
}

void Spawner::SendPositions(double now) {
  std::erase_if(transforms_, [](auto& r) { return !r; });
  uint64_t structure = app_.structureVersion();
  for (auto& ref : transforms_) {
    NetworkTransform* t = ref.Get();
    // A disabled or inactive sync sends nothing but stays in the list, so it resumes once it is
    // enabled again.
    if (!t || !t->isActiveAndEnabled()) continue;
    NetworkView* v = t->view(structure);
    if (v && v->IsMine()) t->SendIfDue(link_, *v, now);
  }
}

}  // namespace sv::net
