// The location's set-up in the shipped "ShadowVORN" when a member goes while it runs: the master client
// leaving hands the sequence to the next master, which carries it on from the step it had reached; a
// member whose link drops holds nobody up, and once back it catches up on the steps it missed from the
// master's shared state. Either way the mission starts for the rest with one ghost, the eight tools and
// the loot, each made once.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <ostream>
#include <string>

#include "game/Registration.h"
#include "game/agreement/Agreement.h"
#include "game/audio/AudioManager.h"
#include "game/composition/LocationIniter.h"
#include "game/ghost/GhostSync.h"
#include "game/loot/WeightedItem.h"
#include "game/player/PlayerBehaviour.h"
#include "game/tools/ToolItem.h"
#include "support/TeamFixture.h"

namespace sv::game::test {
namespace {

class SetUpTeam {
 public:
  explicit SetUpTeam(int members) {
    sv::test::TeamFixtureOptions o;
    o.members = members;
    o.hub.relay.rejoinWindowSeconds = 60;  // far longer than any set-up step
    o.prepareApp = [](App& a, int) { RegisterGame(a); };
    team_ = std::make_unique<sv::test::TeamFixture>(std::move(o));
    calls_.resize(static_cast<size_t>(members));
    for (int i = 0; i < members; ++i) {
      team_->client(i).onRpcTraced.AddListener([this, i](const net::NetworkClient::RpcTrace& t) {
        if (!t.sent) ++calls_[static_cast<size_t>(i)][std::string(t.name)];
      });
      // The game's start-up makes the audio manager before any location loads.
      if (!AudioManager::instance(app(i))) app(i).Instantiate("Prefabs/AudioManager");
    }
    EXPECT_TRUE(team_->LoadSceneAll("ShadowVORN"));
  }
  App& app(int i) { return team_->app(i); }
  sv::test::TeamFixture& team() { return *team_; }
  LocationIniter& setup(int i) { return *app(i).FindObjectOfType<LocationIniter>(); }
  int Received(int i, const std::string& call) { return calls_[static_cast<size_t>(i)][call]; }
  // Steps the members other than `held` (a stopped process, or one that has left) until `done`.
  bool StepOthersUntil(int held, const std::function<bool()>& done, int frames) {
    for (int f = 0; f < frames; ++f) {
      if (done()) return true;
      for (int i = 0; i < team_->size(); ++i)
        if (i != held) app(i).Step();
    }
    return done();
  }
  // What member i's house holds: its players, tools and loot, and whether its ghost is set up.
  void ExpectSetUp(int i, size_t players) {
    SCOPED_TRACE("member " + std::to_string(i));
    EXPECT_TRUE(setup(i).setupFinished()) << "at step " << setup(i).setupStep();
    EXPECT_EQ(app(i).FindObjectsOfType<PlayerBehaviour>().size(), players);
    EXPECT_EQ(setup(i).spawnedToolItems.size(), 8u);
    LocationIniter& s = setup(i);
    EXPECT_EQ(s.spawnedWeightedItems.size(), std::min(static_cast<size_t>(s.numberOfWeightedItemsToSpawn),
                                                      s.weightedItemSpawnPoints.size()));
    std::map<int32_t, int> ids;
    for (ToolItem* t : app(i).FindObjectsOfType<ToolItem>(true)) ++ids[t->viewId()];
    for (auto& [id, n] : ids) EXPECT_EQ(n, 1) << "view " << id << " was made " << n << " times";
    auto* sync = app(i).FindObjectOfType<GhostSync>(true);
    ASSERT_NE(sync, nullptr);
    EXPECT_NE(sync->currentProfile, nullptr) << "the ghost was not set up";
  }

 private:
  std::unique_ptr<sv::test::TeamFixture> team_;
  std::vector<std::map<std::string, int>> calls_;
};

std::string Lines(const std::vector<std::string>& lines) {
  std::string s;
  for (auto& l : lines) s += l + "\n";
  return s;
}

// The master client leaves once the others have run `step` of its set-up calls.
class MasterLeavesDuringSetUp : public ::testing::TestWithParam<int> {};

TEST_P(MasterLeavesDuringSetUp, TheNextMasterCarriesTheSetUpOnFromThatStep) {
  const int step = GetParam();
  SetUpTeam t(3);
  ASSERT_TRUE(t.team().StepUntil(
      [&] { return t.setup(0).leaderStep() > 0 && t.setup(1).setupStep() >= step; }, 60 * 20));
  ASSERT_FALSE(t.setup(1).setupFinished());
  t.team().client(0).LeaveTeam();
  ASSERT_TRUE(t.StepOthersUntil(
      0, [&] { return t.setup(1).setupFinished() && t.setup(2).setupFinished(); }, 60 * 20))
      << "the set-up stopped at step " << t.setup(1).setupStep() << " when its master left";
  t.team().RunFor(1.0);
  for (int i : {1, 2}) {
    t.ExpectSetUp(i, 2);
    EXPECT_LE(t.Received(i, "SyncSetUpGhost"), 1) << "member " << i << ": the ghost was placed again";
  }
  EXPECT_EQ(DigestSharedState(t.app(1)).Hash(), DigestSharedState(t.app(2)).Hash())
      << Lines(DigestDifferences(DigestSharedState(t.app(1)), DigestSharedState(t.app(2))));
}

INSTANTIATE_TEST_SUITE_P(AfterCalls, MasterLeavesDuringSetUp, ::testing::Values(0, 1, 2, 3, 5),
                         [](const auto& info) { return "Step" + std::to_string(info.param); });

struct Cut {
  const char* label;
  int member;  // whose link drops
  int step;    // once the others have run this many set-up calls
};

void PrintTo(const Cut& c, std::ostream* os) {
  *os << c.label;
}

// A member's link drops during the set-up (its process stopped): the others finish it without waiting
// for the relay's 60 s, and once it runs again it rejoins into the mission already set up.
class LinkDropsDuringSetUp : public ::testing::TestWithParam<Cut> {};

TEST_P(LinkDropsDuringSetUp, TheOthersPlayAndTheMemberBackJoinsTheMissionSetUp) {
  const Cut& c = GetParam();
  SetUpTeam t(3);
  const int watch = c.member == 1 ? 2 : 1;
  ASSERT_TRUE(t.team().StepUntil([&] { return t.setup(watch).setupStep() >= c.step; }, 60 * 20));
  ASSERT_TRUE(t.team().CutOff(c.member));
  // Ten seconds of play at most, against the relay's sixty.
  ASSERT_TRUE(t.StepOthersUntil(
      c.member,
      [&] {
        for (int i = 0; i < 3; ++i)
          if (i != c.member && !t.setup(i).setupFinished()) return false;
        return true;
      },
      60 * 10))
      << "the set-up waits for the member away, at step " << t.setup(watch).setupStep();

  bool caughtUp = false;
  t.team().client(c.member).onSharedStateRead.AddListener([&](int32_t, size_t, bool) { caughtUp = true; });
  ASSERT_TRUE(t.team().StepUntil([&] { return caughtUp; }, 60 * 15)) << "it did not come back";
  t.team().RunFor(3.0);  // its player reaches the others; the loot freezes
  for (int i = 0; i < 3; ++i) t.ExpectSetUp(i, 3);
  EXPECT_FALSE(t.app(c.member).log().Contains("matches nothing here"));
  SharedStateDigest there = DigestSharedState(t.app(watch));
  EXPECT_EQ(DigestSharedState(t.app(c.member)).Hash(), there.Hash())
      << Lines(DigestDifferences(there, DigestSharedState(t.app(c.member))));
}

INSTANTIATE_TEST_SUITE_P(Cases, LinkDropsDuringSetUp,
                         ::testing::Values(Cut{"AMemberBeforeThePlayersSpawn", 2, 0},
                                           Cut{"AMemberBeforeTheGhost", 2, 1},
                                           Cut{"AMemberBeforeTheLoot", 1, 3},
                                           Cut{"TheMasterBeforeTheGhost", 0, 1}),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace sv::game::test
