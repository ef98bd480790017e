/*
 * Drives the advert SDK against a ContentServer that each fixture owns. The SDK answers through
 * callbacks on a thread of its own, so the tests hand each result to the waiting test thread
 * through a Mailbox. Started has to come before Load, because it waits until the SDK reports that
 * it is initialized. Server faults are set before the SDK starts, and the last test moves the
 * callbacks' work to the test thread through an ActionQueue instead.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "adsdk/ActionQueue.h"
#include "adsdk/AdSdk.h"
#include "support/ContentServer.h"

namespace sv::ads {
namespace {

using test::ContentServer;

// Waits (with a generous bound) for something an SDK thread sets.
template <typename T>
class Mailbox {
 public:
  // A second Put before a Take replaces the first value. Notifying under the lock matters because
  // boxes live on the waiting test's stack: Take cannot return, and the box cannot go away, while
  // notify_all still runs.
  void Put(T v) {
    std::lock_guard lock(m_);
    value_ = std::move(v);
    cv_.notify_all();
  }
  // The predicate lets a Put that came before the wait count, and ignores spurious wake-ups. On a
  // time-out the result is an empty optional, so a lost callback fails an assertion instead of
  // hanging the run.
  std::optional<T> Take(std::chrono::seconds bound = std::chrono::seconds(20)) {
    std::unique_lock lock(m_);
    cv_.wait_for(lock, bound, [&] { return value_.has_value(); });
    auto v = std::move(value_);
    // A moved-from optional still holds a value, so without the reset the next Take would return
    // at once with the leftover.
    value_.reset();
    return v;
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  std::optional<T> value_;
};

// Everything a load callback saw, plus the thread it ran on. The error is a copy, so it can be
// read after the callback has returned.
struct LoadResult {
  std::shared_ptr<FullScreenAd> ad;
  std::optional<AdError> error;
  std::thread::id thread;
};

class AdSdkTest : public ::testing::Test {
 protected:
  // Blocks until Initialize calls back. The expectation tests whether a value arrived at all, not
  // the bool inside it, and on a time-out the SDK is still returned.
  std::shared_ptr<Sdk> Started(SdkSettings s) {
    auto sdk = Sdk::Create(std::move(s));
    Mailbox<bool> ready;
    sdk->Initialize([&] { ready.Put(true); });
    EXPECT_TRUE(ready.Take());
    return sdk;
  }
  // The viewer stays off by default because the rewarded test calls GrantReward and Close itself.
  SdkSettings Settings(bool autoViewer = false) {
    SdkSettings s;
    s.serverUrl = server.url("/ads");
    s.autoViewer = autoViewer;
    return s;
  }
  // Turns the asynchronous load into a blocking call. If nothing answers, the test is marked
  // failed and the result holds neither advert nor error, which is why callers assert on one of
  // them first.
  LoadResult Load(const std::shared_ptr<Sdk>& sdk, FullScreenAd::Kind kind, const std::string& unit) {
    Mailbox<LoadResult> box;
    FullScreenAd::Load(sdk, kind, unit, {}, [&](std::shared_ptr<FullScreenAd> ad, const AdError* e) {
      box.Put(LoadResult{ad, e ? std::optional<AdError>(*e) : std::nullopt, std::this_thread::get_id()});
    });
    auto r = box.Take();
    EXPECT_TRUE(r.has_value()) << "the load never answered";
    return r.value_or(LoadResult{});
  }
  // GoogleTest builds a new fixture for each test, so faults and request counts do not carry over
  // from one test to another.
  ContentServer server{SV_CONTENT_SERVER_DIR};
};

TEST_F(AdSdkTest, AdvertsLoadFromTheServerAndAnswerOnTheSdksOwnThread) {
  auto sdk = Started(Settings());
  LoadResult r = Load(sdk, FullScreenAd::Kind::Interstitial, kTestInterstitialUnitId);
  ASSERT_TRUE(r.ad) << r.error->message;
  EXPECT_NE(r.thread, std::this_thread::get_id());
  EXPECT_EQ(r.ad->creative().width, 400);
  EXPECT_EQ(r.ad->creative().height, 600);
  // Four bytes per pixel with no row padding: 400 x 600 x 4 = 960000.
  EXPECT_EQ(r.ad->creative().rgba.size(), 400u * 600u * 4u);
  EXPECT_TRUE(r.ad->CanShowAd());

  auto banner = BannerView::Create(sdk, kTestBannerUnitId);
  Mailbox<bool> loaded;
  banner->OnBannerAdLoaded.Add([&] { loaded.Put(true); });
  banner->Load({});
  ASSERT_TRUE(loaded.Take());
  EXPECT_TRUE(banner->visible()) << "a loaded banner shows itself";
  EXPECT_EQ(sdk->visibleBanner(), banner);
  banner->Hide();
  EXPECT_EQ(sdk->visibleBanner(), nullptr);
  banner->Show();
  EXPECT_EQ(sdk->visibleBanner(), banner);
  banner->Destroy();
  EXPECT_FALSE(banner->visible());
  EXPECT_EQ(sdk->visibleBanner(), nullptr);
}

// One row of the fault table. The message only has to contain the text in says, so its wording
// around that may change.
struct FaultCase {
  const char* name;
  ContentServer::Fault fault;
  const char* path;  // where the fault is answered
  ErrorCode code;
  const char* says;
};

// GoogleTest finds this by argument-dependent lookup; without it a failing case would be printed
// as raw bytes.
void PrintTo(const FaultCase& c, std::ostream* os) {
  *os << c.name;
}

class AdSdkFaults : public AdSdkTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(AdSdkFaults, EveryFaultOfTheServerIsALoadErrorThatSaysWhy) {
  const FaultCase& c = GetParam();
  server.SetFault(c.path, c.fault);
  auto sdk = Started(Settings());
  LoadResult r = Load(sdk, FullScreenAd::Kind::Rewarded, kTestRewardedUnitId);
  EXPECT_FALSE(r.ad);
  ASSERT_TRUE(r.error.has_value());
  EXPECT_EQ(r.error->code, c.code) << r.error->message;
  EXPECT_NE(r.error->message.find(c.says), std::string::npos) << r.error->message;
}

// Garbage is served at two paths to tell a bad description from a bad picture, while a picture cut
// short counts as a network error. The last argument names each case after its row, so names must
// be unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Server, AdSdkFaults,
    ::testing::Values(
        FaultCase{"NoDescription", ContentServer::Fault::NotFound, "/ads/", ErrorCode::NoFill, "HTTP 404"},
        FaultCase{"ServerError", ContentServer::Fault::ServerError, "/ads/", ErrorCode::NoFill, "HTTP 500"},
        FaultCase{"DescriptionNotJson", ContentServer::Fault::Garbage, "/ads/sv-test-rewarded/ad.json",
                  ErrorCode::InvalidCreative, "not an advert description"},
        FaultCase{"PictureNotAnImage", ContentServer::Fault::Garbage, "/ads/sv-test-rewarded/creative.png",
                  ErrorCode::InvalidCreative, "is not an image"},
        FaultCase{"PictureCutOff", ContentServer::Fault::Truncated, "/ads/sv-test-rewarded/creative.png",
                  ErrorCode::Network, "creative.png"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AdSdkTest, NoServerOrAnUnsafeUnitIdFailsWithoutARequest) {
  SdkSettings s = Settings();
  s.serverUrl = "http://127.0.0.1:" + std::to_string(server.port()) + "/ads";
  auto sdk = Started(s);
  for (const char* unit : {"../etc", "a/b", "", "x?y=1"}) {
    LoadResult r = Load(sdk, FullScreenAd::Kind::Interstitial, unit);
    ASSERT_TRUE(r.error.has_value()) << unit;
    EXPECT_EQ(r.error->code, ErrorCode::InvalidRequest) << unit;
  }
  // Zero requests after four loads shows that the unit ids were refused before anything went out,
  // and that starting the SDK asks for nothing either.
  EXPECT_EQ(server.requests(), 0);

  auto offline = Started(SdkSettings{});
  LoadResult r = Load(offline, FullScreenAd::Kind::Interstitial, kTestInterstitialUnitId);
  ASSERT_TRUE(r.error.has_value());
  EXPECT_EQ(r.error->code, ErrorCode::NoFill);

  // A server that is not there: a network error, within the time-outs.
  auto stopped = std::make_unique<ContentServer>(SV_CONTENT_SERVER_DIR);
  SdkSettings gone;
  gone.serverUrl = stopped->url("/ads");
  // The address is taken while the server lives; destroying the server then leaves a well-formed
  // URL with nobody behind it.
  stopped.reset();
  auto down = Started(gone);
  r = Load(down, FullScreenAd::Kind::Interstitial, kTestInterstitialUnitId);
  ASSERT_TRUE(r.error.has_value());
  EXPECT_EQ(r.error->code, ErrorCode::Network) << r.error->message;
}

TEST_F(AdSdkTest, ARewardedAdvertClosedBeforeTheRewardClosesWithoutOne) {
  auto sdk = Started(Settings());
  // Both passes share one SDK but load their own advert, since an advert can be shown only once.
  // The second pass also proves that closing the first left nothing showing.
  for (bool watchToTheEnd : {false, true}) {
    LoadResult r = Load(sdk, FullScreenAd::Kind::Rewarded, kTestRewardedUnitId);
    ASSERT_TRUE(r.ad);
    std::atomic<int> rewards{0};
    std::atomic<bool> rewardBeforeClose{false};
    Mailbox<bool> closed;
    // Records whether the reward had already been counted at the moment of closing, so the order
    // of the two events is tested and not just their number.
    r.ad->OnAdFullScreenContentClosed.Add([&] {
      rewardBeforeClose = rewards.load() > 0;
      closed.Put(true);
    });
    r.ad->Show([&](const Reward& reward) {
      EXPECT_EQ(reward.amount, 1);
      EXPECT_EQ(reward.type, "Sedative");
      ++rewards;
    });
    EXPECT_EQ(sdk->showing(), r.ad);
    if (watchToTheEnd) {
      r.ad->GrantReward();
      r.ad->GrantReward();  // the countdown ends once
    }
    r.ad->Close();
    ASSERT_TRUE(closed.Take());
    // The counts are read only after the flush, so that a second reward still on its way would be
    // noticed.
    sdk->Flush();
    EXPECT_EQ(rewards.load(), watchToTheEnd ? 1 : 0);
    EXPECT_EQ(rewardBeforeClose.load(), watchToTheEnd);
    EXPECT_EQ(sdk->showing(), nullptr);

    // Shown once: a second show fails to show, and nothing closes again.
    Mailbox<AdError> failed;
    r.ad->OnAdFullScreenContentFailed.Add([&](const AdError& e) { failed.Put(e); });
    r.ad->Show();
    auto e = failed.Take();
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->code, ErrorCode::NotReady);
  }
}

// The main thread drains while the SDK's thread delivers: run under ThreadSanitizer by scripts/tsan.sh.
TEST_F(AdSdkTest, EventsQueuedFromTheSdkThreadAreDrainedOnTheMainThreadInOrder) {
  SdkSettings s;  // no server: every load answers at once with no fill
  auto sdk = Started(s);
  auto queue = std::make_shared<ActionQueue>();
  constexpr int kLoads = 400;
  // Needs no lock: the callbacks only queue the push_back, and the actions run on the test thread.
  std::vector<int> order;
  std::atomic<int> answered{0};
  for (int i = 0; i < kLoads; ++i) {
    // A weak pointer keeps pending callbacks from extending the queue's life; one that finds it
    // gone still counts as answered.
    std::weak_ptr<ActionQueue> weak = queue;
    FullScreenAd::Load(sdk, FullScreenAd::Kind::Interstitial, kTestInterstitialUnitId, {},
                       [weak, i, &order, &answered](std::shared_ptr<FullScreenAd>, const AdError*) {
                         ++answered;
                         if (auto q = weak.lock()) q->Push([i, &order] { order.push_back(i); });
                       });
    std::function<void()> action;
    while (queue->TryPop(action)) action();  // the main thread's drain, interleaved with the deliveries
  }
  // Deliveries may still be pending when the loop ends, so the flush comes before the final drain
  // that collects the rest.
  sdk->Flush();
  std::function<void()> action;
  while (queue->TryPop(action)) action();
  EXPECT_EQ(answered.load(), kLoads);
  // Has to be an assertion, since the loop below indexes order up to kLoads.
  ASSERT_EQ(order.size(), static_cast<size_t>(kLoads));
  for (int i = 0; i < kLoads; ++i) EXPECT_EQ(order[static_cast<size_t>(i)], i);
}

}  // namespace
}  // namespace sv::ads
