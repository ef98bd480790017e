#include "game/core/Injector.h"

#include <gtest/gtest.h>

#include <future>

#include "engine/App.h"
#include "engine/ui/UI.h"
#include "game/core/Utils.h"
#include "net/NetworkClient.h"
#include "net/NetworkView.h"
#include "net/Registration.h"

namespace sv::game {
namespace {

struct Service {
  virtual ~Service() = default;
};
struct DerivedService : Service {};
struct Other {
  int id = 0;
};

class Base : public Injectable {
  SV_INJECTABLE(Base, Injectable)
 public:
  static void InjectFields(InjectAttribute<Base>& a) {
    a.Field(&Base::shared, Access::Protected);
    a.Field(&Base::secret, Access::Private);
    a.Field(&Base::asBase, Access::Public);
  }
  Service* asBase = nullptr;  // declared as the base class of what is registered
  Other* sharedForTest() const { return shared; }
  Other* secretForTest() const { return secret; }

 protected:
  Other* shared = nullptr;

 private:
  Other* secret = nullptr;
};

class Leaf : public Base {
  SV_INJECTABLE(Leaf, Base)
 public:
  static void InjectFields(InjectAttribute<Leaf>& a) {
    a.Field(&Leaf::own, Access::Private);
    a.Field(&Leaf::unregistered, Access::Public);
  }
  Service* unregistered = nullptr;
  DerivedService* ownForTest() const { return own; }

 private:
  DerivedService* own = nullptr;
};

// A class that adds no marked fields needs no declaration and still gets its bases' fields.
class Plain : public Leaf {};

class InjectorTest : public ::testing::Test {
 protected:
  App app;
  App::Scope scope{app};
};

TEST_F(InjectorTest, FillsOwnAndInheritedNonPrivateFieldsByExactClass) {
  Injector inj;
  Other other;
  DerivedService derived;
  inj.Add(&other);
  inj.Add(&derived);
  Service placeholder;
  Leaf leaf;
  leaf.unregistered = &placeholder;
  inj.Inject(&leaf);
  EXPECT_EQ(leaf.sharedForTest(), &other);     // protected in the base: filled
  EXPECT_EQ(leaf.secretForTest(), nullptr);    // private to the base: not collected
  EXPECT_EQ(leaf.ownForTest(), &derived);      // private but the class's own
  EXPECT_EQ(leaf.asBase, nullptr);             // a DerivedService is not found by a Service field
  EXPECT_EQ(leaf.unregistered, &placeholder);  // unregistered type: left as it was
  EXPECT_TRUE(app.log().Entries().empty());

  Base base;
  inj.Inject(&base);
  EXPECT_EQ(base.secretForTest(), &other);  // the base's own private field, when it is the run-time class

  Plain plain;
  Base* viaBase = &plain;
  inj.Inject(viaBase);  // the static type does not matter, the run-time class does
  EXPECT_EQ(plain.sharedForTest(), &other);
  EXPECT_EQ(plain.secretForTest(), nullptr);
}

TEST_F(InjectorTest, KeysByRunTimeClassAndOverwritesWithOneWarning) {
  Injector inj;
  DerivedService first, second;
  Service* asBase = &first;
  inj.Add(asBase);  // registered as DerivedService, not Service
  EXPECT_EQ(inj.Get<Service>(), nullptr);
  EXPECT_EQ(inj.Get<DerivedService>(), &first);
  inj.Add(&second);
  EXPECT_EQ(inj.Get<DerivedService>(), &second);
  EXPECT_EQ(app.log().Count("DerivedService already installed and be overwrited", LogLevel::Warning), 1);
  EXPECT_EQ(app.log().Entries().size(), 1u);
}

TEST_F(InjectorTest, NullInstanceRaisesTheError) {
  Injector inj;
  Other* none = nullptr;
  try {
    inj.Add(none);
    FAIL() << "no error raised";
  } catch (const InjectorError& e) {
    EXPECT_STREQ(e.what(), "Instance reference are null");
  }
  EXPECT_EQ(inj.size(), 0u);
}

TEST_F(InjectorTest, UtilsRandomPicksFromTheSharedGeneratorAndRejectsEmpty) {
  std::vector<int> one{42};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(Utils::Random(one), 42);
  std::vector<int> many{1, 2, 3, 4, 5, 6, 7, 8};
  app.random().Seed(99);
  std::vector<int> first;
  for (int i = 0; i < 20; ++i) first.push_back(Utils::Random(many));
  app.random().Seed(99);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(Utils::Random(many), first[static_cast<size_t>(i)]);
  EXPECT_THROW(Utils::Random(std::vector<int>{}), std::out_of_range);
}

TEST(UtilsTest, DelayIsTruncatedToWholeMillisecondsAndRunsOffTheMainThread) {
  EXPECT_EQ(Utils::DelayMilliseconds(0.0015), 1);
  EXPECT_EQ(Utils::DelayMilliseconds(0.0999), 99);
  EXPECT_EQ(Utils::DelayMilliseconds(2), 2000);
  Utils::InitUtils();
  std::promise<std::thread::id> ran;
  auto done = ran.get_future();
  Utils::InvokeDelayed([&ran] { ran.set_value(std::this_thread::get_id()); }, 0.0015);
  ASSERT_EQ(done.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_NE(done.get(), Utils::synchronizationContext());
}

// ---- the injector's error at the engine's callback boundaries ----

enum class Boundary { Awake, OnEnable, Start, Update, RemoteCall, Click };

// Registers a null instance (the injector refuses it with an exception) from the chosen callback.
class Faulty : public Component, public net::RpcReceiver {
  SV_COMPONENT(Faulty, Component)
 public:
  static inline Boundary where = Boundary::Awake;
  void Fail(Boundary b) {
    if (b == where) Injector().Add(static_cast<Other*>(nullptr));
  }
  void Awake() override { Fail(Boundary::Awake); }
  void OnEnable() override { Fail(Boundary::OnEnable); }
  void Start() override { Fail(Boundary::Start); }
  void Update() override { Fail(Boundary::Update); }
  void SyncPoke() { Fail(Boundary::RemoteCall); }
  void Clicked() { Fail(Boundary::Click); }
  void DeclareRpcs(net::RpcTable& t) override { t.Add("SyncPoke", &Faulty::SyncPoke, net::Sender::Any); }
};

// Counts the frames in which it updated: it stands after the faulty object, so it shows the frame went on.
class Beat : public Component {
  SV_COMPONENT(Beat, Component)
 public:
  int updates = 0;
  bool started = false;
  void Start() override { started = true; }
  void Update() override { ++updates; }
};

struct BoundaryCase {
  Boundary where;
  const char* logged;     // the callback's name as the log gives it
  const char* component;  // the class whose callback it was: a click is its button's
};

class CallbackBoundary : public ::testing::TestWithParam<BoundaryCase> {};

TEST_P(CallbackBoundary, AnErrorIsLoggedWithObjectAndClassAndTheFrameGoesOn) {
  Faulty::where = GetParam().where;
  App app;
  net::RegisterNetComponents(app.registry());
  auto& client = app.Service<net::NetworkClient>();
  client.SetOfflineMode(true);
  ASSERT_TRUE(client.CreateTeam("ROOM1"));

  GameObject& boom = app.CreateObject("Boom");
  boom.AddComponent<net::NetworkView>().viewId = 9;
  auto& faulty = boom.AddComponent<Faulty>();
  auto& button = boom.AddComponent<Button>();
  button.onClick.AddListener([&] { faulty.Clicked(); });
  auto& beat = app.CreateObject("Later").AddComponent<Beat>();

  app.Step();
  boom.GetComponent<net::NetworkView>()->RPC("SyncPoke", net::RemoteTarget::All);
  EXPECT_TRUE(button.Press());
  app.RunFrames(2);

  std::string expected = std::string(GetParam().logged) + " of " + GetParam().component +
                         " on \"Boom\" failed: Instance reference are null";
  EXPECT_GE(app.log().Count(expected, LogLevel::Error), 1) << expected;
  EXPECT_TRUE(beat.started);
  EXPECT_EQ(beat.updates, 3);
  EXPECT_FALSE(boom.IsDestroyed());
}

INSTANTIATE_TEST_SUITE_P(EveryBoundary, CallbackBoundary,
                         ::testing::Values(BoundaryCase{Boundary::Awake, "Awake", "Faulty"},
                                           BoundaryCase{Boundary::OnEnable, "OnEnable", "Faulty"},
                                           BoundaryCase{Boundary::Start, "Start", "Faulty"},
                                           BoundaryCase{Boundary::Update, "Update", "Faulty"},
                                           BoundaryCase{Boundary::RemoteCall, "SyncPoke", "Faulty"},
                                           BoundaryCase{Boundary::Click, "Click", "Button"}),
                         [](const auto& info) { return std::string(info.param.logged); });

}  // namespace
}  // namespace sv::game
