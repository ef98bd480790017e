// The team directory on its own: names, reservations and random-join claims, first in one process,
// then between two relays' directories sharing a redis-server that the test starts.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <thread>

#include "net/core/Directory.h"
#include "support/ChildProcess.h"

namespace sv::net {
namespace {

using Clock = std::chrono::steady_clock;

// Builds the state a relay reports for a team, with kMaxMembers as its capacity. Passing joined as
// true says that this update comes from an arrival, which uses up one outstanding claim. The
// vocabulary keeps its default, which a claim for vocabulary 0 matches.
RelayTeamState Team(std::string name, int members, bool open = true, bool visible = true,
                    bool joined = false) {
  return {std::move(name), open, visible, kMaxMembers, members, joined};
}

// Without a url the directory stays within this process. The check is an EXPECT because gtest's
// ASSERT macros cannot be used in a function that returns a value.
std::unique_ptr<TeamDirectory> Make(std::string url = {}, std::string id = "relay-a", double claim = 5) {
  DirectoryOptions o;
  o.url = std::move(url);
  o.relayId = std::move(id);
  o.claimSeconds = claim;
  std::string error;
  auto d = TeamDirectory::Create(o, &error);
  EXPECT_TRUE(d) << error;
  return d;
}

const TeamLocation kShard0{"127.0.0.1", 47501};
const TeamLocation kShard1{"127.0.0.1", 47502};

TEST(Directory, NamesAreReservedOnceAndFoundWhenMade) {
  auto d = Make();
  auto s = d->Open();
  EXPECT_EQ(s->Reserve("ABC", kShard0), DirectoryStatus::Ok);
  EXPECT_EQ(s->Reserve("ABC", kShard0), DirectoryStatus::Reserved) << "the client sent there arrives";
  EXPECT_EQ(s->Reserve("ABC", kShard1), DirectoryStatus::Taken);
  TeamLocation at;
  EXPECT_EQ(s->Find("ABC", at), DirectoryStatus::NotFound) << "reserved is not made";
  // Update is what turns the reservation into a made team that Find can report.
  s->Update(kShard0, Team("ABC", 1));
  ASSERT_EQ(s->Find("ABC", at), DirectoryStatus::Ok);
  EXPECT_EQ(at, kShard0);
  EXPECT_EQ(s->Reserve("ABC", kShard0), DirectoryStatus::Taken) << "made teams are never reserved again";
  s->Remove("ABC");
  EXPECT_EQ(s->Find("ABC", at), DirectoryStatus::NotFound);
  EXPECT_EQ(s->Reserve("ABC", kShard1), DirectoryStatus::Ok);
}

TEST(Directory, ReservationsNobodyTakesLapse) {
  auto d = Make({}, "relay-a", 0.05);
  auto s = d->Open();
  ASSERT_EQ(s->Reserve("GONE", kShard1), DirectoryStatus::Ok);
  // Sleeping 100 ms is twice the 50 ms claim time, so the reservation is past its end when Refresh
  // looks. Refresh hands back each lapsed name with the location it was held for, and the other
  // shard can then reserve it.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  auto lapsed = d->Refresh(*s);
  ASSERT_EQ(lapsed.size(), 1u);
  EXPECT_EQ(lapsed[0].first, "GONE");
  EXPECT_EQ(lapsed[0].second, kShard1);
  EXPECT_EQ(s->Reserve("GONE", kShard0), DirectoryStatus::Ok);
}

TEST(Directory, RandomClaimsFillTheOldestTeamWithRoomCountingMembersOnTheirWay) {
  auto d = Make();
  auto s = d->Open();
  s->Update(kShard0, Team("OLD", 2));
  s->Update(kShard1, Team("NEW", 1));
  s->Update(kShard0, Team("HIDDEN", 1, true, false));
  s->Update(kShard0, Team("SHUT", 1, false, true));
  std::string name;
  TeamLocation at;
  // Two places left in the oldest: two claims go there, the third to the next.
  for (const char* want : {"OLD", "OLD", "NEW"}) {
    ASSERT_EQ(s->ClaimRandom(name, at, 0), DirectoryStatus::Ok);
    EXPECT_EQ(name, want);
  }
  // An arrival turns a claim into a member: the team stays full.
  s->Update(kShard0, Team("OLD", 3, true, true, true));
  // OLD now counts 3 members and the 1 claim still on its way, which fills its 4 places. Had the
  // arrival cleared both claims, OLD would show a free place and be chosen here.
  ASSERT_EQ(s->ClaimRandom(name, at, 0), DirectoryStatus::Ok);
  EXPECT_EQ(name, "NEW");
  EXPECT_EQ(at, kShard1);
  ASSERT_EQ(s->ClaimRandom(name, at, 0), DirectoryStatus::Ok);
  EXPECT_EQ(name, "NEW");
  // NEW is full too, with 1 member and 3 claims. HIDDEN and SHUT still have room but are not
  // offered, one being invisible and the other closed.
  EXPECT_EQ(s->ClaimRandom(name, at, 0), DirectoryStatus::NotFound);
}

// A random join is offered only a team of its own build: the older team of another build is passed over.
TEST(Directory, RandomClaimsOnlyReachTeamsOfTheSameVocabulary) {
  auto d = Make();
  auto s = d->Open();
  // OTHER is reported first and has room, so age alone would make it the choice.
  RelayTeamState other = Team("OTHER", 1), ours = Team("OURS", 1);
  other.vocabulary = 7;
  ours.vocabulary = 8;
  s->Update(kShard0, other);
  s->Update(kShard1, ours);
  std::string name;
  TeamLocation at;
  ASSERT_EQ(s->ClaimRandom(name, at, 8), DirectoryStatus::Ok);
  EXPECT_EQ(name, "OURS");
  EXPECT_EQ(s->ClaimRandom(name, at, 9), DirectoryStatus::NotFound);
}

// ---- shared in Redis ----

class SharedDirectory : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::access("/usr/bin/redis-server", X_OK) != 0) GTEST_SKIP() << "redis-server is not installed";
    // mkdtemp writes the final name into its argument, so this has to be a writable array.
    char tmpl[] = "/tmp/sv-dir-test-XXXXXX";
    ASSERT_TRUE(::mkdtemp(tmpl));
    dir_ = tmpl;
    socket_ = dir_ + "/redis.sock";
    // Port 0 turns TCP off and the socket lies in a fresh directory, so test runs side by side
    // cannot collide.
    redis_ = std::make_unique<sv::test::ChildProcess>(
        "/usr/bin/redis-server",
        std::vector<std::string>{"--port", "0", "--unixsocket", socket_, "--save", "", "--appendonly", "no",
                                 "--dir", dir_, "--loglevel", "warning"});
    auto end = Clock::now() + std::chrono::seconds(10);
    // The server starts in its own process, so wait for its socket file to appear, for 10 seconds
    // at the longest.
    while (::access(socket_.c_str(), F_OK) != 0 && Clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(::access(socket_.c_str(), F_OK), 0) << "redis-server did not start";
    a_ = Make("unix://" + socket_, "relay-a");
    b_ = Make("unix://" + socket_, "relay-b");
  }
  void TearDown() override {
    // The server goes first, so that it no longer uses the socket and directory removed next.
    redis_.reset();
    ::unlink(socket_.c_str());
    // TearDown also runs after a skipped or failed SetUp, when dir_ may still be empty. rmdir
    // removes only an empty directory, hence the unlink before it.
    if (!dir_.empty()) ::rmdir(dir_.c_str());
  }
  std::string dir_, socket_;
  std::unique_ptr<sv::test::ChildProcess> redis_;
  std::unique_ptr<TeamDirectory> a_, b_;
};

TEST_F(SharedDirectory, TwoRelaysSeeOneSetOfNamesAndClaims) {
  auto sa = a_->Open();
  auto sb = b_->Open();
  const TeamLocation onA{"10.0.0.1", 47501}, onB{"10.0.0.2", 47601};
  ASSERT_EQ(sa->Reserve("ONE", onA), DirectoryStatus::Ok);
  EXPECT_TRUE(sa->sharedUp());
  EXPECT_EQ(sb->Reserve("ONE", onB), DirectoryStatus::Taken);
  TeamLocation at;
  EXPECT_EQ(sb->Find("ONE", at), DirectoryStatus::NotFound) << "reserved is not made";
  sa->Update(onA, Team("ONE", 3));
  ASSERT_EQ(sb->Find("ONE", at), DirectoryStatus::Ok);
  EXPECT_EQ(at, onA);
  // One place left: one relay's claim takes it, the other finds none until a member leaves.
  std::string name;
  ASSERT_EQ(sb->ClaimRandom(name, at, 0), DirectoryStatus::Ok);
  EXPECT_EQ(name, "ONE");
  EXPECT_EQ(sa->ClaimRandom(name, at, 0), DirectoryStatus::NotFound);
  sa->Update(onA, Team("ONE", 2));
  // 2 members and relay-b's outstanding claim take 3 of the 4 places, leaving one for this claim.
  EXPECT_EQ(sa->ClaimRandom(name, at, 0), DirectoryStatus::Ok);
  // Only the owner removes its team.
  sb->Remove("ONE");
  EXPECT_EQ(sb->Find("ONE", at), DirectoryStatus::Ok);
  sa->Remove("ONE");
  EXPECT_EQ(sb->Find("ONE", at), DirectoryStatus::NotFound);
}

TEST_F(SharedDirectory, RandomClaimsThroughRedisOnlyReachTeamsOfTheSameVocabulary) {
  auto sa = a_->Open();
  auto sb = b_->Open();
  const TeamLocation onA{"10.0.0.1", 47501};
  RelayTeamState other = Team("OTHER", 1), ours = Team("OURS", 1);
  other.vocabulary = 0xFFFFFFFFFFFFFFF7ull;  // past what a Lua number holds exactly: compared as text
  // As doubles both values would round to 2^64 and look equal, and the older OTHER would then be
  // claimed.
  ours.vocabulary = 0xFFFFFFFFFFFFFFF8ull;
  ASSERT_EQ(sa->Reserve("OTHER", onA), DirectoryStatus::Ok);
  sa->Update(onA, other);
  ASSERT_EQ(sa->Reserve("OURS", onA), DirectoryStatus::Ok);
  sa->Update(onA, ours);
  std::string name;
  TeamLocation at;
  ASSERT_EQ(sb->Find("OURS", at), DirectoryStatus::Ok);  // the other relay sees them through Redis
  ASSERT_EQ(sb->ClaimRandom(name, at, ours.vocabulary), DirectoryStatus::Ok);
  EXPECT_EQ(name, "OURS");
  EXPECT_EQ(sb->ClaimRandom(name, at, 1), DirectoryStatus::NotFound);
}

TEST_F(SharedDirectory, WithRedisGoneEachRelayKeepsItsOwnTeamsAndSaysWhatItCannotKnow) {
  auto sa = a_->Open();
  auto sb = b_->Open();
  const TeamLocation onA{"10.0.0.1", 47501};
  sa->Update(onA, Team("MINE", 1));
  redis_.reset();  // killed and reaped
  TeamLocation at;
  EXPECT_EQ(sa->Find("MINE", at), DirectoryStatus::Ok);
  // relay-b cannot tell whether another relay has the team, so it must answer Unavailable and not
  // NotFound. relay-a made the team itself and can still answer for it.
  EXPECT_EQ(sb->Find("MINE", at), DirectoryStatus::Unavailable);
  EXPECT_FALSE(sb->sharedUp());
  std::string name;
  EXPECT_EQ(sa->ClaimRandom(name, at, 0), DirectoryStatus::Ok) << "its own teams still take random joins";
  EXPECT_EQ(name, "MINE");
}

}  // namespace
}  // namespace sv::net
