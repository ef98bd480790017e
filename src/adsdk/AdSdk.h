// Shadowvorn's own advertising SDK: banner views, interstitials and rewarded adverts whose creatives come
// from a static HTTP server's advert folder.
//
// Like the mobile advertising SDKs that games are written against, it answers on its own worker thread:
// every event (initialised, loaded, load failed, opened, closed, failed to show, reward earned) runs on
// that thread, never inside the caller's call and never on the caller's thread. Callers marshal to their
// main thread themselves. Event arguments are transient: copy what you keep.
//
// The server's advert folder holds one folder per unit id:
//   <serverUrl>/<unitId>/ad.json      {"picture": "creative.png", "countdownSeconds": 5,
//                                       "rewardAmount": 10, "rewardType": "coins"}
//   <serverUrl>/<unitId>/creative.png  the picture shown (PNG or JPEG)
// The published test unit ids below are answered from the same server, so test adverts look like real ones.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "adsdk/Signal.h"

namespace sv::ads {

inline constexpr const char* kTestBannerUnitId = "sv-test-banner";
inline constexpr const char* kTestInterstitialUnitId = "sv-test-interstitial";
inline constexpr const char* kTestRewardedUnitId = "sv-test-rewarded";

enum class ErrorCode : int {
  Internal = 0,
  InvalidRequest = 1,  // an empty unit id, an advert used after it was destroyed
  Network = 2,         // the server could not be reached, or timed out
  NoFill = 3,          // the server has no advert for the unit (HTTP 404, any non-200 answer)
  NotReady = 4,        // shown twice, or before initialisation finished
  InvalidCreative = 5  // the description is not JSON of the expected form, or the picture is no image
};

struct AdError {
  ErrorCode code = ErrorCode::Internal;
  std::string message;
};

// Requests carry nothing today; the type keeps the call shape stable for targeting options later.
struct AdRequest {};

struct Reward {
  double amount = 0;
  std::string type;
};

// A loaded advert's content: a decoded picture and its timings.
struct Creative {
  std::string unitId;
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;    // width * height * 4 bytes, top row first
  double countdownSeconds = 5;  // before the close button shows on a full-screen advert
  Reward reward;                // rewarded adverts only
};

struct SdkSettings {
  // The advert folder of the content server, e.g. "http://127.0.0.1:8080/ads". Empty: no server, and
  // every load fails with NoFill.
  std::string serverUrl;
  long connectTimeoutMs = 3000;
  long totalTimeoutMs = 8000;
  size_t maxDescriptionBytes = size_t{16} * 1024;
  size_t maxPictureBytes = size_t{4} * 1024 * 1024;
  int maxPictureSide = 2048;
  // Who watches a full-screen advert. True (headless runs, tests that do not care): the advert closes
  // as soon as it opened, after granting a rewarded advert's reward. False: the front end draws the
  // advert and calls FullScreenAd::GrantReward and Close when the person watches and closes it.
  bool autoViewer = true;
  // For tests and stress runs: added latency before each load answers, and the share of loads that fail
  // with NoFill whatever the server says (drawn from `seed`).
  int extraLatencyMs = 0;
  double failureRate = 0;
  uint64_t seed = 1;
  // For tests: every show of a loaded full-screen advert fails with Internal, as a real SDK's does when
  // it cannot take the screen; the advert is used up.
  bool failShows = false;
};

class BannerView;
class FullScreenAd;

// One SDK instance per device. Thread-safe: its calls may come from any thread.
class Sdk : public std::enable_shared_from_this<Sdk> {
 public:
  static std::shared_ptr<Sdk> Create(SdkSettings settings);
  ~Sdk();
  Sdk(const Sdk&) = delete;
  Sdk& operator=(const Sdk&) = delete;

  // Starts the SDK; `onComplete` runs on the worker thread once it is ready. Loads before that fail
  // with NotReady.
  void Initialize(std::function<void()> onComplete);
  bool initialized() const { return initialized_.load(); }
  const SdkSettings& settings() const { return settings_; }

  // What the front end draws now: the full-screen advert showing (null: none) and the visible banner.
  std::shared_ptr<FullScreenAd> showing() const;
  std::shared_ptr<BannerView> visibleBanner() const;

  // How many creatives were requested from the server, for tests and the stress run.
  int requestCount() const { return requests_.load(); }
  // Waits until the worker has run everything posted so far (tests, shutdown). Never call it from an
  // event handler.
  void Flush();

  // ---- used by the advert classes ----
  void Post(std::function<void()> task);
  // Fetches and checks a unit's creative. Runs on the worker thread; fills `out` or `error`.
  bool Fetch(const std::string& unitId, Creative& out, AdError& error);
  void SetShowing(std::shared_ptr<FullScreenAd> ad);
  void ClearShowing(const FullScreenAd* ad);
  void SetVisibleBanner(std::shared_ptr<BannerView> banner, bool visible);

 private:
  // The worker's queue, shared with the worker thread so that the last owner may let go of the SDK
  // inside an event (on the worker itself) without the loop touching freed memory.
  struct Worker {
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable idle;
    std::deque<std::function<void()>> tasks;
    bool running = false;  // a task is being run now
    bool stopping = false;
  };
  explicit Sdk(SdkSettings settings);
  static void Run(std::shared_ptr<Worker> worker);
  bool HttpGet(const std::string& url, size_t limit, std::vector<uint8_t>& body, AdError& error);

  SdkSettings settings_;
  std::atomic<bool> initialized_{false};
  std::atomic<int> requests_{0};
  std::mt19937_64 faults_;  // worker thread only

  std::shared_ptr<Worker> queue_ = std::make_shared<Worker>();
  std::thread worker_;
  mutable std::mutex mutex_;  // guards what the front end reads
  std::weak_ptr<FullScreenAd> showing_;
  std::weak_ptr<BannerView> banner_;
};

// A banner at a fixed place on the screen. Create and Load: it shows itself once loaded unless it was
// hidden; Show and Hide switch it; Destroy when done.
class BannerView : public std::enable_shared_from_this<BannerView> {
 public:
  enum class Position { Bottom, Top };
  static constexpr int kStandardWidth = 320;  // the standard banner, in device-independent pixels
  static constexpr int kStandardHeight = 50;

  static std::shared_ptr<BannerView> Create(std::shared_ptr<Sdk> sdk, std::string unitId,
                                            Position position = Position::Bottom);

  Signal<> OnBannerAdLoaded;
  Signal<const AdError&> OnBannerAdLoadFailed;

  void Load(const AdRequest& request);
  void Show();
  void Hide();
  // Detaches every listener; the banner can no longer be shown. Events already under way are dropped.
  void Destroy();

  const std::string& unitId() const { return unitId_; }
  Position position() const { return position_; }
  // Loaded, not hidden and not destroyed: what the front end draws.
  bool visible() const;
  bool destroyed() const { return destroyed_.load(); }
  // The loaded creative, or null before the first load succeeded.
  std::shared_ptr<const Creative> creative() const;

 private:
  BannerView(std::shared_ptr<Sdk> sdk, std::string unitId, Position position);
  std::shared_ptr<Sdk> sdk_;
  std::string unitId_;
  Position position_;
  std::atomic<bool> destroyed_{false};
  mutable std::mutex mutex_;
  bool hidden_ = false;  // Hide was called and Show has not been since
  std::shared_ptr<const Creative> creative_;
};

// An interstitial or a rewarded advert: loaded whole, shown once, then closed.
class FullScreenAd : public std::enable_shared_from_this<FullScreenAd> {
 public:
  enum class Kind { Interstitial, Rewarded };
  using LoadCallback = std::function<void(std::shared_ptr<FullScreenAd> ad, const AdError* error)>;

  // Requests an advert; `callback` runs on the worker thread with the advert or with the error.
  static void Load(std::shared_ptr<Sdk> sdk, Kind kind, std::string unitId, const AdRequest& request,
                   LoadCallback callback);

  Signal<> OnAdFullScreenContentOpened;
  Signal<> OnAdFullScreenContentClosed;
  Signal<const AdError&> OnAdFullScreenContentFailed;

  // Shows the advert. A rewarded advert calls `onReward` on the worker thread when the reward is
  // earned (before the close). Showing twice, or after Destroy, fails to show with NotReady.
  void Show(std::function<void(const Reward&)> onReward = {});
  // The viewer: the countdown ran out on a rewarded advert (once), and the close button was pressed.
  void GrantReward();
  void Close();
  void Destroy();

  Kind kind() const { return kind_; }
  bool CanShowAd() const;
  bool isShowing() const;
  const Creative& creative() const { return *creative_; }

 private:
  enum class State { Loaded, Showing, Closed };
  FullScreenAd(std::shared_ptr<Sdk> sdk, Kind kind, std::shared_ptr<const Creative> creative);
  std::shared_ptr<Sdk> sdk_;
  Kind kind_;
  std::shared_ptr<const Creative> creative_;
  std::atomic<bool> destroyed_{false};
  mutable std::mutex mutex_;
  State state_ = State::Loaded;
  bool rewarded_ = false;
  std::function<void(const Reward&)> onReward_;
};

}  // namespace sv::ads
