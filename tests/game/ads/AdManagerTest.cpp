#include <gtest/gtest.h>

#include <stdexcept>
#include <utility>

#include "engine/image/Texture.h"
#include "game/ads/AdManager.h"
#include "game/composition/FlowDevice.h"
#include "game/composition/StartScreenIniter.h"
#include "game/scene/SceneLoader.h"
#include "game/scene/WindowsManager.h"
#include "support/ContentServer.h"

namespace sv::game {
namespace {

using sv::test::ContentServer;
using test::FlowContent;
using test::FlowDevice;

// The shipped start screen with its advert manager, on a device whose SDK reaches a content server on
// 127.0.0.1. Loads answer on the SDK's thread; the tests wait for them with Flush, then step a frame so
// the manager's drain takes the answers in, as a real frame would.
class Adverts : public ::testing::Test {
 protected:
  // `failShows`: the SDK cannot put any full-screen advert on the screen.
  std::unique_ptr<FlowDevice> Device(bool autoViewer = true, bool failShows = false) {
    auto d = std::make_unique<FlowDevice>(content);
    auto& ads = d->app->Service<AdSdkService>();
    ads.settings.serverUrl = server.url("/ads");
    ads.settings.autoViewer = autoViewer;
    ads.settings.failShows = failShows;
    d->StorePlayer();
    GameIniter::InitGame(*d->app);
    return d;
  }
  // Runs game time in frames, letting every answer the SDK owes arrive before the next frame.
  void Run(FlowDevice& d, double seconds) {
    int frames = static_cast<int>(seconds * 60 + 0.5);
    for (int i = 0; i < frames; ++i) {
      Settle(d);
      d.app->Step();
    }
  }
  void Settle(FlowDevice& d) { d.app->Service<AdSdkService>().sdk()->Flush(); }
  AdManager* Manager(FlowDevice& d) { return AdManager::Instance(*d.app); }
  // Past the start screen's loading panel, with the screen set up.
  void ToStartScreen(FlowDevice& d) {
    Run(d, StartScreenIniter::loadingPanelSeconds + 0.5);
    ASSERT_EQ(d.scene(), "StartScreen") << LogText(d);
    ASSERT_TRUE(d.app->FindObjectOfType<StartScreenIniter>()->initialized());
  }
  static std::string LogText(FlowDevice& d) {
    std::string all;
    for (const LogEntry& e : d.app->log().Entries()) all += e.text + "\n";
    return all;
  }
  bool LoadingWindowSays(FlowDevice& d, const std::string& text) {
    for (Text* t : d.app->FindObjectsOfType<Text>())
      if (t->text.rfind(text, 0) == 0) return true;
    return false;
  }
  FlowContent content;
  ContentServer server{SV_CONTENT_SERVER_DIR};
};

TEST_F(Adverts, TheStartScreenShowsTheBannerAndTheLocationHidesIt) {
  auto d = Device();
  ToStartScreen(*d);
  AdManager* m = Manager(*d);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->gameObject().scene(), &d->app->persistentScene());
  EXPECT_TRUE(m->isInitialized);
  // The banner was not loaded when the screen asked for it (the SDK was still starting): it loads then,
  // and shows itself once it has.
  EXPECT_EQ(d->app->log().Count("Banner ad not loaded yet. Loading now...", LogLevel::Warning), 1);
  Run(*d, 0.1);
  auto banner = d->app->Service<AdSdkService>().sdk()->visibleBanner();
  ASSERT_NE(banner, nullptr) << LogText(*d);
  EXPECT_EQ(banner->unitId(), ads::kTestBannerUnitId);
  EXPECT_EQ(banner->creative()->width, ads::BannerView::kStandardWidth);
  EXPECT_NE(d->app->FindObject("AdvertBanner"), nullptr) << "the banner is drawn at the bottom of the screen";

  // The retry at 3 s loaded the interstitial; single play shows it (the viewer closes it at once) and
  // goes on into the location, which hides the banner.
  ASSERT_NE(m->interstitialAd, nullptr);
  d->Press(d->FindButton("SinglePlayButton"));
  Run(*d, 0.2);
  EXPECT_EQ(d->app->log().Count("Showing interstitial ad"), 1);
  EXPECT_EQ(d->app->log().Count("Interstitial closed, invoking callback on main thread"), 1);
  for (int i = 0; i < 600 && d->scene() != "ShadowVORN"; ++i) Run(*d, 1.0 / 60);
  ASSERT_EQ(d->scene(), "ShadowVORN");
  Run(*d, 0.5);
  EXPECT_EQ(d->app->Service<AdSdkService>().sdk()->visibleBanner(), nullptr);
  EXPECT_FALSE(banner->visible());
  EXPECT_EQ(d->app->FindObject("AdvertBanner"), nullptr);
  EXPECT_EQ(Manager(*d), m) << "the manager lives across scenes";
  EXPECT_NE(m->interstitialAd, nullptr) << "the next interstitial was loaded after the close";
}

TEST_F(Adverts, SinglePlayBeforeAnyInterstitialLoadedStartsOnTheNextFrameAndStartsALoad) {
  server.SetFault("/ads/", ContentServer::Fault::ServerError);
  auto d = Device();
  ToStartScreen(*d);
  AdManager* m = Manager(*d);
  ASSERT_EQ(m->interstitialAd, nullptr);
  int requestsBefore = d->app->Service<AdSdkService>().sdk()->requestCount();

  d->Press(d->FindButton("SinglePlayButton"));  // the press and its frame
  EXPECT_EQ(d->app->log().Count("Interstitial ad not ready. Skipping ad show and invoking callback.",
                                LogLevel::Warning),
            1);
  EXPECT_FALSE(LoadingWindowSays(*d, "Loading")) << "the continuation waits for the next frame";
  d->app->Step();
  EXPECT_TRUE(d->app->HasPendingScene() || d->scene() == "ShadowVORN") << "single play went on";
  Settle(*d);
  EXPECT_GT(d->app->Service<AdSdkService>().sdk()->requestCount(), requestsBefore);
}

// The player watches the advert on screen: its picture and countdown over the game, and a close button.
TEST_F(Adverts, ARewardedAdvertClosedBeforeItsRewardStillLetsThePlayerIntoMultiplayer) {
  for (bool watched : {false, true}) {
    SCOPED_TRACE(watched ? "watched to the end" : "closed early");
    auto d = Device(/*autoViewer=*/false);
    ToStartScreen(*d);
    AdManager* m = Manager(*d);
    ASSERT_NE(m->rewardedAd, nullptr);

    d->Press(d->FindButton("MultiplayerButton"));
    EXPECT_EQ(d->app->log().Count("Showing rewarded ad"), 1);
    Run(*d, 0.1);
    GameObject* overlay = d->app->FindObject("AdvertFullScreen");
    ASSERT_NE(overlay, nullptr) << "the advert is on the screen";
    auto* picture = overlay->transform().Find("Picture")->gameObject().GetComponent<Image>();
    ASSERT_NE(picture->picture, nullptr);
    EXPECT_EQ(static_cast<const Texture&>(*picture->picture).width(), 400);
    auto* countdown = overlay->transform().Find("Countdown")->gameObject().GetComponent<Text>();
    EXPECT_EQ(countdown->text, "5");
    Button* close = overlay->transform().Find("CloseButton")->gameObject().GetComponent<Button>();
    ASSERT_NE(close, nullptr);
    EXPECT_FALSE(LoadingWindowSays(*d, "Connecting")) << "the game waits while the advert shows";

    // The countdown runs on real time, also while the game's time is stopped.
    if (watched) {
      d->app->time().timeScale = 0;
      Run(*d, 5.1);
      d->app->time().timeScale = 1;
      EXPECT_EQ(countdown->text, "");
    }
    d->Press(close);  // the player taps the advert's close button
    Run(*d, 0.1);
    EXPECT_EQ(d->app->FindObject("AdvertFullScreen"), nullptr) << "the advert left the screen";
    EXPECT_EQ(d->app->log().Count("Rewarded ad closed, invoking callback on main thread"), 1);
    EXPECT_EQ(d->app->log().Count("User earned reward: 1 Sedative"), watched ? 1 : 0);
    EXPECT_TRUE(LoadingWindowSays(*d, "Connecting"));
  }
}

// The SDK has a loaded advert but cannot show it: the game goes on all the same, once, and the next
// advert loads.
TEST_F(Adverts, AnAdvertThatFailsToShowStillRunsItsContinuationOnce) {
  auto d = Device(/*autoViewer=*/true, /*failShows=*/true);
  ToStartScreen(*d);
  AdManager* m = Manager(*d);
  ASSERT_NE(m->rewardedAd, nullptr);
  ASSERT_NE(m->interstitialAd, nullptr);
  struct Case {
    const char* what;
    bool rewarded;
  };
  for (const Case& c : {Case{"Interstitial", false}, Case{"Rewarded ad", true}}) {
    SCOPED_TRACE(c.what);
    int runs = 0;
    if (c.rewarded)
      m->ShowRewardedVideo([&] { ++runs; });
    else
      m->ShowInterstitial([&] { ++runs; });
    Run(*d, 0.5);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(d->app->log().Count(std::string(c.what) + " failed to show, invoking callback on main thread"),
              1);
    EXPECT_NE(c.rewarded ? m->rewardedAd : m->interstitialAd, nullptr) << "the next advert is loaded";
    Run(*d, 2);
    EXPECT_EQ(runs, 1) << "and never again";
  }
  // As the player meets it: the multiplayer button's advert fails to show, and the game connects.
  d->Press(d->FindButton("MultiplayerButton"));
  Run(*d, 0.5);
  EXPECT_TRUE(LoadingWindowSays(*d, "Connecting"));
}

TEST_F(Adverts, AContinuationThatRaisesIsLoggedAndTheNextStillRuns) {
  auto d = Device();
  ToStartScreen(*d);
  AdManager* m = Manager(*d);
  bool secondRan = false;
  m->RunOnMainThread([] { throw std::runtime_error("the continuation broke"); });
  m->RunOnMainThread([&] { secondRan = true; });
  m->RunOnMainThread(nullptr);  // ignored
  d->app->Step();
  EXPECT_TRUE(secondRan);
  EXPECT_EQ(d->app->log().Count("Error executing callback: the continuation broke", LogLevel::Error), 1);
}

TEST_F(Adverts, ASecondManagerInAReloadedStartScreenRemovesItself) {
  auto d = Device();
  ToStartScreen(*d);
  AdManager* first = Manager(*d);
  // Back to the start screen as a mission's end does it, from inside a frame.
  bool asked = false;
  ListenerHandle h = d->app->AddPhaseHook(FramePhase::Input, [&] {
    if (!std::exchange(asked, true)) SceneLoader::LoadScene(*d->app, "StartScreen");
  });
  Run(*d, 0.5);
  d->app->RemovePhaseHook(FramePhase::Input, h);
  ASSERT_EQ(d->scene(), "StartScreen");
  EXPECT_EQ(Manager(*d), first);
  EXPECT_EQ(d->app->FindObjectsOfType<AdManager>(true).size(), 1u);
}

// An outage is retried after 3 s, then after 20 s, 40 s, 80 s...: a long one costs a few retries and a
// few log lines, not a line every 20 s.
TEST_F(Adverts, FailingLoadsAreRetriedWithABackOffAndLoggedOncePerOutage) {
  server.SetFault("/ads/", ContentServer::Fault::ServerError);
  auto d = Device();
  auto retries = [&] { return Manager(*d)->retries(); };
  Run(*d, 2.9);
  EXPECT_EQ(retries(), 0);
  Run(*d, 0.2);
  EXPECT_EQ(retries(), 1);
  Run(*d, 19.8);
  EXPECT_EQ(retries(), 1);
  Run(*d, 0.2);
  EXPECT_EQ(retries(), 2);
  Run(*d, 39.8);
  EXPECT_EQ(retries(), 2) << "the second wait is twice the first";
  Run(*d, 0.2);
  EXPECT_EQ(retries(), 3);
  EXPECT_EQ(d->app->log().Count("Interstitial ad not loaded, retrying..."), 1);
  EXPECT_EQ(d->app->log().Count("Rewarded ad not loaded, retrying..."), 1);
  EXPECT_EQ(d->app->log().Count("Interstitial ad failed to load: no advert at"), 1) << "one line an outage";

  // A creative that is no picture fails the load for a new reason, said once, and the retries go on.
  server.SetFault("/ads/", ContentServer::Fault::None);
  server.SetFault("/ads/sv-test-interstitial/creative.png", ContentServer::Fault::Garbage);
  Run(*d, 80);
  EXPECT_EQ(retries(), 4);
  EXPECT_EQ(d->app->log().Count("Interstitial ad failed to load: " + server.url("/ads") +
                                "/sv-test-interstitial/creative.png is not an image"),
            1);
  EXPECT_EQ(Manager(*d)->interstitialAd, nullptr);
  EXPECT_NE(Manager(*d)->rewardedAd, nullptr) << "the rewarded advert's creative is fine";

  // Half an hour more of the outage: the waits stop growing at five minutes and a third, and nothing
  // more is logged.
  size_t lines = d->app->log().Entries().size();
  Run(*d, 1800);
  EXPECT_GE(retries(), 4 + 5);
  EXPECT_LE(retries(), 4 + 8);
  EXPECT_EQ(d->app->log().Count("Interstitial ad"), 3) << "retrying, the outage, the bad creative";
  EXPECT_LE(d->app->log().Entries().size(), lines + 2);
}

}  // namespace
}  // namespace sv::game
