/*
 * Runs one device: Step drives the clock, hooks, Update and routines, while the rest builds,
 * wakes, moves and destroys the object trees those phases work on. Trees enter a scene through
 * Attach or PlaceRoot, are registered for updates by PlaceTree, and are woken between BeginWake
 * and EndWake. The inFrame_ flag decides between two paths: inside a frame, destruction and scene
 * switches wait in queues until the phases before rendering are over; outside one they happen at
 * once. Per-component flags (awoken_, enabledCalled_, started_) keep the callbacks paired and in
 * order.
 */
#include "engine/App.h"

#include <algorithm>
#include <cassert>
#include <exception>
#include <fstream>

#include "engine/ContentBuilder.h"
#include "engine/KeyValueStore.h"
#include "engine/Registry.h"
#include "engine/Resources.h"
#include "engine/audio/AudioClip.h"
#include "engine/image/Texture.h"
#include "engine/ui/UI.h"

#ifndef SV_DEFAULT_CONTENT_DIR
#define SV_DEFAULT_CONTENT_DIR "content"
#endif

namespace sv {

namespace {
// One pointer per thread, so Apps stepped on different threads do not see each other as current.
thread_local App* tCurrent = nullptr;
}

App& App::Current() {
  assert(tCurrent && "no App is current on this thread: step one or open an App::Scope");
  return *tCurrent;
}
App* App::CurrentOrNull() {
  return tCurrent;
}
// The previous App is kept and put back, so scopes nest: stepping B from inside A's frame leaves A
// current again afterwards. Scopes must therefore close in reverse order of opening.
App::Scope::Scope(App& app) : previous_(tCurrent) {
  tCurrent = &app;
}
App::Scope::~Scope() {
  tCurrent = previous_;
}

App::App(AppConfig config)
    : config_(std::move(config)),
      random_(config_.seed),
      registry_(std::make_unique<ComponentRegistry>()),
      routines_(*this),
      screenWidth_(config_.screenWidth),
      screenHeight_(config_.screenHeight) {
  // Makes this App current for the whole set-up, so code that runs from here and asks for
  // App::Current() gets this one.
  Scope scope(*this);
  if (config_.logToStderr) log_.AddSink(Log::StderrSink("[" + config_.name + "] "));
  if (!config_.logFile.empty()) {
    std::string why;
    if (auto sink = Log::FileSink(config_.logFile.string(), why))
      log_.AddSink(std::move(sink));
    else
      log_.Error("The log file " + config_.logFile.string() + " cannot be written (" + why + ")");
  }
  RegisterEngineComponents(*registry_);
  std::filesystem::path root =
      config_.contentRoot.empty() ? std::filesystem::path(SV_DEFAULT_CONTENT_DIR) : config_.contentRoot;
  resources_ = std::make_unique<Resources>(*this, root);
  RegisterAudioLoaders(*resources_);
  RegisterImageLoaders(*resources_);
  store_ = OpenKeyValueStore(config_.storePath, log_);
  scene_ = std::make_unique<Scene>(*this, "");
  persistent_ = std::make_unique<Scene>(*this, "DontDestroyOnLoad");
  Service<UIEventSystem>();
}

App::~App() {
  // Each pass takes the last root and reads the list again, because an OnDestroy may add or remove
  // roots. DestroyNow detaches the root from the list, which is what lets the loop end.
  Scope scope(*this);
  // Objects first (their OnDestroy may still use services), then services in reverse order of creation.
  for (Scene* s : {scene_.get(), persistent_.get()}) {
    while (!s->roots_.empty()) DestroyNow(*s->roots_.back());
  }
  routines_.StopEverything();
  scene_.reset();
  persistent_.reset();
  pendingScene_.reset();
  // The map has no order of its own, so serviceOrder_ is walked backwards and the owning entry is
  // found by its pointer. A service can thus still use those created before it while it is being
  // destroyed.
  for (auto it = serviceOrder_.rbegin(); it != serviceOrder_.rend(); ++it) {
    for (auto& [k, v] : services_)
      if (v.get() == *it) {
        v.reset();
        break;
      }
  }
  services_.clear();
}

// ---- frame loop ----

void App::Step(double realDelta) {
  Scope scope(*this);
  // From here until the end of Step, Destroy and LoadSceneFile only queue their work, so objects
  // are not freed under the loops that are visiting them.
  inFrame_ = true;
  // Clocks accumulate in double so that long headless runs keep exact-looking times.
  double gameDelta = realDelta * static_cast<double>(time_.timeScale);
  // With realDelta 0.02 and timeScale 0.5, time grows by 0.01 and realtimeSinceStartup by 0.02. A
  // scale of 0 stops game time, yet every phase still runs.
  time_.unscaledDeltaTime = static_cast<float>(realDelta);
  time_.deltaTime = static_cast<float>(gameDelta);
  time_.time += gameDelta;
  time_.realtimeSinceStartup += realDelta;

  phaseHooks_[static_cast<int>(FramePhase::Network)].Invoke();
  input_.BeginFrame();
  phaseHooks_[static_cast<int>(FramePhase::Input)].Invoke();
  RunUpdates();
  routines_.Tick();
  phaseHooks_[static_cast<int>(FramePhase::Physics)].Invoke();
  phaseHooks_[static_cast<int>(FramePhase::Sync)].Invoke();
  // Removals come before the scene switch, and both before rendering, so the Render hooks see
  // neither the destroyed objects nor the old scene.
  FlushDestroyed();
  if (pendingScene_) ApplySceneSwitch();
  phaseHooks_[static_cast<int>(FramePhase::Render)].Invoke();

  // Counted last, so frameCount is the index of the running frame during every phase, as
  // CurrentFrameIndex expects.
  ++time_.frameCount;
  inFrame_ = false;
}

void App::RunFrames(int frames) {
  for (int i = 0; i < frames; ++i) Step();
}

void App::RunFor(double seconds) {
  // The small slack absorbs rounding in the summed clock. From a clock at 0, ten steps of 0.1 add
  // up to 0.9999999999999999; without the slack, RunFor(1.0) would take an eleventh. Zero or
  // negative seconds step nothing.
  double end = time_.realtimeSinceStartup + seconds - 1e-9;
  while (time_.realtimeSinceStartup < end) Step();
}

ListenerHandle App::AddPhaseHook(FramePhase phase, std::function<void()> hook) {
  return phaseHooks_[static_cast<int>(phase)].AddListener(std::move(hook));
}
void App::RemovePhaseHook(FramePhase phase, ListenerHandle h) {
  phaseHooks_[static_cast<int>(phase)].RemoveListener(h);
}

void App::RunUpdates() {
  // Start runs once, before the first Update, for components that are active and enabled by now.
  if (!startQueue_.empty()) {
    // The queue is moved out first, so a component queued by one of these Start calls waits for
    // the next frame instead of changing the list being walked.
    auto queue = std::move(startQueue_);
    startQueue_.clear();
    for (auto& ref : queue) {
      Component* c = ref.Get();
      if (!c) continue;
      // Cleared even when Start is skipped below, so a component that is inactive now can be
      // queued again when EndWake next wakes its object.
      c->startQueued_ = false;
      if (c->started_ || c->destroyRequested_ || !c->isActiveAndEnabled()) continue;
      c->started_ = true;
      Guarded(*c, "Start", [c] { c->Start(); });
    }
  }
  // The count is fixed before the loop, so components registered during an Update are not visited
  // this frame. Access is by index because such additions can reallocate the vector.
  size_t n = updatables_.size();
  for (size_t i = 0; i < n; ++i) {
    Component* c = updatables_[i];
    if (!c || !c->started_ || c->destroyRequested_ || !c->enabled_ || !c->object_->activeInHierarchy_)
      continue;
    Guarded(*c, "Update", [c] { c->Update(); });
    if (!c->wantsUpdate_ && updatables_[i] == c) {
      // The slot is emptied, not erased, so the other components' updateSlot_ values stay right
      // until CompactUpdatables closes the gap.
      updatables_[i] = nullptr;
      c->updateSlot_ = -1;
      updatablesDirty_ = true;
    }
  }
}

// ---- lifecycle notifications ----

void App::OnComponentAttached(Component& c) {
  ++structureVersion_;
  if (c.wantsUpdate_ && c.updateSlot_ < 0) {
    c.updateSlot_ = static_cast<int32_t>(updatables_.size());
    updatables_.push_back(&c);
  }
  GameObject& o = c.gameObject();
  // On an inactive object nothing is called yet; EndWake makes up for it when the object becomes
  // active.
  if (!o.activeInHierarchy_) return;
  if (!c.awoken_) {
    c.awoken_ = true;
    Guarded(c, "Awake", [&c] { c.Awake(); });
  }
  // Tested only after Awake, which may itself have disabled the component or asked for its
  // destruction.
  if (c.enabled_ && !c.enabledCalled_ && !c.destroyRequested_) {
    c.enabledCalled_ = true;
    Guarded(c, "OnEnable", [&c] { c.OnEnable(); });
  }
  if (c.enabled_ && !c.started_) QueueStart(c);
}

void App::OnObjectActivated(GameObject& o) {
  ++structureVersion_;
  // Only notes the object; the callbacks run in EndWake. The Ref goes null if the object is
  // destroyed before its turn.
  waking_.emplace_back(&o);
}

void App::EndWake(size_t mark) {
  // Index loops over a list that callbacks may extend (their own activations, woken and dropped again
  // before they return) and over components that callbacks may add.
  const size_t end = waking_.size();
  // First pass: Awake, once in a component's life. One that was awake before is skipped here and
  // gets only OnEnable below when its object is activated again.
  for (size_t i = mark; i < end; ++i) {
    GameObject* o = waking_[i].Get();
    if (!o) continue;
    for (size_t k = 0; k < o->components_.size() && o->activeInHierarchy_; ++k) {
      Component& c = *o->components_[k];
      if (c.destroyRequested_ || c.awoken_) continue;
      c.awoken_ = true;
      Guarded(c, "Awake", [&c] { c.Awake(); });
    }
  }
  // Second pass, after every Awake of this batch. The flags are read afresh, since an Awake may
  // have disabled, deactivated or destroyed something.
  for (size_t i = mark; i < end; ++i) {
    GameObject* o = waking_[i].Get();
    if (!o) continue;
    for (size_t k = 0; k < o->components_.size() && o->activeInHierarchy_; ++k) {
      Component& c = *o->components_[k];
      if (c.destroyRequested_ || !c.awoken_ || !c.enabled_) continue;
      if (!c.enabledCalled_) {
        c.enabledCalled_ = true;
        Guarded(c, "OnEnable", [&c] { c.OnEnable(); });
      }
      if (c.enabled_ && !c.started_) QueueStart(c);
    }
  }
  // Entries below the mark belong to an enclosing pair. If an outer batch holds 3 objects and an
  // Awake creates one more, the inner mark is 3, the new object sits at index 3, and cutting back
  // to 3 leaves the outer batch whole.
  waking_.resize(mark);
}

void App::ReportFailure(const Component& c, std::string_view what, std::string_view error) {
  log_.Error(std::string(what) + " of " + std::string(c.TypeName()) + " on \"" + c.gameObject().name() +
             "\" failed: " + std::string(error));
}

// awoken_ and started_ are kept, so a later activation brings OnEnable but no second Awake or
// Start. Routines are stopped even for components that were not enabled.
void App::OnObjectDeactivated(GameObject& o) {
  ++structureVersion_;
  for (size_t i = 0; i < o.components_.size(); ++i) {
    Component& c = *o.components_[i];
    if (c.enabledCalled_) {
      c.enabledCalled_ = false;
      Guarded(c, "OnDisable", [&c] { c.OnDisable(); });
    }
    routines_.StopAll(&c);
  }
}

void App::QueueStart(Component& c) {
  if (c.startQueued_ || c.started_) return;
  c.startQueued_ = true;
  startQueue_.emplace_back(&c);
}

void App::PlaceTree(GameObject& o, Scene* scene) {
  ++structureVersion_;
  o.scene_ = scene;
  for (auto& c : o.components_)
    if (c->wantsUpdate_ && c->updateSlot_ < 0) {
      c->updateSlot_ = static_cast<int32_t>(updatables_.size());
      updatables_.push_back(c.get());
    }
  for (auto& ch : o.children_) PlaceTree(*ch, scene);
}

GameObject& App::Attach(std::unique_ptr<GameObject> obj, GameObject* parent, const Vector3* position,
                        const Quaternion* rotation) {
  GameObject& ref = *obj;
  // A child joins its parent's scene, which may be the persistent one; an object without a parent
  // joins the loaded scene.
  Scene* scene = parent ? parent->scene_ : scene_.get();
  // The pose is set before activation so that Awake sees where the object stands.
  obj->parent_ = parent;
  ref.transform().Invalidate();
  if (position) ref.transform().SetPosition(*position);
  if (rotation) ref.transform().SetRotation(*rotation);
  if (parent)
    parent->children_.push_back(std::move(obj));
  else
    scene->roots_.push_back(std::move(obj));
  // The tree is owned by its list and registered before it is woken, so an Awake can already find
  // it in the scene.
  PlaceTree(ref, scene);
  size_t wake = BeginWake();
  ref.PropagateActive(parent ? parent->activeInHierarchy_ : true);
  EndWake(wake);
  return ref;
}

GameObject& App::PlaceRoot(std::unique_ptr<GameObject> obj, Scene& scene) {
  GameObject& ref = *obj;
  obj->parent_ = nullptr;
  ref.transform().Invalidate();
  scene.roots_.push_back(std::move(obj));
  // Waking is left to the caller: ApplySceneSwitch places all roots first and then activates them
  // as one batch.
  PlaceTree(ref, &scene);
  return ref;
}

GameObject& App::CreateObject(std::string name, GameObject* parent) {
  return Attach(std::make_unique<GameObject>(*this, std::move(name)), parent, nullptr, nullptr);
}

GameObject* App::BuildAndAttach(const Template& tmpl, GameObject* parent, const Vector3* position,
                                const Quaternion* rotation, const std::function<void(GameObject&)>* prepare) {
  std::vector<std::string> errors;
  auto root = ContentBuilder::BuildTemplate(*this, tmpl, errors);
  if (!root) {
    for (auto& e : errors) log_.Error(e);
    return nullptr;
  }
  // The tree is still outside any scene here, so changes made by prepare come before its first
  // Awake.
  if (prepare && *prepare) (*prepare)(*root);
  return &Attach(std::move(root), parent, position, rotation);
}

GameObject* App::Instantiate(const Template& tmpl, GameObject* parent) {
  return BuildAndAttach(tmpl, parent, nullptr, nullptr, nullptr);
}

GameObject* App::Instantiate(const Template& tmpl, Vector3 position, Quaternion rotation,
                             GameObject* parent) {
  return BuildAndAttach(tmpl, parent, &position, &rotation, nullptr);
}

GameObject* App::Instantiate(const Template& tmpl, Vector3 position, Quaternion rotation, GameObject* parent,
                             const std::function<void(GameObject&)>& prepare) {
  return BuildAndAttach(tmpl, parent, &position, &rotation, &prepare);
}

GameObject* App::Instantiate(const std::string& templatePath, GameObject* parent) {
  auto t = resources_->Load<Template>(templatePath);
  if (!t) return nullptr;
  return Instantiate(*t, parent);
}

GameObject* App::FindObject(std::string_view name, bool includeInactive) const {
  for (const Scene* s : {scene_.get(), persistent_.get()})
    if (GameObject* o = s->FindFirst(includeInactive,
                                     [&](GameObject& g) { return !g.IsDestroyed() && g.name() == name; }))
      return o;
  return nullptr;
}

// ---- destruction ----

void App::Destroy(GameObject& obj) {
  ++structureVersion_;
  if (!obj.life_.Alive()) return;
  if (!inFrame_) {
    DestroyNow(obj);
    return;
  }
  if (obj.destroyRequested_) return;
  struct Local {
    // The whole subtree is marked but only its root is queued; a later Destroy of a child in the
    // same frame returns at the check above.
    static void Mark(GameObject& o) {
      o.destroyRequested_ = true;
      for (auto& c : o.children_) Mark(*c);
    }
  };
  Local::Mark(obj);
  destroyObjects_.emplace_back(&obj);
}

void App::Destroy(Component& c) {
  ++structureVersion_;
  if (!c.life_.Alive()) return;
  if (!inFrame_) {
    DestroyComponentNow(c);
    return;
  }
  if (c.destroyRequested_) return;
  c.destroyRequested_ = true;
  destroyComponents_.emplace_back(&c);
}

// At most 64 rounds are run, so callbacks that keep destroying new objects cannot hang the frame;
// what is left stays queued for the next flush.
void App::FlushDestroyed() {
  // OnDestroy may destroy more; keep going until the queues are empty.
  for (int round = 0; round < 64 && (!destroyObjects_.empty() || !destroyComponents_.empty()); ++round) {
    auto comps = std::move(destroyComponents_);
    destroyComponents_.clear();
    for (auto& r : comps)
      if (Component* c = r.Get()) DestroyComponentNow(*c);
    auto objs = std::move(destroyObjects_);
    destroyObjects_.clear();
    for (auto& r : objs)
      if (GameObject* o = r.Get()) DestroyNow(*o);
  }
  CompactUpdatables();
}

void App::CompactUpdatables() {
  if (!updatablesDirty_) return;
  // Slots A, null, B become A, B, and B's updateSlot_ goes from 2 to 1. This must not happen while
  // RunUpdates is walking the list by index.
  std::erase(updatables_, nullptr);
  for (size_t i = 0; i < updatables_.size(); ++i) updatables_[i]->updateSlot_ = static_cast<int32_t>(i);
  updatablesDirty_ = false;
}

// OnDisable runs only if OnEnable did, and OnDestroy only if Awake did. The life is ended last, so
// Refs to the component still hold during both callbacks.
void App::EndComponent(Component& c) {
  ++structureVersion_;
  c.destroyRequested_ = true;
  if (c.enabledCalled_) {
    c.enabledCalled_ = false;
    Guarded(c, "OnDisable", [&c] { c.OnDisable(); });
  }
  if (c.awoken_) Guarded(c, "OnDestroy", [&c] { c.OnDestroy(); });
  routines_.StopAll(&c);
  if (c.updateSlot_ >= 0) {
    updatables_[static_cast<size_t>(c.updateSlot_)] = nullptr;
    c.updateSlot_ = -1;
    updatablesDirty_ = true;
  }
  c.life_.Kill();
}

// Erasing the owning pointer frees the component, so the reference must not be used after this
// call.
void App::DestroyComponentNow(Component& c) {
  if (!c.life_.Alive()) return;
  EndComponent(c);
  auto& comps = c.object_->components_;
  auto it = std::find_if(comps.begin(), comps.end(), [&](auto& p) { return p.get() == &c; });
  if (it != comps.end()) comps.erase(it);
}

// Children go before the object's own components. Nothing in the tree is freed here; DestroyNow
// releases it once every callback has run.
void App::CallOnDestroy(GameObject& o) {
  o.destroyRequested_ = true;
  for (size_t i = 0; i < o.children_.size(); ++i) CallOnDestroy(*o.children_[i]);
  for (size_t i = 0; i < o.components_.size(); ++i) {
    Component& c = *o.components_[i];
    if (c.life_.Alive()) EndComponent(c);
  }
  o.life_.Kill();
}

// Hands ownership to the caller, or null when the object is in neither a parent's nor a scene's
// list. The object's own parent_ and scene_ are left as they were.
std::unique_ptr<GameObject> App::Detach(GameObject& obj) {
  ++structureVersion_;
  std::vector<std::unique_ptr<GameObject>>* list = nullptr;
  if (obj.parent_)
    list = &obj.parent_->children_;
  else if (obj.scene_)
    list = &obj.scene_->roots_;
  if (!list) return nullptr;
  auto it = std::find_if(list->begin(), list->end(), [&](auto& p) { return p.get() == &obj; });
  if (it == list->end()) return nullptr;
  auto owned = std::move(*it);
  list->erase(it);
  return owned;
}

void App::DestroyNow(GameObject& obj) {
  if (!obj.life_.Alive()) return;
  CallOnDestroy(obj);
  auto owned = Detach(obj);
  owned.reset();
  // Inside a frame the list may be in use and FlushDestroyed compacts it later; outside one no
  // flush follows.
  if (!inFrame_) CompactUpdatables();
}

// ---- scenes ----

void App::DontDestroyOnLoad(GameObject& root) {
  ++structureVersion_;
  // Only a root of the loaded scene is moved; for a child or an already persistent object the call
  // changes no owner. The move runs no callbacks.
  if (root.parent_ || root.scene_ != scene_.get()) return;
  auto owned = Detach(root);
  struct Local {
    static void Set(GameObject& o, Scene* s) {
      o.scene_ = s;
      for (auto& c : o.children_) Set(*c, s);
    }
  };
  Local::Set(*owned, persistent_.get());
  persistent_->roots_.push_back(std::move(owned));
}

bool App::LoadScene(const std::string& name) {
  auto file = resources_->FileFor("Scenes/" + name, ".scene.json");
  return LoadSceneFile(file, name);
}

bool App::LoadSceneFile(const std::filesystem::path& file, const std::string& name) {
  Scope scope(*this);
  // The new scene is built completely before the old one is touched, so a failure leaves the
  // current scene intact.
  if (!BuildScene(file, name)) return false;
  if (!inFrame_) ApplySceneSwitch();
  return true;
}

bool App::BuildScene(const std::filesystem::path& file, const std::string& name) {
  std::vector<std::string> errors;
  std::vector<std::unique_ptr<GameObject>> roots;
  if (!ContentBuilder::BuildSceneFile(*this, file, roots, errors)) {
    for (auto& e : errors) log_.Error(e);
    log_.Error("Scene \"" + name + "\" was not loaded; the current scene stays");
    return false;
  }
  // A second load in the same frame replaces the scene still waiting here, so the last successful
  // request wins.
  pendingScene_ = std::make_unique<Scene>(*this, name);
  pendingScene_->roots_ = std::move(roots);
  return true;
}

void App::ApplySceneSwitch() {
  // Moved out first, so HasPendingScene is false during the callbacks below, and a load they ask
  // for inside a frame is kept for the next frame's end.
  auto next = std::move(pendingScene_);
  // The old scene's objects see OnDestroy before the new scene's see Awake.
  while (!scene_->roots_.empty()) DestroyNow(*scene_->roots_.back());
  scene_ = std::make_unique<Scene>(*this, next->name());
  auto roots = std::move(next->roots_);
  next.reset();
  scene_->loading_ = true;
  // Every object of the file stands in the scene before the first Awake runs.
  std::vector<GameObject*> placed;
  placed.reserve(roots.size());
  for (auto& r : roots) placed.push_back(&PlaceRoot(std::move(r), *scene_));
  // One batch for all roots: every Awake in the scene precedes the first OnEnable of the batch.
  size_t wake = BeginWake();
  for (GameObject* o : placed) o->PropagateActive(true);
  EndWake(wake);
  scene_->loading_ = false;
  // Listeners run after Awake and OnEnable, but Start is only queued and comes with the next
  // RunUpdates.
  sceneLoaded_.Invoke(*scene_);
}

}  // namespace sv
