#include "game/composition/Injector.h"

#include <gtest/gtest.h>

#include <future>

#include "engine/App.h"
#include "game/composition/Utils.h"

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

}  // namespace
}  // namespace sv::game
