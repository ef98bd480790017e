/*
 * Keeps a banner, an interstitial and a rewarded advert loaded for one live manager per App and
 * runs callers' continuations around showing them. SDK handlers capture a weak queue and a checked
 * reference and push closures; Update drains that queue on the main thread, where the advert
 * fields change. Awake claims the manager slot and starts the SDK, Start asks for the first loads,
 * and loads asked for before initialization are remembered as flags until OnInitialized replays
 * them. Full-screen loads carry a request number, so a late answer cannot replace a newer one.
 */
#include "game/ads/AdManager.h"

#include <cstdio>
#include <exception>
#include <utility>

#include "engine/KeyValueStore.h"
#include "engine/Log.h"

namespace sv::game {

namespace {

// Holds the live manager per App instead of in a global. The reference is checked, so it reads as
// null once the manager is destroyed and OnDestroy has no need to clear it.
struct AdManagerInstance : AppService {
  explicit AdManagerInstance(App&) {}
  Ref<AdManager> live;
};

}  // namespace

AdSdkService::AdSdkService(App& app) {
  // Without the stored key, the settings keep their default server address.
  if (app.store().HasKey(kServerUrlKey)) settings.serverUrl = app.store().GetString(kServerUrlKey);
}

const std::shared_ptr<ads::Sdk>& AdSdkService::sdk() {
  if (!sdk_) sdk_ = ads::Sdk::Create(settings);
  return sdk_;
}

AdManager* AdManager::Instance(App& app) {
  // FindService may give null, so asking for the manager before one has woken yields null.
  auto* holder = app.FindService<AdManagerInstance>();
  return holder ? holder->live.Get() : nullptr;
}

void AdManager::Reflect(Reflector& r) {
  r.Field("bannerAdUnitId", bannerAdUnitId);
  r.Field("interstitialAdUnitId", interstitialAdUnitId);
  r.Field("rewardedAdUnitId", rewardedAdUnitId);
  r.Field("useTestAds", useTestAds);
}

// The returned handler may outlive the manager. The weak pointer keeps it from holding the queue
// alive, and the reference is resolved only when the action is drained, so work for a destroyed
// manager is dropped.
std::function<void()> AdManager::OnMain(std::function<void(AdManager&)> work) {
  std::weak_ptr<ads::ActionQueue> queue = mainThreadActions;
  Ref<AdManager> self(this);
  return [queue, self, work = std::move(work)] {
    if (auto q = queue.lock())
      q->Push([self, work] {
        if (AdManager* m = self.Get()) work(*m);
      });
  };
}

void AdManager::Awake() {
  auto& holder = app().Service<AdManagerInstance>();
  if (AdManager* other = holder.live.Get(); other && other != this) {
    // Inert from now on; the object goes in the next frame, not in the middle of its scene's wake-up.
    removed_ = true;
    return;
  }
  holder.live = this;
  // The topmost ancestor is what gets kept across scene loads, so everything under that root stays
  // with the manager.
  GameObject* root = &gameObject();
  while (root->parent()) root = root->parent();
  app().DontDestroyOnLoad(*root);
  sdk_ = app().Service<AdSdkService>().sdk();
  // The answer is queued, so isInitialized stays false until a later Update drains it, even if the
  // SDK answers at once.
  sdk_->Initialize(OnMain([](AdManager& m) { m.OnInitialized(); }));
}

void AdManager::OnInitialized() {
  // Set before the replays below, because each load function checks it and would otherwise only
  // raise its waiting flag again. Several early requests of one kind collapse into a single load.
  isInitialized = true;
  if (std::exchange(bannerWaiting_, false)) LoadBanner();
  if (std::exchange(interstitialWaiting_, false)) LoadInterstitial();
  if (std::exchange(rewardedWaiting_, false)) LoadRewarded();
}

void AdManager::Start() {
  if (removed_) {
    app().Destroy(gameObject());
    return;
  }
  LoadBanner();
  LoadInterstitial();
  LoadRewarded();
  StartRoutine(IRetryLoads());
}

// Checks at 3 s, 23 s, 43 s and so on. A null field means missing: the load functions clear it
// first, and a failed answer leaves it null for the next pass to find.
Routine AdManager::IRetryLoads() {
  co_await WaitForSeconds(kFirstRetryDelay);
  for (;;) {
    if (!interstitialAd) {
      app().log().Info("Interstitial ad not loaded, retrying...");
      LoadInterstitial();
    }
    if (!rewardedAd) {
      app().log().Info("Rewarded ad not loaded, retrying...");
      LoadRewarded();
    }
    co_await WaitForSeconds(kRetryPeriod);
  }
}

void AdManager::Update() {
  if (!removed_) Drain();
}

void AdManager::Drain() {
  std::function<void()> action;
  while (mainThreadActions->TryPop(action)) {
    // Caught per action, so one throwing continuation does not stop the actions queued behind it.
    try {
      action();
    } catch (const std::exception& e) {
      app().log().Error(std::string("Error executing callback: ") + e.what());
    } catch (...) {
      app().log().Error("Error executing callback: an exception of unknown type");
    }
  }
}

void AdManager::OnDestroy() {
  if (removed_) return;
  if (bannerAd) bannerAd->Destroy();
  if (interstitialAd) interstitialAd->Destroy();
  bannerAd.reset();
  interstitialAd.reset();
}

// Test ids win over the ids set in content while useTestAds is on.
std::string AdManager::UnitId(ads::FullScreenAd::Kind kind) const {
  bool interstitial = kind == ads::FullScreenAd::Kind::Interstitial;
  if (useTestAds) return interstitial ? ads::kTestInterstitialUnitId : ads::kTestRewardedUnitId;
  return interstitial ? interstitialAdUnitId : rewardedAdUnitId;
}

std::string AdManager::BannerUnitId() const {
  return useTestAds ? ads::kTestBannerUnitId : bannerAdUnitId;
}

void AdManager::RunOnMainThread(std::function<void()> action) {
  // Empty actions are dropped here, so the show functions can pass on an empty continuation
  // unchecked.
  if (action) mainThreadActions->Push(std::move(action));
}

void AdManager::LoadBanner() {
  if (!isInitialized) {
    bannerWaiting_ = true;
    return;
  }
  // The old banner is destroyed before its replacement is created, so two never share the bottom
  // of the screen.
  if (bannerAd) bannerAd->Destroy();
  bannerAd = ads::BannerView::Create(sdk_, BannerUnitId(), ads::BannerView::Position::Bottom);
  bannerAd->OnBannerAdLoaded.Add(OnMain([](AdManager& m) { m.app().log().Info("Banner ad loaded"); }));
  auto failed = std::make_shared<std::function<void(AdManager&, std::string)>>(
      [](AdManager& m, std::string message) { m.app().log().Info("Banner ad failed to load: " + message); });
  std::weak_ptr<ads::ActionQueue> queue = mainThreadActions;
  Ref<AdManager> self(this);
  bannerAd->OnBannerAdLoadFailed.Add([queue, self, failed](const ads::AdError& error) {
    if (auto q = queue.lock())
      q->Push([self, failed, message = error.message] {
        if (AdManager* m = self.Get()) (*failed)(*m, message);
      });
  });
  // Comes after both listeners are attached, so a quick answer is not missed.
  bannerAd->Load(ads::AdRequest{});
}

// A load answered on the SDK's thread, handed to the main thread with the advert or the error's text.
namespace {
using LoadAnswer = std::function<void(AdManager&, std::shared_ptr<ads::FullScreenAd>, std::string)>;
ads::FullScreenAd::LoadCallback ToMain(std::weak_ptr<ads::ActionQueue> queue, Ref<AdManager> self,
                                       LoadAnswer answer) {
  return [queue, self, answer](std::shared_ptr<ads::FullScreenAd> ad, const ads::AdError* error) {
    // The text is copied now because the error pointer is only relied on during this call, while
    // the queued action runs later.
    std::string message = error ? error->message : std::string();
    if (auto q = queue.lock())
      q->Push([self, answer, ad, message] {
        if (AdManager* m = self.Get())
          answer(*m, ad, message);
        else if (ad)
          ad->Destroy();
      });
  };
}

// Attaches a listener with a text argument that only queues `work` for the main thread.
template <typename SignalT>
void OnFailedToShow(SignalT& signal, std::weak_ptr<ads::ActionQueue> queue, Ref<AdManager> self,
                    std::function<void(AdManager&, const std::string&)> work) {
  signal.Add([queue, self, work](const ads::AdError& error) {
    if (auto q = queue.lock())
      q->Push([self, work, message = error.message] {
        if (AdManager* m = self.Get()) work(*m, message);
      });
  });
}
}  // namespace

void AdManager::LoadInterstitial() {
  if (!isInitialized) {
    interstitialWaiting_ = true;
    return;
  }
  if (interstitialAd) interstitialAd->Destroy();
  interstitialAd.reset();
  // Each load takes the next number. If loads 5 and 6 are both in flight, answer 5 no longer
  // matches the counter and its advert is destroyed, while answer 6 is kept.
  uint64_t request = ++interstitialRequest_;
  ads::FullScreenAd::Load(
      sdk_, ads::FullScreenAd::Kind::Interstitial, UnitId(ads::FullScreenAd::Kind::Interstitial), {},
      ToMain(mainThreadActions, Ref<AdManager>(this),
             [request](AdManager& m, std::shared_ptr<ads::FullScreenAd> ad, std::string message) {
               if (request != m.interstitialRequest_) {
                 if (ad) ad->Destroy();
                 return;
               }
               if (!ad) {
                 m.app().log().Info("Interstitial ad failed to load: " + message);
                 return;
               }
               m.interstitialAd = ad;
               ad->OnAdFullScreenContentClosed.Add(m.OnMain([](AdManager& mm) {
                 mm.app().log().Info("Interstitial ad closed - loading next ad");
                 mm.LoadInterstitial();
               }));
               // An advert that could not be shown is replaced at once, without waiting for the
               // retry loop.
               OnFailedToShow(ad->OnAdFullScreenContentFailed, m.mainThreadActions, Ref<AdManager>(&m),
                              [](AdManager& mm, const std::string& msg) {
                                mm.app().log().Info("Interstitial ad failed to show: " + msg);
                                mm.LoadInterstitial();
                              });
             }));
}

void AdManager::LoadRewarded() {
  if (!isInitialized) {
    rewardedWaiting_ = true;
    return;
  }
  rewardedAd.reset();
  uint64_t request = ++rewardedRequest_;
  ads::FullScreenAd::Load(
      sdk_, ads::FullScreenAd::Kind::Rewarded, UnitId(ads::FullScreenAd::Kind::Rewarded), {},
      ToMain(mainThreadActions, Ref<AdManager>(this),
             [request](AdManager& m, std::shared_ptr<ads::FullScreenAd> ad, std::string message) {
               if (request != m.rewardedRequest_) {
                 if (ad) ad->Destroy();
                 return;
               }
               if (!ad) {
                 m.app().log().Info("Rewarded ad failed to load: " + message);
                 return;
               }
               m.rewardedAd = ad;
               ad->OnAdFullScreenContentClosed.Add(m.OnMain([](AdManager& mm) {
                 mm.app().log().Info("Rewarded ad closed - loading next ad");
                 mm.LoadRewarded();
               }));
               OnFailedToShow(ad->OnAdFullScreenContentFailed, m.mainThreadActions, Ref<AdManager>(&m),
                              [](AdManager& mm, const std::string& msg) {
                                mm.app().log().Info("Rewarded ad failed to show: " + msg);
                                mm.LoadRewarded();
                              });
             }));
}

void AdManager::ShowBanner() {
  if (bannerAd) {
    bannerAd->Show();
    return;
  }
  app().log().Warning("Banner ad not loaded yet. Loading now...");
  LoadBanner();
}

void AdManager::HideBanner() {
  if (bannerAd) bannerAd->Hide();
}

void AdManager::ShowInterstitial(std::function<void()> onAdClosed) {
  if (interstitialAd && interstitialAd->CanShowAd()) {
    std::shared_ptr<ads::FullScreenAd> ad = interstitialAd;
    // The listener must know its own id to remove itself, but Add returns that id only afterwards;
    // the shared box is filled in once it is known.
    auto id = std::make_shared<ads::Signal<>::Id>(0);
    *id = ad->OnAdFullScreenContentClosed.Add(OnMain([id, ad, kept = std::move(onAdClosed)](AdManager& m) {
      m.app().log().Info("Interstitial closed, invoking callback on main thread");
      // Removal makes the continuation one-shot and breaks the ownership loop in which the
      // advert's listener holds the advert itself.
      ad->OnAdFullScreenContentClosed.Remove(*id);
      // Queued as an action of its own, so an exception in the continuation cannot skip the reload
      // below.
      m.RunOnMainThread(kept);
      // The listener attached at load time also reloads on closing; the request number lets only
      // the later of the two loads count.
      m.LoadInterstitial();
    }));
    app().log().Info("Showing interstitial ad");
    ad->Show();
    return;
  }
  app().log().Warning("Interstitial ad not ready. Skipping ad show and invoking callback.");
  LoadInterstitial();
  // Queued even here, so the continuation never runs inside the caller's own call.
  RunOnMainThread(std::move(onAdClosed));
}

void AdManager::ShowRewardedVideo(std::function<void()> onUserEarnedReward) {
  if (rewardedAd && rewardedAd->CanShowAd()) {
    // The local copy, also captured below, keeps the advert reachable after LoadRewarded has
    // cleared the field.
    std::shared_ptr<ads::FullScreenAd> ad = rewardedAd;
    auto id = std::make_shared<ads::Signal<>::Id>(0);
    *id = ad->OnAdFullScreenContentClosed.Add(
        OnMain([id, ad, kept = std::move(onUserEarnedReward)](AdManager& m) {
          m.app().log().Info("Rewarded ad closed, invoking callback on main thread");
          ad->OnAdFullScreenContentClosed.Remove(*id);
          m.RunOnMainThread(kept);
          m.LoadRewarded();
        }));
    app().log().Info("Showing rewarded ad");
    std::weak_ptr<ads::ActionQueue> queue = mainThreadActions;
    Ref<AdManager> self(this);
    // Earning the reward is only logged; the caller's continuation hangs on the closing listener
    // above.
    ad->Show([queue, self](const ads::Reward& reward) {
      if (auto q = queue.lock())
        q->Push([self, reward] {
          if (AdManager* m = self.Get()) {
            char amount[32];
            // %g drops trailing zeros: 10.0 is logged as 10, and 2.5 as 2.5.
            std::snprintf(amount, sizeof amount, "%g", reward.amount);
            m->app().log().Info(std::string("User earned reward: ") + amount + " " + reward.type);
          }
        });
    });
    return;
  }
  app().log().Warning("Rewarded ad not ready. Skipping ad show and invoking callback.");
  LoadRewarded();
  RunOnMainThread(std::move(onUserEarnedReward));
}

}  // namespace sv::game
