// One simulated device: its clock, log, random generator, key-value store, resources, input, loaded
// scene, routines and per-device services. Two Apps in one process share nothing mutable, so a test can
// run a whole team in one process and step every member frame by frame.
//
// Frame order (Step), written only here:
//   1. network   - FramePhase::Network hooks deliver received messages
//   2. input     - injected input becomes this frame's input; FramePhase::Input hooks (UI dispatch)
//   3. update    - queued Start callbacks, then every active component's Update
//   4. routines  - routines whose wait is over resume
//   5. physics   - FramePhase::Physics hooks (step, trigger and collision callbacks)
//   6. sync      - FramePhase::Sync hooks (position sync)
//   7. removals  - objects and components destroyed during the frame go; a requested scene load happens
//   8. render    - FramePhase::Render hooks
#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/Event.h"
#include "engine/EventBus.h"
#include "engine/Input.h"
#include "engine/Log.h"
#include "engine/Object.h"
#include "engine/Random.h"
#include "engine/Routine.h"
#include "engine/Scene.h"
#include "engine/Time.h"

namespace sv {

class KeyValueStore;
class Resources;
class ComponentRegistry;
class Template;

enum class FramePhase : uint8_t { Network, Input, Physics, Sync, Render, Count };

struct AppConfig {
  std::string name = "device";        // for log prefixes and diagnostics
  std::filesystem::path contentRoot;  // empty: the content folder the build was configured with
  std::filesystem::path storePath;    // empty: an in-memory key-value store
  uint64_t seed = 1;                  // seed of the shared random generator
  int screenWidth = 1920;
  int screenHeight = 1080;
  bool logToStderr = false;
  std::filesystem::path logFile;  // non-empty: every log line is also appended there, from the first one
  std::vector<std::string> builtInScenes;  // scene names in build order (see BuiltInScenes())
  // Where built navigation meshes are kept between runs; empty: only in memory, for this process.
  std::filesystem::path cacheFolder;
};

// Per-App singletons reached "statically" by game code (the audio manager, the network client...).
class AppService {
 public:
  virtual ~AppService() = default;
};

class App {
 public:
  explicit App(AppConfig config = {});
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // The App whose frame is running on this thread (or set with App::Scope). Game code that the design
  // reaches "statically" goes through this, never through a global of its own.
  static App& Current();
  static App* CurrentOrNull();
  class Scope {
   public:
    explicit Scope(App& app);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    App* previous_;
  };

  // Device state.
  const AppConfig& config() const { return config_; }
  Time& time() { return time_; }
  const Time& time() const { return time_; }
  Log& log() { return log_; }
  Random& random() { return random_; }
  KeyValueStore& store() { return *store_; }
  Resources& resources() { return *resources_; }
  ComponentRegistry& registry() { return *registry_; }
  Input& input() { return input_; }
  RoutineScheduler& routines() { return routines_; }
  // What happened in the game on this device, told where it happened (see EventBus).
  EventBus& events() { return events_; }
  int screenWidth() const { return screenWidth_; }
  int screenHeight() const { return screenHeight_; }
  void SetScreenSize(int w, int h) {
    screenWidth_ = w;
    screenHeight_ = h;
  }

  template <class T>
  T& Service() {
    auto it = services_.find(typeid(T));
    if (it != services_.end()) return static_cast<T&>(*it->second);
    auto s = std::make_unique<T>(*this);
    T& ref = *s;
    services_.emplace(typeid(T), std::move(s));
    serviceOrder_.push_back(&ref);
    return ref;
  }
  template <class T>
  T* FindService() const {
    auto it = services_.find(typeid(T));
    return it == services_.end() ? nullptr : static_cast<T*>(it->second.get());
  }

  // Frame loop.
  void Step() { Step(time_.fixedStep); }
  void Step(double realDelta);
  void RunFrames(int frames);
  // Steps fixed frames until at least `seconds` of real time have passed.
  void RunFor(double seconds);
  bool inFrame() const { return inFrame_; }
  // The index of the frame running now, or of the last finished one outside a frame. A wait for the next
  // frame started at index N ends in the frame whose frameCount is N + 1.
  int64_t CurrentFrameIndex() const { return inFrame_ ? time_.frameCount : time_.frameCount - 1; }
  ListenerHandle AddPhaseHook(FramePhase phase, std::function<void()> hook);
  void RemovePhaseHook(FramePhase phase, ListenerHandle h);

  // Scenes.
  Scene& scene() { return *scene_; }
  Scene& persistentScene() { return *persistent_; }
  // Scene names built into the application, in build order.
  const std::vector<std::string>& BuiltInScenes() const { return config_.builtInScenes; }
  // Loads content "Scenes/<name>" in place of the current scene. Inside a frame the switch happens at the
  // end of the frame; outside one, at once. Returns false (and logs why) when the scene file is missing
  // or damaged; the current scene then stays.
  bool LoadScene(const std::string& name);
  // Loads a scene from a file path, same rules as LoadScene.
  bool LoadSceneFile(const std::filesystem::path& file, const std::string& name);
  Event<Scene&>& sceneLoaded() { return sceneLoaded_; }
  // A scene switch asked for during this frame is waiting for the frame's end (the network layer holds
  // back further messages until the new scene is in place).
  bool HasPendingScene() const { return pendingScene_ != nullptr; }
  void DontDestroyOnLoad(GameObject& root);

  // Objects.
  GameObject& CreateObject(std::string name, GameObject* parent = nullptr);
  // Creates a copy of a template; references inside the template point inside the copy. Null (and an
  // error in the log) when the template cannot be built.
  GameObject* Instantiate(const Template& tmpl, GameObject* parent = nullptr);
  GameObject* Instantiate(const Template& tmpl, Vector3 position, Quaternion rotation,
                          GameObject* parent = nullptr);
  // Same, with `prepare` run on the built tree before it enters the scene, so before any Awake: the
  // network layer gives spawned views their ids there, and every callback already sees them.
  GameObject* Instantiate(const Template& tmpl, Vector3 position, Quaternion rotation, GameObject* parent,
                          const std::function<void(GameObject&)>& prepare);
  // Loads the template at a resource path and instantiates it.
  GameObject* Instantiate(const std::string& templatePath, GameObject* parent = nullptr);
  // Removal happens at the end of the current frame (at once outside a frame).
  void Destroy(GameObject& obj);
  void Destroy(Component& c);

  // Lookups by type over the loaded scene, then the objects kept across scene changes, in enumeration order.
  // Objects whose removal was asked for this frame still exist (their Refs hold) but are not found.
  template <class T>
  T* FindObjectOfType(bool includeInactive = false) const;
  template <class T>
  std::vector<T*> FindObjectsOfType(bool includeInactive = false) const;
  GameObject* FindObject(std::string_view name, bool includeInactive = false) const;

  // ---- engine internals ----
  uint64_t NextInstanceId() { return ++nextInstanceId_; }
  // Tells the lookup cache that the object structure changed (engine code that edits trees directly).
  void StructureChanged() { ++structureVersion_; }
  // Grows whenever objects or components are added, removed, (de)activated or re-parented, so that
  // services can keep what they found in the scene until it changes.
  uint64_t structureVersion() const { return structureVersion_; }
  void OnComponentAttached(Component& c);
  void OnObjectActivated(GameObject& o);
  void OnObjectDeactivated(GameObject& o);
  void QueueStart(Component& c);
  // Objects that become active between BeginWake and EndWake are woken together: every Awake (depth
  // first, in file order) before any OnEnable, and Start queued after those, so that whatever Awake looks
  // up already stands in the scene. Pairs nest; EndWake takes the mark BeginWake returned.
  size_t BeginWake() const { return waking_.size(); }
  void EndWake(size_t mark);
  // Puts a built tree in `scene` as a root, not yet active nor woken.
  GameObject& PlaceRoot(std::unique_ptr<GameObject> obj, Scene& scene);
  // Runs `call` (a callback of `c` named `what`); an exception from game code ends that callback alone:
  // it is logged with the object and the component, and the frame goes on.
  template <class F>
  void Guarded(Component& c, std::string_view what, F&& call) {
    try {
      call();
    } catch (const std::exception& e) {
      ReportFailure(c, what, e.what());
    } catch (...) {
      ReportFailure(c, what, "unknown exception");
    }
  }
  void ReportFailure(const Component& c, std::string_view what, std::string_view error);
  size_t UpdatableCount() const { return updatables_.size(); }

 private:
  void RunUpdates();
  void PlaceTree(GameObject& o, Scene* scene);
  GameObject& Attach(std::unique_ptr<GameObject> obj, GameObject* parent, const Vector3* position,
                     const Quaternion* rotation);
  void CompactUpdatables();
  GameObject* BuildAndAttach(const Template& tmpl, GameObject* parent, const Vector3* position,
                             const Quaternion* rotation, const std::function<void(GameObject&)>* prepare);
  void FlushDestroyed();
  void DestroyNow(GameObject& obj);
  void DestroyComponentNow(Component& c);
  // OnDisable, OnDestroy, routines stopped, off the per-frame list, Refs to it go null.
  void EndComponent(Component& c);
  void CallOnDestroy(GameObject& obj);
  void ApplySceneSwitch();
  std::unique_ptr<GameObject> Detach(GameObject& obj);
  bool BuildScene(const std::filesystem::path& file, const std::string& name);

  AppConfig config_;
  Time time_;
  Log log_;
  Random random_;
  Input input_;
  EventBus events_;  // before the scenes: components still raise while they are torn down
  std::unique_ptr<ComponentRegistry> registry_;
  std::unique_ptr<Resources> resources_;
  std::unique_ptr<KeyValueStore> store_;
  RoutineScheduler routines_;
  std::unique_ptr<Scene> scene_;
  std::unique_ptr<Scene> persistent_;
  std::unique_ptr<Scene> pendingScene_;
  Event<Scene&> sceneLoaded_;
  std::unordered_map<std::type_index, std::unique_ptr<AppService>> services_;
  std::vector<AppService*> serviceOrder_;
  Event<> phaseHooks_[static_cast<int>(FramePhase::Count)];
  std::vector<Component*> updatables_;
  std::vector<Ref<Component>> startQueue_;
  std::vector<Ref<GameObject>> waking_;  // see BeginWake; reused, so activation allocates nothing
  std::vector<Ref<GameObject>> destroyObjects_;
  std::vector<Ref<Component>> destroyComponents_;
  uint64_t nextInstanceId_ = 0;
  // Lookup cache: an entry is valid while its version equals structureVersion_.
  struct LookupEntry {
    uint64_t version = ~uint64_t{0};
    std::vector<void*> items;
  };
  struct LookupKey {
    std::type_index type;
    bool includeInactive;
    bool operator==(const LookupKey&) const = default;
  };
  struct LookupKeyHash {
    size_t operator()(const LookupKey& k) const {
      return k.type.hash_code() * 2 + (k.includeInactive ? 1 : 0);
    }
  };
  mutable std::unordered_map<LookupKey, LookupEntry, LookupKeyHash> lookupCache_;
  uint64_t structureVersion_ = 0;
  template <class T>
  const std::vector<void*>& CachedLookup(bool includeInactive) const;
  int screenWidth_;
  int screenHeight_;
  bool inFrame_ = false;
  bool updatablesDirty_ = false;
};

template <class T>
const std::vector<void*>& App::CachedLookup(bool includeInactive) const {
  // The walk is cached per type until the structure changes (objects or components added, removed,
  // (de)activated, re-parented or marked for removal), so repeated lookups in a steady scene are free.
  LookupEntry& e = lookupCache_[LookupKey{std::type_index(typeid(T)), includeInactive}];
  if (e.version != structureVersion_) {
    e.items.clear();
    std::vector<T*> found;
    for (const Scene* s : {scene_.get(), persistent_.get()})
      s->ForEachObject(includeInactive, [&](GameObject& o) {
        if (!o.IsDestroyed()) o.GetComponents<T>(found);
      });
    for (T* t : found) e.items.push_back(static_cast<void*>(t));
    e.version = structureVersion_;
  }
  return e.items;
}

template <class T>
T* App::FindObjectOfType(bool includeInactive) const {
  const auto& items = CachedLookup<T>(includeInactive);
  return items.empty() ? nullptr : static_cast<T*>(items.front());
}

template <class T>
std::vector<T*> App::FindObjectsOfType(bool includeInactive) const {
  const auto& items = CachedLookup<T>(includeInactive);
  std::vector<T*> out;
  out.reserve(items.size());
  for (void* p : items) out.push_back(static_cast<T*>(p));
  return out;
}

}  // namespace sv
