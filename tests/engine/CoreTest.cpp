/*
 * Exercises the engine core through small Apps: component callbacks, scene and template loading,
 * deferred removal and scene switches, random draws, events, resource listing, and cached poses
 * and lookups. Most tests write JSON into a temporary content folder, build an App over it, load
 * or instantiate, step frames, and then look at what the App finds. Probe and Waker append their
 * callbacks to a vector the test owns, so the order of events can be compared as text. That vector
 * has to be declared before the App, and component types must be registered before a file that
 * names them is loaded.
 */
#include <gtest/gtest.h>

#include "engine/App.h"
#include "engine/KeyValueStore.h"
#include "engine/Registry.h"
#include "engine/Resources.h"
#include "support/TempContent.h"

namespace sv {
namespace {

// Records callbacks and what it saw, for the lifecycle tests.
class Probe : public Component {
  SV_COMPONENT(Probe, Component)
 public:
  int number = 0;
  Ref<GameObject> other;
  Ref<Probe> peer;
  // Not owned, and null unless a test sets it, so Probes made by a scene file stay silent until
  // then.
  std::vector<std::string>* journal = nullptr;
  Ref<GameObject> destroyInUpdate;
  // The names given here are the keys a scene file may use. The journal and destroyInUpdate are
  // left out, so only test code can set them.
  void Reflect(Reflector& r) override {
    r.Field("number", number);
    r.Field("other", other);
    r.Field("peer", peer);
  }
  void Awake() override { Note("awake"); }
  void Start() override { Note("start"); }
  void Update() override {
    // Removal is deferred, so the raw pointer stays usable after Destroy. A new Ref made from it
    // still reads as alive, while FindObject by the same name already returns null; the note
    // records both answers.
    if (auto* o = destroyInUpdate.Get()) {
      app().Destroy(*o);
      // Clearing the reference makes this a single request; later frames skip the branch.
      destroyInUpdate.Reset();
      Ref<GameObject> still(o);
      Note("destroy asked; alive " + std::to_string(bool(still)) + ", found " +
           std::to_string(app().FindObject(o->name()) != nullptr));
    }
  }
  void OnDestroy() override { Note("destroyed"); }
  void Note(const std::string& s) {
    if (journal) journal->push_back(gameObject().name() + ":" + s);
  }
};

class CoreTest : public ::testing::Test {
 protected:
  // Each call gives a separate App over the same content folder. With the default seed, two Apps
  // also start from the same random state.
  std::unique_ptr<App> MakeApp(uint64_t seed = 1) {
    AppConfig cfg;
    cfg.contentRoot = content.dir();
    cfg.seed = seed;
    auto app = std::make_unique<App>(cfg);
    // Scene and template files refer to components by type name, and a type that is not registered
    // makes the load fail.
    app->registry().Add<Probe>();
    return app;
  }
  // A fixture member outlives the locals of the test body, so the folder is still there while the
  // Apps are torn down.
  test::TempContent content;
};

TEST_F(CoreTest, RemovalAskedMidFrameHappensAtTheEndOfThatFrame) {
  std::vector<std::string> journal;  // outlives the App, whose teardown still writes to it
  auto app = MakeApp();
  auto& a = app->CreateObject("a").AddComponent<Probe>();
  auto& victim = app->CreateObject("victim");
  auto& vp = victim.AddComponent<Probe>();
  a.journal = vp.journal = &journal;
  // Makes a's next Update request the removal, which puts the request in the middle of a frame.
  a.destroyInUpdate.Reset(&victim);
  Ref<GameObject> handle(&victim);
  app->Step();
  EXPECT_FALSE(handle);
  EXPECT_EQ(app->FindObject("victim"), nullptr);
  // Guards the call to back() below, which is undefined on an empty vector.
  ASSERT_GE(journal.size(), 2u);
  EXPECT_NE(std::find(journal.begin(), journal.end(), "a:destroy asked; alive 1, found 0"), journal.end());
  // As the last entry, it shows that OnDestroy ran after a's note, not inside the Destroy call.
  EXPECT_EQ(journal.back(), "victim:destroyed");
}

TEST_F(CoreTest, LookupsFollowFileOrderThenCreationOrderOnEveryApp) {
  // Expected order is depth first: r1, its children c1 and off, then r2. An object made by code
  // after the load comes last, giving 1, 2, 9, 3, 4, or the same without 9 when inactive objects
  // are skipped.
  content.Write("Scenes/Order.scene.json", R"({"objects": [
    {"name": "r1", "components": [{"type": "Probe", "number": 1}],
     "children": [{"name": "c1", "components": [{"type": "Probe", "number": 2}]},
                  {"name": "off", "active": false, "components": [{"type": "Probe", "number": 9}]}]},
    {"name": "r2", "components": [{"type": "Probe", "number": 3}]}]})");
  std::vector<std::vector<int>> seen;
  // The second App has its objects at other addresses, so an order that depended on pointers could
  // differ between the two runs.
  for (int device = 0; device < 2; ++device) {
    auto app = MakeApp();
    ASSERT_TRUE(app->LoadScene("Order"));
    app->CreateObject("late").AddComponent<Probe>().number = 4;
    std::vector<int> numbers;
    for (auto* p : app->FindObjectsOfType<Probe>()) numbers.push_back(p->number);
    seen.push_back(numbers);
    std::vector<int> all;
    for (auto* p : app->FindObjectsOfType<Probe>(true)) all.push_back(p->number);
    EXPECT_EQ(all, (std::vector<int>{1, 2, 9, 3, 4}));
    EXPECT_EQ(app->FindObjectOfType<Probe>()->number, 1);
  }
  EXPECT_EQ(seen[0], (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(seen[0], seen[1]);
}

// Notes each callback with what the scene held at the time.
class Waker : public Component {
  SV_COMPONENT(Waker, Component)
 public:
  // Static because the loader creates the Wakers and runs Awake before a test could reach an
  // instance. Note does not check for null, so it must be set before any Waker exists.
  static inline std::vector<std::string>* journal = nullptr;
  // Counts the Wakers that can be found at this moment. If objects were woken one by one while
  // being built, the first would see fewer than the last.
  void Awake() override { Note("awake, sees " + std::to_string(app().FindObjectsOfType<Waker>().size())); }
  void OnEnable() override { Note("enable"); }
  void Start() override { Note("start"); }
  void Note(const std::string& s) { journal->push_back(gameObject().name() + " " + s); }
};

TEST_F(CoreTest, AFileAndATemplateStandWholeBeforeAnyAwakeThenEnableThenStart) {
  content.Write("Prefabs/Duo.prefab.json", R"({"name": "T", "components": [{"type": "Waker"}],
    "children": [{"name": "TB", "components": [{"type": "Waker"}]}]})");
  // Five Wakers in all: r1, c1 and r2 from the scene, and T and TB from the template. Each
  // callback kind is expected to finish for all five before the next kind begins.
  content.Write("Scenes/Wake.scene.json", R"({"objects": [
    {"name": "r1", "components": [{"type": "Waker"}],
     "children": [{"name": "c1", "components": [{"type": "Waker"}]}]},
    {"name": "r2", "components": [{"type": "Waker"}]},
    {"template": "Prefabs/Duo"}]})");
  std::vector<std::string> journal;
  Waker::journal = &journal;
  auto app = MakeApp();
  app->registry().Add<Waker>();
  ASSERT_TRUE(app->LoadScene("Wake"));
  app->Step();
  EXPECT_EQ(journal, (std::vector<std::string>{"r1 awake, sees 5", "c1 awake, sees 5", "r2 awake, sees 5",
                                               "T awake, sees 5", "TB awake, sees 5", "r1 enable",
                                               "c1 enable", "r2 enable", "T enable", "TB enable", "r1 start",
                                               "c1 start", "r2 start", "T start", "TB start"}));
  journal.clear();
  // Called outside a frame, so Awake and OnEnable have run by the time it returns, while Start has
  // not. The count is the 5 from the scene plus these 2.
  app->Instantiate("Prefabs/Duo");
  EXPECT_EQ(journal,
            (std::vector<std::string>{"T awake, sees 7", "TB awake, sees 7", "T enable", "TB enable"}));
  // The App goes first, so no Waker is left when the journal pointer is cleared.
  app.reset();
  Waker::journal = nullptr;
}

TEST_F(CoreTest, TemplateReferencesPointInsideEachCopy) {
  // "#b" and "#root" refer to objects by id, and "./B" by child name relative to the object
  // itself. The peer field wants a Probe, so its path resolves to that component on B. Both copies
  // carry the same ids, and each must resolve them within itself.
  content.Write("Prefabs/Pair.prefab.json", R"({"name": "Pair", "id": "root",
    "components": [{"type": "Probe", "other": "#b", "peer": "./B"}],
    "children": [{"name": "B", "id": "b", "components": [{"type": "Probe", "other": "#root"}]}]})");
  auto app = MakeApp();
  GameObject* first = app->Instantiate("Prefabs/Pair");
  GameObject* second = app->Instantiate("Prefabs/Pair");
  ASSERT_TRUE(first && second);
  for (GameObject* copy : {first, second}) {
    auto* p = copy->GetComponent<Probe>();
    GameObject* child = &copy->transform().GetChild(0).gameObject();
    EXPECT_EQ(p->other.Get(), child);
    EXPECT_EQ(p->peer.Get(), child->GetComponent<Probe>());
    EXPECT_EQ(child->GetComponent<Probe>()->other.Get(), copy);
  }
  EXPECT_NE(first->GetComponent<Probe>()->other.Get(), second->GetComponent<Probe>()->other.Get());
}

TEST_F(CoreTest, TwoAppsShareNoStoreClockOrGenerator) {
  auto a = MakeApp(7), b = MakeApp(7);
  a->store().SetInt("k", 1);
  EXPECT_FALSE(b->store().HasKey("k"));
  a->RunFrames(10);
  EXPECT_EQ(b->time().frameCount, 0);
  EXPECT_NEAR(a->time().time, 10.0 / 60.0, 1e-9);
  // The first draw from a, taken after ten frames, must match the first draw from b, which has run
  // none. Stepping these empty Apps may therefore not consume random numbers.
  int drawA = a->random().RangeInt(0, 1000000);
  (void)a->random().NextU32();
  EXPECT_EQ(b->random().RangeInt(0, 1000000), drawA);  // b's generator did not move with a's
}

TEST(RandomTest, SameSeedSameDrawsAndBothEndsReachable) {
  Random r1(42), r2(42), r3(43);
  bool differs = false, sawMin = false, sawMax = false;
  for (int i = 0; i < 2000; ++i) {
    // Both bounds are inclusive, so there are five possible results; 2000 rounds make it
    // practically certain that -2 and 2 each turn up.
    int x = r1.RangeInt(-2, 2);
    EXPECT_EQ(x, r2.RangeInt(-2, 2));
    differs |= r3.RangeInt(-2, 2) != x;
    ASSERT_GE(x, -2);
    ASSERT_LE(x, 2);
    sawMin |= x == -2;
    sawMax |= x == 2;
    // r1 and r2 must make the same sequence of calls. Without the matching draw from r2, the
    // integers compared in the next round would no longer line up.
    float f = r1.Value();
    (void)r2.Value();
    ASSERT_GE(f, 0.0f);
    ASSERT_LE(f, 1.0f);
  }
  EXPECT_TRUE(differs);
  EXPECT_TRUE(sawMin && sawMax);
  EXPECT_EQ(Random(5).RangeInt(3, 3), 3);
  // The team-name hash is FNV-1a 32: fixed values that every platform must reproduce.
  EXPECT_EQ(StableHash(""), 2166136261u);
  // One FNV-1a step: the offset basis 2166136261 is XORed with the byte 0x61, then multiplied by
  // 16777619, keeping the low 32 bits.
  EXPECT_EQ(StableHash("a"), 0xe40c292cu);
}

// One broken scene file. The name becomes part of the test's name, so it may hold only letters and
// digits; mustMention is text the logged error has to contain.
struct BadContent {
  const char* name;
  const char* text;
  const char* mustMention;
};

class BadContentTest : public CoreTest, public ::testing::WithParamInterface<BadContent> {};

TEST_P(BadContentTest, FailsWholeWithFileAndPathAndKeepsTheCurrentScene) {
  // A valid scene is loaded first so that the failed load has something it could wrongly destroy
  // or replace.
  content.Write("Scenes/Good.scene.json",
                R"({"objects": [{"name": "keep", "components": [{"type": "Probe"}]}]})");
  content.Write("Scenes/Bad.scene.json", GetParam().text);
  content.Write("Prefabs/Ok.prefab.json", R"({"name": "Ok"})");
  auto app = MakeApp();
  ASSERT_TRUE(app->LoadScene("Good"));
  // Inactive objects are counted too, so half-built leftovers of the bad scene would show even if
  // they were never activated.
  size_t before = app->FindObjectsOfType<Probe>(true).size();
  EXPECT_FALSE(app->LoadScene("Bad"));
  EXPECT_EQ(app->scene().name(), "Good");
  EXPECT_EQ(app->FindObjectsOfType<Probe>(true).size(), before);
  ASSERT_NE(app->FindObject("keep"), nullptr);
  bool named = false;
  // The file name and the detail must stand in the same error entry; two separate entries with one
  // half each do not count.
  for (auto& e : app->log().Entries())
    if (e.level == LogLevel::Error && e.text.find("Bad.scene.json") != std::string::npos &&
        e.text.find(GetParam().mustMention) != std::string::npos)
      named = true;
  EXPECT_TRUE(named) << "no error naming the file and \"" << GetParam().mustMention << "\"";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadContentTest,
    ::testing::Values(
        BadContent{"NotJson", R"({"objects": [)", "not valid JSON"},
        BadContent{"UnknownComponent", R"({"objects": [{"name": "x", "components": [{"type": "Nope"}]}]})",
                   "$.objects[0].components[0].type: unknown component type \"Nope\""},
        BadContent{"UnknownField",
                   R"({"objects": [{"name": "x", "components": [{"type": "Probe", "numbr": 3}]}]})",
                   "$.objects[0].components[0].numbr: unknown field"},
        BadContent{"WrongType",
                   R"({"objects": [{"name": "x", "components": [{"type": "Probe", "number": "three"}]}]})",
                   "$.objects[0].components[0].number: expected an integer"},
        BadContent{"DanglingReference",
                   R"({"objects": [{"name": "x", "components": [{"type": "Probe", "other": "#ghost"}]}]})",
                   "no object \"#ghost\""},
        BadContent{"MissingTemplate", R"({"objects": [{"template": "Prefabs/Missing"}]})",
                   "no resource \"Prefabs/Missing\""},
        BadContent{"EscapingPath", R"({"objects": [{"template": "../../etc/passwd"}]})",
                   "not a path inside the content folder"}),
    [](const ::testing::TestParamInfo<BadContent>& info) { return info.param.name; });

TEST_F(CoreTest, SceneSwitchKeepsObjectsMarkedToSurvive) {
  content.Write("Scenes/One.scene.json", R"({"objects": [{"name": "one"}, {"name": "keeper"}]})");
  content.Write("Scenes/Two.scene.json", R"({"objects": [{"name": "two"}]})");
  auto app = MakeApp();
  ASSERT_TRUE(app->LoadScene("One"));
  // The mark has to be set before the next load, which removes the unmarked "one".
  app->DontDestroyOnLoad(*app->FindObject("keeper"));
  ASSERT_TRUE(app->LoadScene("Two"));
  EXPECT_EQ(app->FindObject("one"), nullptr);
  EXPECT_NE(app->FindObject("two"), nullptr);
  EXPECT_NE(app->FindObject("keeper"), nullptr);
}

TEST_F(CoreTest, LoadInsideAFrameSwitchesAtItsEnd) {
  content.Write("Scenes/One.scene.json",
                R"({"objects": [{"name": "one", "components": [{"type": "Probe"}]}]})");
  content.Write("Scenes/Two.scene.json",
                R"({"objects": [{"name": "two", "components": [{"type": "Probe"}]}]})");
  std::vector<std::string> journal;
  auto app = MakeApp();
  ASSERT_TRUE(app->LoadScene("One"));
  // Only this Probe gets the journal, so the one in the second scene cannot add entries after
  // "one:destroyed".
  app->FindObject("one")->GetComponent<Probe>()->journal = &journal;
  struct Loader : Component {
    bool done = false;
    void Update() override {
      // LoadScene returns true here although the switch is still pending; done then keeps later
      // frames from asking again.
      if (!done) done = app().LoadScene("Two");
      seenOne = app().FindObject("one") != nullptr;
    }
    bool seenOne = false;
  };
  auto& l = app->CreateObject("loader").AddComponent<Loader>();
  // Keeps the loader alive through the switch; otherwise the reference l would dangle when it is
  // read after the step.
  app->DontDestroyOnLoad(l.gameObject());
  app->Step();
  EXPECT_TRUE(l.seenOne);  // still there during the frame that asked
  EXPECT_EQ(app->FindObject("one"), nullptr);
  EXPECT_NE(app->FindObject("two"), nullptr);
  EXPECT_EQ(journal.back(), "one:destroyed");
}

TEST(EventTest, ListenersRemovedOrAddedDuringInvokeAreHandledSafely) {
  Event<int> ev;
  std::vector<int> calls;
  // Captured by reference and filled in only after the first listener is added, but before the
  // first Invoke reads it.
  ListenerHandle second;
  ev.AddListener([&](int v) {
    calls.push_back(v);
    ev.RemoveListener(second);
    ev.AddListener([&](int w) { calls.push_back(w * 100); });
  });
  second = ev.AddListener([&](int v) { calls.push_back(-v); });
  // The first listener records 1, removes the second before its turn, and adds a third that must
  // wait for the next Invoke. So neither -1 nor 100 appears.
  ev.Invoke(1);
  EXPECT_EQ(calls, (std::vector<int>{1}));
  calls.clear();
  // Removing the same handle again has no effect. The listener added last time records 2 * 100,
  // and the one added during this call waits in turn.
  ev.Invoke(2);
  EXPECT_EQ(calls, (std::vector<int>{2, 200}));
}

}  // namespace
}  // namespace sv

namespace sv {
namespace {

TEST(ResourcesTest, FolderItemsComeSortedByNameWithAnOrdinalComparison) {
  test::TempContent content;
  // Each file holds its own path as text, so a load can be checked against the file it should have
  // come from.
  for (const char* name : {"Kinds/b", "Kinds/B", "Kinds/sub/a", "Kinds/_x", "Kinds/A10", "Kinds/A2"})
    content.Write(std::string(name) + ".txt", name);
  content.Write("Kinds/ignored.wav", "");
  AppConfig cfg;
  cfg.contentRoot = content.dir();
  App app(cfg);
  std::vector<std::string> names;
  for (auto& t : app.resources().LoadAll<TextAsset>("Kinds")) names.push_back(t->name());
  // Sorted by character code: capitals, then underscore, then small letters. "A10" precedes "A2"
  // because '1' is below '2'. The item in the subfolder is included and sorts by its bare name
  // "a", and the .wav is not a text asset.
  EXPECT_EQ(names, (std::vector<std::string>{"A10", "A2", "B", "_x", "a", "b"}));
  EXPECT_EQ(app.resources().Load<TextAsset>("Kinds/sub/a")->text, "Kinds/sub/a");
  EXPECT_EQ(app.resources().Load<TextAsset>("Kinds/none", true), nullptr);
}

}  // namespace
}  // namespace sv

namespace sv {
namespace {

// World poses and lookups are cached; these cases change the structure in every way the cache must notice.
TEST(CachesTest, ChildWorldPoseFollowsEveryMoveOfItsParents) {
  App app;
  auto& root = app.CreateObject("root");
  auto& mid = app.CreateObject("mid", &root);
  auto& leaf = app.CreateObject("leaf", &mid);
  mid.transform().SetLocalPosition({0, 0, 2});
  leaf.transform().SetLocalPosition({1, 0, 0});
  // Parents only translate so far: (0, 0, 2) from mid plus (1, 0, 0) gives (1, 0, 2). Reading it
  // also fills the cache that the next change must invalidate.
  EXPECT_NEAR(Vector3::Distance(leaf.transform().position(), {1, 0, 2}), 0, 1e-5f);
  uint64_t v = leaf.transform().worldVersion();
  root.transform().SetRotation(Quaternion::Euler(0, 90, 0));  // +Z turns to +X, +X to -Z
  EXPECT_NE(leaf.transform().worldVersion(), v);
  // The turn takes z = 2 to x = 2 and x = 1 to z = -1. The root's scale of 2 then doubles this to
  // (4, 0, -2).
  EXPECT_NEAR(Vector3::Distance(leaf.transform().position(), {2, 0, -1}), 0, 1e-5f);
  root.transform().SetLocalScale({2, 2, 2});
  EXPECT_NEAR(Vector3::Distance(leaf.transform().position(), {4, 0, -2}), 0, 1e-4f);
  auto& other = app.CreateObject("other");
  other.transform().SetPosition({10, 0, 0});
  Vector3 before = leaf.transform().position();
  // Passing true keeps the world pose, so the local position has to become (4, 0, -2) - (10, 0, 0)
  // = (-6, 0, -2). Moving the new parent afterwards shows that the leaf follows it and no longer
  // mid.
  leaf.transform().SetParent(&other.transform(), true);
  EXPECT_NEAR(Vector3::Distance(leaf.transform().position(), before), 0, 1e-4f);
  other.transform().Translate({0, 5, 0});
  EXPECT_NEAR(Vector3::Distance(leaf.transform().position(), before + Vector3{0, 5, 0}), 0, 1e-4f);
  v = leaf.transform().worldVersion();
  (void)leaf.transform().position();
  EXPECT_EQ(leaf.transform().worldVersion(), v);  // reading does not count as a move
  // Nor does setting the pose it has (a network mirror of a still object does so every frame); a real
  // change, down to the sign of a zero, does.
  Transform& t = other.transform();
  t.SetPosition({10, 5, 0});
  t.SetRotation(t.rotation());
  (void)leaf.transform().position();
  v = leaf.transform().worldVersion();
  t.SetPositionAndRotation(t.position(), t.rotation());
  EXPECT_EQ(leaf.transform().worldVersion(), v);
  // -0.0f == 0.0f is true, so a plain float comparison would treat this as no change and leave the
  // version as it was.
  t.SetPosition({10, 5, -0.0f});
  EXPECT_NE(leaf.transform().worldVersion(), v);
  v = leaf.transform().worldVersion();
  (void)leaf.transform().position();
  t.SetRotation(Quaternion::Euler(0, 1, 0));
  EXPECT_NE(leaf.transform().worldVersion(), v);
}

class Tag : public Component {
  SV_COMPONENT(Tag, Component)
};

TEST(CachesTest, LookupsSeeEveryStructuralChange) {
  App app;
  // Each call leaves a lookup result behind that the next structural change must make stale, so
  // the calls between the steps matter as much as their values.
  auto count = [&](bool inactive = false) { return app.FindObjectsOfType<Tag>(inactive).size(); };
  auto& a = app.CreateObject("a");
  EXPECT_EQ(count(), 0u);
  a.AddComponent<Tag>();
  EXPECT_EQ(count(), 1u);
  auto& b = app.CreateObject("b", &a);
  auto& tb = b.AddComponent<Tag>();
  EXPECT_EQ(count(), 2u);
  b.SetActive(false);
  EXPECT_EQ(count(), 1u);
  EXPECT_EQ(count(true), 2u);
  b.SetActive(true);
  EXPECT_EQ(app.FindObjectsOfType<Tag>().back(), &tb);
  auto& c = app.CreateObject("c");
  auto& tc = c.AddComponent<Tag>();
  b.transform().SetParent(&c.transform());  // order follows the new place in the tree
  // Before the move the order was a, b, c. With b now under c, its Tag comes after c's.
  EXPECT_EQ(app.FindObjectsOfType<Tag>(), (std::vector<Tag*>{a.GetComponent<Tag>(), &tc, &tb}));
  struct Remover : Component {
    Ref<GameObject> victim;
    // No lookup here can return 99, so the check below also fails if Update never ran.
    size_t seenAfter = 99;
    void Update() override {
      if (auto* v = victim.Get()) {
        app().Destroy(*v);
        seenAfter = app().FindObjectsOfType<Tag>().size();
        victim.Reset();
      }
    }
  };
  auto& r = app.CreateObject("r").AddComponent<Remover>();
  // Removing c takes its child b along, so two of the three Tags go and only a's remains.
  r.victim.Reset(&c);
  app.Step();
  EXPECT_EQ(r.seenAfter, 1u);  // marked for removal: no longer found, even within the frame
  EXPECT_EQ(count(), 1u);
  // Here a single component is destroyed, outside a frame, while its object stays. The lookup must
  // notice at once and return null.
  app.Destroy(*a.GetComponent<Tag>());
  EXPECT_EQ(app.FindObjectOfType<Tag>(), nullptr);
}

}  // namespace
}  // namespace sv
