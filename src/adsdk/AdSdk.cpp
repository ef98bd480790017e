/*
 * Runs posted tasks one at a time on a single worker thread and drives banners and full-screen
 * adverts through it. A load posts a task that fetches a unit's JSON description, then the picture
 * it names, checks both against the settings' limits and hands on RGBA pixels. Show and Close on a
 * full-screen advert change its state on the calling thread and post the events, so listeners hear
 * them in posting order. Adverts own the Sdk, while the Sdk holds the showing advert and the
 * visible banner only weakly. Initialize's task must have run before a fetch can succeed.
 */
#include "adsdk/AdSdk.h"

#include <curl/curl.h>

#include <nlohmann/json.hpp>

#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

namespace sv::ads {

namespace {

// Where WriteBody collects one response. The limit covers the whole body, not a single chunk, and
// `overflow` lets HttpGet tell an oversized answer from a network failure.
struct Body {
  std::vector<uint8_t>* out;
  size_t limit;
  bool overflow = false;
};

// libcurl calls this for each chunk, and returning a count other than the chunk's size stops the
// transfer. With a limit of 16384 and 16000 bytes held, a chunk of 384 still fits but one of 385
// is refused before anything is copied.
size_t WriteBody(char* data, size_t size, size_t count, void* user) {
  auto* body = static_cast<Body*>(user);
  size_t n = size * count;
  if (body->out->size() + n > body->limit) {
    body->overflow = true;
    return 0;  // makes libcurl stop with CURLE_WRITE_ERROR
  }
  body->out->insert(body->out->end(), data, data + n);
  return n;
}

// Unit ids name a folder on the server: keep them to characters that cannot leave it or change the URL.
bool SafeUnitId(const std::string& id) {
  if (id.empty() || id.size() > 128) return false;
  for (char c : id) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
              c == '_' || c == '.';
    if (!ok) return false;
  }
  // Single dots are allowed, so "a.b" passes, but two in a row are refused wherever they stand, as
  // in "a..b".
  return id.find("..") == std::string::npos;
}

// The name comes from the server's JSON and is joined to the folder's URL, so it follows the unit
// id rule: "creative.png" passes, "sub/creative.png" fails on the slash.
bool SafePictureName(const std::string& name) {
  return SafeUnitId(name);
}

}  // namespace

// The thread starts only after the constructor has finished, and it gets its own share of the
// queue, not a pointer to the Sdk. curl_global_init runs once per process, before the first worker
// can make a request.
std::shared_ptr<Sdk> Sdk::Create(SdkSettings settings) {
  static std::once_flag curlOnce;
  std::call_once(curlOnce, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  std::shared_ptr<Sdk> sdk(new Sdk(std::move(settings)));
  sdk->worker_ = std::thread(&Sdk::Run, sdk->queue_);
  return sdk;
}

// `settings_` is declared before `faults_`, so the seed is read after the move. Trailing slashes
// go because Fetch adds its own: "ads//" becomes "ads".
Sdk::Sdk(SdkSettings settings) : settings_(std::move(settings)), faults_(settings_.seed) {
  while (!settings_.serverUrl.empty() && settings_.serverUrl.back() == '/') settings_.serverUrl.pop_back();
}

// Tasks still waiting are dropped without running. One already running is finished first, because
// join waits for it, unless the destructor itself runs inside that task.
Sdk::~Sdk() {
  {
    std::lock_guard lock(queue_->mutex);
    queue_->stopping = true;
    queue_->tasks.clear();
  }
  queue_->wake.notify_all();
  queue_->idle.notify_all();
  if (worker_.joinable()) {
    if (worker_.get_id() == std::this_thread::get_id())
      worker_.detach();  // let go inside an event: the loop ends by itself once this task returns
    else
      worker_.join();
  }
}

// The flag is set by a task, so a load posted after this call queues behind it and finds the SDK
// ready, while one that runs earlier fails with NotReady.
void Sdk::Initialize(std::function<void()> onComplete) {
  Post([this, onComplete = std::move(onComplete)] {
    initialized_ = true;
    if (onComplete) onComplete();
  });
}

void Sdk::Post(std::function<void()> task) {
  {
    std::lock_guard lock(queue_->mutex);
    // Once shutdown has begun the task is dropped silently, so its callback or event never comes.
    if (queue_->stopping) return;
    queue_->tasks.push_back(std::move(task));
  }
  queue_->wake.notify_one();
}

// An empty queue is not enough, since the last task has left the queue while it still runs. Called
// from a task, this would wait for that same task to end and never return.
void Sdk::Flush() {
  std::unique_lock lock(queue_->mutex);
  queue_->idle.wait(lock, [this] { return queue_->stopping || (queue_->tasks.empty() && !queue_->running); });
}

void Sdk::Run(std::shared_ptr<Worker> w) {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(w->mutex);
      w->wake.wait(lock, [&] { return w->stopping || !w->tasks.empty(); });
      if (w->stopping) break;
      task = std::move(w->tasks.front());
      w->tasks.pop_front();
      // Set under the same lock as the pop, so Flush cannot see an empty queue and an idle worker
      // between the two.
      w->running = true;
    }
    task();
    task = nullptr;  // what the task held goes here, on this thread, before the next one starts
    {
      // Cleared only after the task's captures are released, so a Flush that waited for the task
      // also waited for them.
      std::lock_guard lock(w->mutex);
      w->running = false;
    }
    w->idle.notify_all();
  }
  w->idle.notify_all();
}

// Blocks the worker for one request, and succeeds only on a complete 200 answer within the limit.
// On failure `body` may hold part of an answer and must not be used.
bool Sdk::HttpGet(const std::string& url, size_t limit, std::vector<uint8_t>& body, AdError& error) {
  CURL* curl = curl_easy_init();
  if (!curl) {
    error = {ErrorCode::Internal, "could not start a request"};
    return false;
  }
  Body sink{&body, limit};
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &WriteBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
  // Keeps libcurl from using signals for its timeouts, which do not suit a process with several
  // threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, settings_.connectTimeoutMs);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, settings_.totalTimeoutMs);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  // Redirects are not followed: a 301 keeps its status and ends as NoFill below.
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  CURLcode rc = curl_easy_perform(curl);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_cleanup(curl);
  // Tested before `rc`, because stopping in WriteBody also makes `rc` an error and would be
  // reported as Network.
  if (sink.overflow) {
    error = {ErrorCode::InvalidCreative, url + " is larger than " + std::to_string(limit) + " bytes"};
    return false;
  }
  if (rc != CURLE_OK) {
    error = {ErrorCode::Network, url + ": " + curl_easy_strerror(rc)};
    return false;
  }
  if (status != 200) {
    error = {ErrorCode::NoFill, "no advert at " + url + " (HTTP " + std::to_string(status) + ")"};
    return false;
  }
  return true;
}

// `out` is written only at the very end, so a failure at any step leaves it as it was.
bool Sdk::Fetch(const std::string& unitId, Creative& out, AdError& error) {
  if (!initialized_) {
    error = {ErrorCode::NotReady, "the advertising SDK is not initialised yet"};
    return false;
  }
  if (!SafeUnitId(unitId)) {
    error = {ErrorCode::InvalidRequest, "the unit id \"" + unitId + "\" is not a valid unit id"};
    return false;
  }
  // Sleeps on the worker itself, so tasks queued behind this load wait too.
  if (settings_.extraLatencyMs > 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(settings_.extraLatencyMs));
  // Counts loads that got past the two checks above, including those that then fail by
  // `failureRate` or for lack of a server.
  ++requests_;
  // The draw lies in [0, 1), so a rate of 1 fails every load. At 0 nothing is drawn, and the same
  // seed and order of loads repeat the same failures.
  if (settings_.failureRate > 0 &&
      std::uniform_real_distribution<double>(0, 1)(faults_) < settings_.failureRate) {
    error = {ErrorCode::NoFill, "no fill (a failure asked for by the SDK's settings)"};
    return false;
  }
  if (settings_.serverUrl.empty()) {
    error = {ErrorCode::NoFill, "no fill: no advert server is configured"};
    return false;
  }
  std::string base = settings_.serverUrl + "/" + unitId + "/";
  std::vector<uint8_t> text;
  if (!HttpGet(base + "ad.json", settings_.maxDescriptionBytes, text, error)) return false;
  // Exceptions are turned off here: malformed text gives a discarded value, which the next test
  // catches.
  nlohmann::json desc = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
  if (desc.is_discarded() || !desc.is_object() || !desc.contains("picture") || !desc["picture"].is_string()) {
    error = {ErrorCode::InvalidCreative, base + "ad.json is not an advert description"};
    return false;
  }
  Creative c;
  c.unitId = unitId;
  std::string picture = desc["picture"].get<std::string>();
  if (!SafePictureName(picture)) {
    error = {ErrorCode::InvalidCreative, base + "ad.json names a picture outside its folder"};
    return false;
  }
  // A key that is absent or not a number gives the fallback, so a countdown written as the string
  // "9" becomes 5, while the numbers 90 and -3 are clamped to 60 and 0.
  auto number = [&](const char* key, double fallback) {
    auto it = desc.find(key);
    return it != desc.end() && it->is_number() ? it->get<double>() : fallback;
  };
  c.countdownSeconds = std::clamp(number("countdownSeconds", 5), 0.0, 60.0);
  c.reward.amount = number("rewardAmount", 1);
  if (auto it = desc.find("rewardType"); it != desc.end() && it->is_string())
    c.reward.type = it->get<std::string>();

  std::vector<uint8_t> bytes;
  if (!HttpGet(base + picture, settings_.maxPictureBytes, bytes, error)) return false;
  int w = 0, h = 0, channels = 0;
  // Only the image header is read here, so the side limit is applied before memory for the pixels
  // is allocated. stb takes the length as an int, hence the size test first.
  if (bytes.size() > static_cast<size_t>(INT32_MAX) ||
      !stbi_info_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &channels)) {
    error = {ErrorCode::InvalidCreative, base + picture + " is not an image"};
    return false;
  }
  if (w <= 0 || h <= 0 || w > settings_.maxPictureSide || h > settings_.maxPictureSide) {
    error = {ErrorCode::InvalidCreative, base + picture + " is " + std::to_string(w) + " x " +
                                             std::to_string(h) + ", outside 1.." +
                                             std::to_string(settings_.maxPictureSide)};
    return false;
  }
  // The final 4 forces RGBA output whatever the file holds. `channels` still reports the file's
  // own count, so the copy below multiplies by 4: 320 x 50 gives 64000 bytes.
  stbi_uc* pixels = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &channels, 4);
  if (!pixels) {
    error = {ErrorCode::InvalidCreative, base + picture + " is not an image: " + stbi_failure_reason()};
    return false;
  }
  c.width = w;
  c.height = h;
  c.rgba.assign(pixels, pixels + static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
  stbi_image_free(pixels);
  out = std::move(c);
  return true;
}

std::shared_ptr<FullScreenAd> Sdk::showing() const {
  std::lock_guard lock(mutex_);
  return showing_.lock();
}

std::shared_ptr<BannerView> Sdk::visibleBanner() const {
  std::lock_guard lock(mutex_);
  return banner_.lock();
}

void Sdk::SetShowing(std::shared_ptr<FullScreenAd> ad) {
  std::lock_guard lock(mutex_);
  showing_ = ad;
}

// Clears only if this advert is still the recorded one, so closing an older advert leaves a newer
// one showing. The pointer is compared, never dereferenced.
void Sdk::ClearShowing(const FullScreenAd* ad) {
  std::lock_guard lock(mutex_);
  if (showing_.lock().get() == ad) showing_.reset();
}

// The last banner made visible replaces the one before. Hiding a banner that is not the current
// one changes nothing.
void Sdk::SetVisibleBanner(std::shared_ptr<BannerView> banner, bool visible) {
  std::lock_guard lock(mutex_);
  if (visible)
    banner_ = banner;
  else if (banner_.lock() == banner)
    banner_.reset();
}

// ---- banner ----

std::shared_ptr<BannerView> BannerView::Create(std::shared_ptr<Sdk> sdk, std::string unitId,
                                               Position position) {
  // The constructor is private, so make_shared cannot be used. A shared owner is required, because
  // Load, Show and Hide take pointers from it.
  return std::shared_ptr<BannerView>(new BannerView(std::move(sdk), std::move(unitId), position));
}

BannerView::BannerView(std::shared_ptr<Sdk> sdk, std::string unitId, Position position)
    : sdk_(std::move(sdk)), unitId_(std::move(unitId)), position_(position) {}

// The task holds the banner weakly: if it is let go before the task starts, nothing is fetched and
// no event is raised. A failed reload keeps the earlier creative.
void BannerView::Load(const AdRequest&) {
  std::weak_ptr<BannerView> weak = weak_from_this();
  sdk_->Post([weak] {
    auto self = weak.lock();
    if (!self || self->destroyed_) return;
    Creative c;
    AdError error;
    if (!self->sdk_->Fetch(self->unitId_, c, error)) {
      if (!self->destroyed_) self->OnBannerAdLoadFailed.Raise(error);
      return;
    }
    bool show = false;
    {
      std::lock_guard lock(self->mutex_);
      self->creative_ = std::make_shared<const Creative>(std::move(c));
      // Decided under the banner's lock but acted on after it is released, so this lock and the
      // Sdk's are not held together.
      show = !self->hidden_;
    }
    // Checked again because Destroy may have been called on another thread during the fetch.
    if (self->destroyed_) return;
    if (show) self->sdk_->SetVisibleBanner(self, true);
    self->OnBannerAdLoaded.Raise();
  });
}

// Before a creative has loaded this only clears the flag, and the load's task then puts the banner
// up.
void BannerView::Show() {
  if (destroyed_) return;
  bool loaded = false;
  {
    std::lock_guard lock(mutex_);
    hidden_ = false;
    loaded = creative_ != nullptr;
  }
  if (loaded) sdk_->SetVisibleBanner(shared_from_this(), true);
}

void BannerView::Hide() {
  {
    std::lock_guard lock(mutex_);
    hidden_ = true;
  }
  sdk_->SetVisibleBanner(shared_from_this(), false);
}

// The flag is set first so that a load under way sees it at its next check. Hide needs a living
// shared owner, so this must not be called from a destructor.
void BannerView::Destroy() {
  destroyed_ = true;
  Hide();
  OnBannerAdLoaded.Clear();
  OnBannerAdLoadFailed.Clear();
}

bool BannerView::visible() const {
  std::lock_guard lock(mutex_);
  return creative_ && !hidden_ && !destroyed_;
}

// The caller gets a share of the creative, so its pixels stay valid even if a later load replaces
// it.
std::shared_ptr<const Creative> BannerView::creative() const {
  std::lock_guard lock(mutex_);
  return creative_;
}

// ---- full-screen adverts ----

void FullScreenAd::Load(std::shared_ptr<Sdk> sdk, Kind kind, std::string unitId, const AdRequest&,
                        LoadCallback callback) {
  // A queued load does not keep the Sdk alive. If the Sdk has gone when the task runs, the
  // callback is not called.
  std::weak_ptr<Sdk> weakSdk = sdk;
  sdk->Post([weakSdk, kind, unitId = std::move(unitId), callback = std::move(callback)] {
    auto sdk = weakSdk.lock();
    if (!sdk) return;
    Creative c;
    AdError error;
    if (!sdk->Fetch(unitId, c, error)) {
      // The error is a local of this task, so the pointer is valid only during the callback.
      if (callback) callback(nullptr, &error);
      return;
    }
    std::shared_ptr<FullScreenAd> ad(
        new FullScreenAd(sdk, kind, std::make_shared<const Creative>(std::move(c))));
    if (callback) callback(ad, nullptr);
  });
}

FullScreenAd::FullScreenAd(std::shared_ptr<Sdk> sdk, Kind kind, std::shared_ptr<const Creative> creative)
    : sdk_(std::move(sdk)), kind_(kind), creative_(std::move(creative)) {}

bool FullScreenAd::CanShowAd() const {
  std::lock_guard lock(mutex_);
  return state_ == State::Loaded && !destroyed_;
}

bool FullScreenAd::isShowing() const {
  std::lock_guard lock(mutex_);
  return state_ == State::Showing;
}

// The state is tested and changed under one lock, so of two simultaneous calls only one shows the
// advert and the other fails with NotReady. With `failShows` it goes straight from Loaded to
// Closed and cannot be tried again.
void FullScreenAd::Show(std::function<void(const Reward&)> onReward) {
  std::shared_ptr<FullScreenAd> self = shared_from_this();
  bool ok = false, refused = false;
  {
    std::lock_guard lock(mutex_);
    if (state_ == State::Loaded && !destroyed_) {
      refused = sdk_->settings().failShows;
      state_ = refused ? State::Closed : State::Showing;
      onReward_ = std::move(onReward);
      ok = !refused;
    }
  }
  if (!ok) {
    AdError error = refused ? AdError{ErrorCode::Internal, "the advert could not take the screen"}
                            : AdError{ErrorCode::NotReady, "the advert was already shown or destroyed"};
    sdk_->Post([self, error] { self->OnAdFullScreenContentFailed.Raise(error); });
    return;
  }
  sdk_->SetShowing(self);
  // Posted before the reward and the close, so listeners hear opened, reward, closed in that
  // order. With `autoViewer` the state may already be Closed when the first of them runs.
  sdk_->Post([self] { self->OnAdFullScreenContentOpened.Raise(); });
  if (sdk_->settings().autoViewer) {
    if (kind_ == Kind::Rewarded) GrantReward();
    Close();
  }
}

// Must come before Close, since a closed advert grants nothing. `rewarded_` flips under the lock,
// so repeated calls pay once.
void FullScreenAd::GrantReward() {
  std::function<void(const Reward&)> onReward;
  {
    std::lock_guard lock(mutex_);
    if (state_ != State::Showing || kind_ != Kind::Rewarded || rewarded_) return;
    rewarded_ = true;
    onReward = onReward_;
  }
  if (!onReward) return;
  Reward reward = creative_->reward;
  sdk_->Post([onReward = std::move(onReward), reward] { onReward(reward); });
}

// Only the first call on a showing advert gets through, so the closed event is posted at most
// once.
void FullScreenAd::Close() {
  {
    std::lock_guard lock(mutex_);
    if (state_ != State::Showing) return;
    state_ = State::Closed;
  }
  sdk_->ClearShowing(this);
  std::shared_ptr<FullScreenAd> self = shared_from_this();
  sdk_->Post([self] {
    // Tested when the task runs, so a Destroy that comes after Close but before this still
    // suppresses the event.
    if (!self->destroyed_) self->OnAdFullScreenContentClosed.Raise();
  });
}

// `state_` is left alone: `destroyed_` is what makes CanShowAd false and a later Show fail.
void FullScreenAd::Destroy() {
  destroyed_ = true;
  sdk_->ClearShowing(this);
  OnAdFullScreenContentOpened.Clear();
  OnAdFullScreenContentClosed.Clear();
  OnAdFullScreenContentFailed.Clear();
}

}  // namespace sv::ads
