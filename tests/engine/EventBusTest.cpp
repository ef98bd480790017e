/*
 * Exercises the event bus through small event structs: Listen hands back a Subscription that owns
 * the registration, and Raise calls the listeners of the argument's type before it returns. The
 * listeners record what they hear in locals captured by reference, so the expectations check both
 * order and count. Subscriptions are kept in named variables because dropping one removes its
 * listener.
 */
#include "engine/EventBus.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/App.h"

namespace sv {
namespace {

struct Rang {
  int value = 0;
};
struct Said {
  std::string text;
};

TEST(EventBusTest, EachTypeReachesOnlyItsOwnListenersInTheOrderTheyListened) {
  EventBus bus;
  std::vector<std::string> heard;
  auto a = bus.Listen<Rang>([&](const Rang& r) { heard.push_back("a" + std::to_string(r.value)); });
  auto s = bus.Listen<Said>([&](const Said& e) { heard.push_back("said " + e.text); });
  auto b = bus.Listen<Rang>([&](const Rang& r) { heard.push_back("b" + std::to_string(r.value)); });
  bus.Raise(Rang{1});
  bus.Raise(Said{"hi"});
  EXPECT_EQ(heard, (std::vector<std::string>{"a1", "b1", "said hi"}));
  EXPECT_EQ(bus.ListenerCount<Rang>(), 2u);
  EXPECT_EQ(bus.ListenerCount<int>(), 0u);
  bus.Raise(42);  // a type nobody listens to
}

TEST(EventBusTest, ASubscriptionRemovesItsListenerWhenItGoesOrIsReset) {
  EventBus bus;
  int calls = 0;
  {
    auto sub = bus.Listen<Rang>([&](const Rang&) { ++calls; });
    // Moving hands the registration over: the source turns empty, the raise below still reaches
    // the listener once, and the end of the block removes it through the new owner.
    Subscription moved = std::move(sub);
    EXPECT_FALSE(sub);
    bus.Raise(Rang{});
    EXPECT_EQ(calls, 1);
  }
  bus.Raise(Rang{});
  EXPECT_EQ(calls, 1);
  auto sub = bus.Listen<Rang>([&](const Rang&) { ++calls; });
  sub.Reset();
  // A second reset of an emptied subscription must be harmless.
  sub.Reset();
  bus.Raise(Rang{});
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(bus.ListenerCount<Rang>(), 0u);
}

TEST(EventBusTest, ASubscriptionMayOutliveItsBus) {
  Subscription sub;
  {
    EventBus bus;
    sub = bus.Listen<Rang>([](const Rang&) {});
  }
  sub.Reset();  // nothing left to remove from, and nothing touched
  EXPECT_FALSE(sub);
}

// The cases the walk over the listeners must survive: a listener removing itself, removing one still to
// come, adding one (which waits for the next raise), and raising again from inside.
TEST(EventBusTest, ListenersChangedOrRaisedDuringARaiseAreHandledSafely) {
  EventBus bus;
  std::vector<std::string> heard;
  // Declared ahead of the listeners so that their lambdas can capture these handles by reference
  // and reset or fill them mid-raise.
  Subscription self, later, added;
  self = bus.Listen<Rang>([&](const Rang& r) {
    heard.push_back("self" + std::to_string(r.value));
    self.Reset();  // its own function must live on until it returns
    heard.push_back("self still running");
  });
  auto remover = bus.Listen<Rang>([&](const Rang& r) {
    heard.push_back("remover" + std::to_string(r.value));
    later.Reset();
    if (!added)
      added = bus.Listen<Rang>([&](const Rang& e) { heard.push_back("added" + std::to_string(e.value)); });
    // Raises again only for 1, which ends the recursion. The inner raise of 2 finds self and later
    // gone and does not reach added, because the outer walk is still under way; hence remover2 is
    // the last entry.
    if (r.value == 1) bus.Raise(Rang{2});
  });
  later = bus.Listen<Rang>([&](const Rang& r) { heard.push_back("later" + std::to_string(r.value)); });
  bus.Raise(Rang{1});
  EXPECT_EQ(heard, (std::vector<std::string>{"self1", "self still running", "remover1", "remover2"}));
  heard.clear();
  bus.Raise(Rang{3});
  EXPECT_EQ(heard, (std::vector<std::string>{"remover3", "added3"}));
}

TEST(EventBusTest, AListenerAddedAndRemovedWithinOneRaiseIsNeverCalled) {
  EventBus bus;
  int calls = 0;
  Subscription brief;
  auto sub = bus.Listen<Rang>([&](const Rang&) {
    brief = bus.Listen<Rang>([&](const Rang&) { ++calls; });
    // Removed before the walk ends, so neither raise may call it, and only the outer listener is
    // left in the count.
    brief.Reset();
  });
  bus.Raise(Rang{});
  bus.Raise(Rang{});
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(bus.ListenerCount<Rang>(), 1u);
}

TEST(EventBusTest, AThrowingListenerLeavesTheBusUsable) {
  EventBus bus;
  int calls = 0;
  Subscription added;
  auto thrower = bus.Listen<Rang>([&](const Rang& r) {
    // The guard keeps the second raise from replacing the first inner listener, which is the one
    // that brings calls to 1.
    if (!added) added = bus.Listen<Rang>([&](const Rang&) { ++calls; });
    if (r.value == 1) throw std::runtime_error("boom");
  });
  EXPECT_THROW(bus.Raise(Rang{1}), std::runtime_error);
  bus.Raise(Rang{2});  // the walk that threw is over: the listener it added now hears
  EXPECT_EQ(calls, 1);
}

TEST(EventBusTest, EveryAppHasItsOwnBus) {
  App one, two;
  int heardOne = 0, heardTwo = 0;
  auto a = one.events().Listen<Rang>([&](const Rang&) { ++heardOne; });
  auto b = two.events().Listen<Rang>([&](const Rang&) { ++heardTwo; });
  // Both listeners take the same event type, so only separate buses can keep the second count at
  // 0.
  one.events().Raise(Rang{});
  EXPECT_EQ(heardOne, 1);
  EXPECT_EQ(heardTwo, 0);
}

}  // namespace
}  // namespace sv
