// A frame where nothing changes allocates nothing: four members standing in the shipped location with
// the ghost's logic removed, stepped while the global operator new counts. Allocation is what a busy
// device pays for in stalls, and a still frame is the cheapest place to see a per-frame habit creep in.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

#include "engine/App.h"
#include "game/Registration.h"
#include "game/audio/AudioManager.h"
#include "game/composition/LocationIniter.h"
#include "game/ghost/Ghost.h"
#include "support/TeamFixture.h"

namespace {

std::atomic<bool> gCounting{false};
std::atomic<long> gAllocations{0};

void* Allocate(std::size_t n) {
  if (gCounting.load(std::memory_order_relaxed)) gAllocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t n) {
  return Allocate(n);
}
void* operator new[](std::size_t n) {
  return Allocate(n);
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  try {
    return Allocate(n);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
  try {
    return Allocate(n);
  } catch (...) {
    return nullptr;
  }
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}

namespace sv {
namespace {

uint64_t Delivered(test::TeamFixture& team) {
  uint64_t n = 0;
  for (int i = 0; i < team.size(); ++i) n += team.client(i).deliveredMessages();
  return n;
}

TEST(StillFrame, FourMembersStandingInTheHouseAllocateNothing) {
  test::TeamFixture team({.members = 4, .prepareApp = [](App& a, int) { game::RegisterGame(a); }});
  ASSERT_TRUE(team.LoadSceneAll("ShadowVORN"));
  for (int i = 0; i < team.size(); ++i)
    if (!game::AudioManager::instance(team.app(i))) team.app(i).Instantiate("Prefabs/AudioManager");
  ASSERT_TRUE(team.StepUntil([&] {
    auto* initer = team.app(0).FindObjectOfType<game::LocationIniter>();
    return initer && initer->setupFinished();
  }));
  // The ghost decides things on its own clock; without it the house is still.
  game::Ghost* ghost = team.app(0).FindObjectOfType<game::Ghost>();
  ASSERT_NE(ghost, nullptr);
  team.app(0).Destroy(*ghost);
  // Let what the set-up started settle: doors, lights, bodies coming to rest, first-use caches.
  team.RunFor(5.0);

  // The counter sees the game's allocations: storing a log line is one.
  gAllocations = 0;
  gCounting = true;
  team.app(0).log().Info("a line that needs its text stored");
  gCounting = false;
  EXPECT_GT(gAllocations.load(), 0);

  // Network keep-alives (a pose resent once a second per view) allocate in the transport and the relay,
  // so the frames that count are those without traffic: none delivered in the frame or the next one
  // (a message sent late in a frame reaches the members that stepped before the sender a frame later).
  constexpr int kFrames = 120;
  std::vector<long> allocations(kFrames + 1);
  std::vector<uint64_t> delivered(kFrames + 1);
  for (int f = 0; f <= kFrames; ++f) {
    uint64_t before = Delivered(team);
    gAllocations = 0;
    gCounting = true;
    team.StepAll(1);
    gCounting = false;
    allocations[static_cast<size_t>(f)] = gAllocations.load();
    delivered[static_cast<size_t>(f)] = Delivered(team) - before;
  }
  int quiet = 0;
  for (size_t f = 0; f < kFrames; ++f) {
    if (delivered[f] != 0 || delivered[f + 1] != 0) continue;
    ++quiet;
    EXPECT_EQ(allocations[f], 0) << "frame " << f << " of the still house";
  }
  // Most of a still second is quiet: the check above is not vacuous.
  EXPECT_GT(quiet, kFrames / 2);
}

}  // namespace
}  // namespace sv
