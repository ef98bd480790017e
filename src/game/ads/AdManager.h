// The game's adverts: the start screen's banner, the interstitial before single play and the rewarded
// video before multiplayer. One manager per device, kept across scene changes; it keeps one advert of each
// kind loaded, reloads after a show or a failure, retries missing adverts every 20 s, and always runs the
// caller's continuation on the main thread, whether an advert showed or not.
//
// The SDK answers on its own thread. Its handlers here do nothing but queue work: every log line, every
// change of the advert fields and every continuation runs on the main thread, from the per-frame drain,
// so the manager's state is never touched by two threads.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "adsdk/ActionQueue.h"
#include "adsdk/AdSdk.h"
#include "engine/App.h"
#include "engine/Object.h"
#include "engine/Reflect.h"
#include "engine/Routine.h"

namespace sv::game {

// The device's advertising SDK. The front end, the runner or a test sets `settings` before the first
// advert is asked for; by default the advert server comes from the stored setting "AdServerUrl" (none:
// every load fails, and the game goes on without adverts).
class AdSdkService : public AppService {
 public:
  static constexpr const char* kServerUrlKey = "AdServerUrl";
  explicit AdSdkService(App& app);
  ads::SdkSettings settings;
  // Created on first use with the settings as they are then.
  const std::shared_ptr<ads::Sdk>& sdk();

 private:
  std::shared_ptr<ads::Sdk> sdk_;
};

class AdManager : public Component {
  SV_COMPONENT(AdManager, Component)
 public:
  // A failed advert load is tried again after kFirstRetryDelay, then after kRetryPeriod, each wait twice
  // the last while it keeps failing, up to kMaxRetryPeriod; a load that succeeds starts over. The log says
  // once per outage that it retries, and each different reason once.
  static constexpr double kFirstRetryDelay = 3;   // game seconds
  static constexpr double kRetryPeriod = 20;      // game seconds
  static constexpr double kMaxRetryPeriod = 320;  // game seconds
  static constexpr const char* kBannerTemplate = "Prefabs/Adverts/Banner";
  static constexpr const char* kFullScreenTemplate = "Prefabs/Adverts/FullScreen";

  // ---- settings ----
  std::string bannerAdUnitId;
  std::string interstitialAdUnitId;
  std::string rewardedAdUnitId;
  bool useTestAds = true;

  // ---- state (main thread only) ----
  std::shared_ptr<ads::BannerView> bannerAd;
  std::shared_ptr<ads::FullScreenAd> interstitialAd;
  std::shared_ptr<ads::FullScreenAd> rewardedAd;
  bool isInitialized = false;
  std::shared_ptr<ads::ActionQueue> mainThreadActions = std::make_shared<ads::ActionQueue>();

  // Retry rounds run so far (each tries again whatever is not loaded).
  int32_t retries() const { return retries_; }

  // The device's live manager, or null. A second one created by reloading a scene removes itself.
  static AdManager* Instance(App& app);

  void Reflect(Reflector& r) override;
  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;

  void ShowBanner();
  void HideBanner();
  // `onAdClosed` (may be empty) runs once on the main thread when the advert closes or fails to show, or
  // on the next frame when none is ready.
  void ShowInterstitial(std::function<void()> onAdClosed);
  // `onUserEarnedReward` (may be empty) runs once on the main thread when the advert closes, whether or
  // not the reward was earned, or fails to show, or on the next frame when none is ready.
  void ShowRewardedVideo(std::function<void()> onUserEarnedReward);
  // Queues a non-empty action for the next drain.
  void RunOnMainThread(std::function<void()> action);

  void LoadBanner();
  void LoadInterstitial();
  void LoadRewarded();

  std::string UnitId(ads::FullScreenAd::Kind kind) const;
  std::string BannerUnitId() const;

 private:
  Routine IRetryLoads();
  // Wraps main-thread work on this manager for an SDK handler: the handler only queues it.
  std::function<void()> OnMain(std::function<void(AdManager&)> work);
  // Runs `then` once, on the main thread, when `ad` closes or fails to show, whichever comes first.
  // `what` names the kind in the log ("Interstitial", "Rewarded ad").
  void ContinueOnce(const std::shared_ptr<ads::FullScreenAd>& ad, const std::string& what,
                    std::function<void()> then);
  void Drain();

  void OnInitialized();
  // Puts what the SDK shows on the screen as UI under this manager's object (kept across scenes), so the
  // front end draws it like any window and the close button takes taps like any other button. The
  // countdown runs on real time: an advert is watched in the player's seconds, not the game's.
  void ShowAdverts();

  std::shared_ptr<ads::Sdk> sdk_;
  // Loads asked for before the SDK finished starting; they run when it has, instead of being lost (the
  // start screen asks for its banner in its first frame).
  bool bannerWaiting_ = false, interstitialWaiting_ = false, rewardedWaiting_ = false;
  bool removed_ = false;  // the second manager of a device: does nothing
  Ref<GameObject> bannerView_;
  const ads::Creative* bannerShown_ = nullptr;
  Ref<GameObject> fullScreenView_;
  std::shared_ptr<ads::FullScreenAd> fullScreenShown_;
  double countdownEnds_ = 0;  // real seconds since start-up
  // Answers to an older request than the latest are dropped, so two loads in flight never leave two
  // adverts of one kind alive.
  uint64_t interstitialRequest_ = 0;
  uint64_t rewardedRequest_ = 0;
  int32_t retries_ = 0;              // retry rounds so far
  bool retryingSaid_ = false;        // this outage's "retrying" line is written
  std::string interstitialFailure_;  // the reason last logged in this outage, empty when loaded
  std::string rewardedFailure_;
};

}  // namespace sv::game
