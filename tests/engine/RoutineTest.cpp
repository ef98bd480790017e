/*
 * Checks when coroutines resume and what ends them, using a component that logs its own
 * resumptions. The tests start a routine on it, advance the App by a set number of frames, then
 * read the log in resumedAt: frame counts where the moment matters, the markers -1 and -2 where
 * the order does.
 */
#include <gtest/gtest.h>

#include "engine/App.h"

namespace sv {
namespace {

class Ticker : public Component {
  SV_COMPONENT(Ticker, Component)
 public:
  std::vector<int64_t> resumedAt;
  int updates = 0;
  void Update() override { ++updates; }
  Routine IWaitGame(double s) {
    co_await WaitForSeconds(s);
    resumedAt.push_back(app().time().frameCount);
  }
  Routine IWaitReal(double s) {
    co_await WaitForSecondsRealtime(s);
    resumedAt.push_back(app().time().frameCount);
  }
  Routine IEveryFrame() {
    while (true) {
      resumedAt.push_back(app().time().frameCount);
      co_await NextFrame{};
    }
  }
  Routine IChild() {
    co_await WaitForSeconds(0.1);
    resumedAt.push_back(-1);
  }
  Routine IParent() {
    co_await IChild();
    resumedAt.push_back(-2);
  }
};

TEST(Routines, GameSecondsStopAtTimeScaleZeroWhileRealTimeRuns) {
  App app;
  auto& t = app.CreateObject("t").AddComponent<Ticker>();
  app.time().timeScale = 0;
  t.StartRoutine(t.IWaitGame(0.5));
  t.StartRoutine(t.IWaitReal(0.5));
  app.RunFrames(120);
  ASSERT_EQ(t.resumedAt.size(), 1u);  // only the real-time wait ended
  EXPECT_EQ(t.resumedAt[0], 29);      // 30 frames of 1/60 s: the frame whose index is 29
  app.time().timeScale = 1;
  // No scaled time has passed yet, so the game wait still has its full 0.5 s to go: 30 frames of
  // 1/60 s, with one to spare.
  app.RunFrames(31);
  EXPECT_EQ(t.resumedAt.size(), 2u);
}

TEST(Routines, EndWithTheirComponentAndWithADeactivatedObject) {
  App app;
  auto& o = app.CreateObject("o");
  auto& t = o.AddComponent<Ticker>();
  t.StartRoutine(t.IEveryFrame());
  app.RunFrames(3);
  size_t before = t.resumedAt.size();
  o.SetActive(false);
  // Switching the object back on must not revive the routine that switching it off ended.
  o.SetActive(true);
  app.RunFrames(3);
  EXPECT_EQ(t.resumedAt.size(), before);
  EXPECT_EQ(app.routines().Count(), 0u);

  auto& t2 = o.AddComponent<Ticker>();
  t2.StartRoutine(t2.IEveryFrame());
  EXPECT_EQ(app.routines().Count(), 1u);
  app.Destroy(t2);
  EXPECT_EQ(app.routines().Count(), 0u);
}

TEST(Routines, NestedRoutineRunsToItsEndBeforeTheParentGoesOn) {
  App app;
  auto& t = app.CreateObject("t").AddComponent<Ticker>();
  t.StartRoutine(t.IParent());
  // Ten frames are about 0.167 s, enough for the child's 0.1 s wait to end.
  app.RunFrames(10);
  EXPECT_EQ(t.resumedAt, (std::vector<int64_t>{-1, -2}));
}

}  // namespace
}  // namespace sv
