/*
 * Carries adverts from request to screen. Awake claims the App's single slot and starts the SDK;
 * until OnInitialized has run, the load methods only raise flags, which it then turns into loads.
 * SDK handlers push work onto the shared queue, and Update drains it before matching the on-screen
 * objects to what the SDK shows. Handlers hold the queue weakly and the manager through a Ref, so
 * an answer that outlives the manager finds no manager to change. Each full-screen kind numbers
 * its requests, and only the answer to the latest one is kept.
 */
#include "game/ads/AdManager.h"

#include <cmath>
#include <cstdio>
#include <exception>
#include <utility>

#include "engine/KeyValueStore.h"
#include "engine/Log.h"
#include "engine/image/Texture.h"
#include "engine/ui/UI.h"

namespace sv::game {

namespace {

// Holds the App's one live manager. A Ref that has gone null leaves the slot free, so a later
// manager can claim it in Awake.
struct AdManagerInstance : AppService {
  explicit AdManagerInstance(App&) {}
  Ref<AdManager> live;
};

}  // namespace

AdSdkService::AdSdkService(App& app) {
  // Read once, at construction, so settings assigned afterwards but before the first sdk() call
  // win over the stored address.
  if (app.store().HasKey(kServerUrlKey)) settings.serverUrl = app.store().GetString(kServerUrlKey);
}

const std::shared_ptr<ads::Sdk>& AdSdkService::sdk() {
  if (!sdk_) sdk_ = ads::Sdk::Create(settings);
  return sdk_;
}

// Looks the holder up without creating it, so the answer is null until some manager has gone
// through Awake.
AdManager* AdManager::Instance(App& app) {
  auto* holder = app.FindService<AdManagerInstance>();
  return holder ? holder->live.Get() : nullptr;
}

void AdManager::Reflect(Reflector& r) {
  r.Field("bannerAdUnitId", bannerAdUnitId);
  r.Field("interstitialAdUnitId", interstitialAdUnitId);
  r.Field("rewardedAdUnitId", rewardedAdUnitId);
  r.Field("useTestAds", useTestAds);
}

// Splits the work over two threads: the returned function only locks the queue and pushes, and the
// manager is looked up later, when the drain runs the action. Looking it up in the handler instead
// would let the manager go away between the push and the drain.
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
  // Climbs to the topmost parent, so the whole tree around this object is kept across scenes.
  GameObject* root = &gameObject();
  while (root->parent()) root = root->parent();
  app().DontDestroyOnLoad(*root);
  sdk_ = app().Service<AdSdkService>().sdk();
  // The answer passes through the queue, so OnInitialized runs from a drain in Update and never
  // inside this call.
  sdk_->Initialize(OnMain([](AdManager& m) { m.OnInitialized(); }));
}

// The flag must be set before the loads, or each would see an unready SDK, mark itself waiting
// again and return. Each exchange clears its mark, so a waiting load is made once.
void AdManager::OnInitialized() {
  isInitialized = true;
  if (std::exchange(bannerWaiting_, false)) LoadBanner();
  if (std::exchange(interstitialWaiting_, false)) LoadInterstitial();
  if (std::exchange(rewardedWaiting_, false)) LoadRewarded();
}

void AdManager::Start() {
  // Returning here also keeps the duplicate from loading adverts or starting a retry routine.
  if (removed_) {
    app().Destroy(gameObject());
    return;
  }
  LoadBanner();
  LoadInterstitial();
  LoadRewarded();
  StartRoutine(IRetryLoads());
}

// With nothing loading, rounds come 3 s after Start and then after waits of 20, 40, 80, 160, 320
// and 320 s. The wait doubles only after a round that found something missing, and a round that
// finds both adverts returns it to 20 s. The banner takes no part in this.
Routine AdManager::IRetryLoads() {
  co_await WaitForSeconds(kFirstRetryDelay);
  double wait = kRetryPeriod;
  for (;;) {
    bool missing = !interstitialAd || !rewardedAd;
    if (missing) {
      ++retries_;
      if (!retryingSaid_) {
        retryingSaid_ = true;
        if (!interstitialAd) app().log().Info("Interstitial ad not loaded, retrying...");
        if (!rewardedAd) app().log().Info("Rewarded ad not loaded, retrying...");
      }
      if (!interstitialAd) LoadInterstitial();
      if (!rewardedAd) LoadRewarded();
    } else {
      // Both loaded: the next outage is said again, and retried promptly.
      retryingSaid_ = false;
      wait = kRetryPeriod;
    }
    co_await WaitForSeconds(wait);
    if (missing) wait = std::min(wait * 2, kMaxRetryPeriod);
  }
}

void AdManager::Update() {
  if (removed_) return;
  // Drained first, so a queued action that changes what the SDK shows can reach the screen in the
  // same frame.
  Drain();
  ShowAdverts();
}

namespace {

// Pixels are copied only when both buffers have the same size, so a creative whose data does not
// match its width and height cannot resize the texture's buffer.
std::shared_ptr<Texture> PictureOf(const ads::Creative& c) {
  auto t = std::make_shared<Texture>(c.width, c.height);
  if (t->mutablePixels().size() == c.rgba.size()) t->mutablePixels() = c.rgba;
  t->Apply();
  return t;
}

// Gives null when the child or its component is absent; callers test for that, so a template may
// leave a part out.
template <typename T>
T* Part(GameObject& root, std::string_view name) {
  Transform* t = root.transform().Find(name);
  return t ? t->gameObject().GetComponent<T>() : nullptr;
}

}  // namespace

void AdManager::ShowAdverts() {
  if (!sdk_) return;
  std::shared_ptr<ads::BannerView> banner = sdk_->visibleBanner();
  std::shared_ptr<const ads::Creative> bannerCreative = banner ? banner->creative() : nullptr;
  // The view is rebuilt only when the creative's address changes; with no visible banner the
  // address is null and the old view is taken down. bannerShown_ is only compared, never read
  // through.
  if (bannerCreative.get() != bannerShown_) {
    if (GameObject* old = bannerView_.Get()) app().Destroy(*old);
    bannerView_ = nullptr;
    bannerShown_ = bannerCreative.get();
    if (bannerCreative) {
      bannerView_ = app().Instantiate(kBannerTemplate, &gameObject());
      if (GameObject* v = bannerView_.Get())
        if (auto* picture = Part<Image>(*v, "Picture")) picture->picture = PictureOf(*bannerCreative);
    }
  }

  std::shared_ptr<ads::FullScreenAd> ad = sdk_->showing();
  if (ad != fullScreenShown_) {
    if (GameObject* old = fullScreenView_.Get()) app().Destroy(*old);
    fullScreenView_ = nullptr;
    fullScreenShown_ = ad;
    if (ad) {
      fullScreenView_ = app().Instantiate(kFullScreenTemplate, &gameObject());
      countdownEnds_ = app().time().realtimeSinceStartup + ad->creative().countdownSeconds;
      if (GameObject* v = fullScreenView_.Get()) {
        if (auto* picture = Part<Image>(*v, "Picture")) picture->picture = PictureOf(ad->creative());
        if (auto* close = Part<Button>(*v, "CloseButton")) {
          std::weak_ptr<ads::FullScreenAd> weak = ad;
          close->onClick.AddListener([weak] {
            if (auto a = weak.lock()) a->Close();
          });
        }
      }
    }
  }
  GameObject* view = fullScreenView_.Get();
  // Countdown, reward and close button all depend on the view, so nothing below runs without one.
  if (!ad || !view) return;
  double left = countdownEnds_ - app().time().realtimeSinceStartup;
  bool rewarded = ad->kind() == ads::FullScreenAd::Kind::Rewarded;
  if (left <= 0 && rewarded) ad->GrantReward();  // once: the SDK grants a reward a single time
  // Rounded up so that the last second still reads 1: 4.2 s left shows 5, 0.3 s shows 1, and zero
  // or less shows nothing.
  if (auto* countdown = Part<Text>(*view, "Countdown"))
    countdown->text = left > 0 ? std::to_string(static_cast<int>(std::ceil(left))) : "";
  // A rewarded advert may be closed at any time, losing its reward; an interstitial once it has run.
  if (Transform* close = view->transform().Find("CloseButton"))
    close->gameObject().SetActive(rewarded || left <= 0);
}

void AdManager::Drain() {
  std::function<void()> action;
  // Runs until the queue is empty. Each action has its own try block, so one that throws is logged
  // and those behind it still run.
  while (mainThreadActions->TryPop(action)) {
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
  // A duplicate returned from Awake before it got an SDK, so it has no adverts to give up.
  if (removed_) return;
  if (bannerAd) bannerAd->Destroy();
  if (interstitialAd) interstitialAd->Destroy();
  bannerAd.reset();
  interstitialAd.reset();
}

std::string AdManager::UnitId(ads::FullScreenAd::Kind kind) const {
  bool interstitial = kind == ads::FullScreenAd::Kind::Interstitial;
  if (useTestAds) return interstitial ? ads::kTestInterstitialUnitId : ads::kTestRewardedUnitId;
  return interstitial ? interstitialAdUnitId : rewardedAdUnitId;
}

std::string AdManager::BannerUnitId() const {
  return useTestAds ? ads::kTestBannerUnitId : bannerAdUnitId;
}

void AdManager::RunOnMainThread(std::function<void()> action) {
  if (action) mainThreadActions->Push(std::move(action));
}

void AdManager::LoadBanner() {
  if (!isInitialized) {
    bannerWaiting_ = true;
    return;
  }
  if (bannerAd) bannerAd->Destroy();
  bannerAd = ads::BannerView::Create(sdk_, BannerUnitId(), ads::BannerView::Position::Bottom);
  bannerAd->OnBannerAdLoaded.Add(OnMain([](AdManager& m) { m.app().log().Info("Banner ad loaded"); }));
  auto failed = std::make_shared<std::function<void(AdManager&, std::string)>>(
      [](AdManager& m, std::string message) { m.app().log().Info("Banner ad failed to load: " + message); });
  std::weak_ptr<ads::ActionQueue> queue = mainThreadActions;
  Ref<AdManager> self(this);
  // The error is only a reference lent to the handler, so its text is copied into the queued
  // action, which runs later.
  bannerAd->OnBannerAdLoadFailed.Add([queue, self, failed](const ads::AdError& error) {
    if (auto q = queue.lock())
      q->Push([self, failed, message = error.message] {
        if (AdManager* m = self.Get()) (*failed)(*m, message);
      });
  });
  // Load comes after both listeners are attached, so neither answer can arrive unheard.
  bannerAd->Load(ads::AdRequest{});
}

// A load answered on the SDK's thread, handed to the main thread with the advert or the error's text.
namespace {
using LoadAnswer = std::function<void(AdManager&, std::shared_ptr<ads::FullScreenAd>, std::string)>;
// The error pointer may be null and is not kept; only its text travels. If the manager is gone by
// the drain, the advert has no owner left and is destroyed there.
ads::FullScreenAd::LoadCallback ToMain(std::weak_ptr<ads::ActionQueue> queue, Ref<AdManager> self,
                                       LoadAnswer answer) {
  return [queue, self, answer](std::shared_ptr<ads::FullScreenAd> ad, const ads::AdError* error) {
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
  // The number is captured by this request's answer. If requests 4 and 5 are both under way, the
  // answer to 4 finds the counter at 5 and its advert is destroyed.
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
                 // exchange stores the new reason and returns the last one, so a repeated reason
                 // is logged once. Success clears it, and the same reason is then logged again in
                 // a later outage.
                 if (std::exchange(m.interstitialFailure_, message) != message)
                   m.app().log().Info("Interstitial ad failed to load: " + message);
                 return;
               }
               m.interstitialFailure_.clear();
               m.interstitialAd = ad;
               ad->OnAdFullScreenContentClosed.Add(m.OnMain([](AdManager& mm) {
                 mm.app().log().Info("Interstitial ad closed - loading next ad");
                 mm.LoadInterstitial();
               }));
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
  // Counted apart from the interstitial's requests, so loading one kind never discards an answer
  // for the other.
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
                 if (std::exchange(m.rewardedFailure_, message) != message)
                   m.app().log().Info("Rewarded ad failed to load: " + message);
                 return;
               }
               m.rewardedFailure_.clear();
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

// A non-null bannerAd means only that a load was started, not that it has finished. Without one,
// this starts or defers a load and returns without calling Show.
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

void AdManager::ContinueOnce(const std::shared_ptr<ads::FullScreenAd>& ad, const std::string& what,
                             std::function<void()> then) {
  // Both answers come through the main thread's queue, so whichever is first takes the continuation and
  // takes both listeners off; the other finds nothing left to run.
  struct Pending {
    std::function<void()> then;
    ads::Signal<>::Id closed = 0;
    ads::Signal<const ads::AdError&>::Id failed = 0;
  };
  // Shared because the listeners capture it before their ids exist. The ids are read only from the
  // drain, by which time both Add calls have filled them in.
  auto pending = std::make_shared<Pending>();
  pending->then = std::move(then);
  // The listeners are stored in the advert itself, so a strong pointer here would make it keep
  // itself alive.
  std::weak_ptr<ads::FullScreenAd> weak = ad;
  auto finish = [pending, weak](AdManager& m) {
    if (auto a = weak.lock()) {
      a->OnAdFullScreenContentClosed.Remove(pending->closed);
      a->OnAdFullScreenContentFailed.Remove(pending->failed);
    }
    // The exchange leaves the continuation empty and RunOnMainThread ignores an empty one, which
    // is what makes it run once. It is queued as an action of its own, so an exception in it
    // cannot stop the reload that follows.
    m.RunOnMainThread(std::exchange(pending->then, nullptr));
  };
  bool interstitial = ad->kind() == ads::FullScreenAd::Kind::Interstitial;
  pending->closed = ad->OnAdFullScreenContentClosed.Add(OnMain([finish, what, interstitial](AdManager& m) {
    m.app().log().Info(what + " closed, invoking callback on main thread");
    finish(m);
    // The listener attached at load time asks for a reload on closing too; the request number
    // keeps only the later of the two.
    if (interstitial)
      m.LoadInterstitial();
    else
      m.LoadRewarded();
  }));
  // The advert's own failure listener (made at its load) logs why and loads the next one.
  std::weak_ptr<ads::ActionQueue> queue = mainThreadActions;
  Ref<AdManager> self(this);
  pending->failed = ad->OnAdFullScreenContentFailed.Add([queue, self, finish, what](const ads::AdError&) {
    if (auto q = queue.lock())
      q->Push([self, finish, what] {
        if (AdManager* m = self.Get()) {
          m->app().log().Info(what + " failed to show, invoking callback on main thread");
          finish(*m);
        }
      });
  });
}

void AdManager::ShowInterstitial(std::function<void()> onAdClosed) {
  if (interstitialAd && interstitialAd->CanShowAd()) {
    std::shared_ptr<ads::FullScreenAd> ad = interstitialAd;
    // The listeners go on before Show, so even an immediate close or failure reaches the
    // continuation.
    ContinueOnce(ad, "Interstitial", std::move(onAdClosed));
    app().log().Info("Showing interstitial ad");
    ad->Show();
    return;
  }
  app().log().Warning("Interstitial ad not ready. Skipping ad show and invoking callback.");
  // This new request replaces one still under way, whose answer will be dropped.
  LoadInterstitial();
  RunOnMainThread(std::move(onAdClosed));
}

void AdManager::ShowRewardedVideo(std::function<void()> onUserEarnedReward) {
  if (rewardedAd && rewardedAd->CanShowAd()) {
    std::shared_ptr<ads::FullScreenAd> ad = rewardedAd;
    ContinueOnce(ad, "Rewarded ad", std::move(onUserEarnedReward));
    app().log().Info("Showing rewarded ad");
    std::weak_ptr<ads::ActionQueue> queue = mainThreadActions;
    Ref<AdManager> self(this);
    // The reward is only logged here; the caller's continuation hangs on the advert closing or
    // failing, not on this handler.
    ad->Show([queue, self](const ads::Reward& reward) {
      if (auto q = queue.lock())
        q->Push([self, reward] {
          if (AdManager* m = self.Get()) {
            char amount[32];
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
