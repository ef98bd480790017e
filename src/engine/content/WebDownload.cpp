/*
 * Fetches one HTTP body into a part file on a worker thread that the constructor starts. Run does
 * the whole transfer there, with the Write callback feeding the file, and ends by setting done_.
 * The other thread polls done() and progress(), and may read ok() and error() once done() is true.
 * Commit then gives the body its final name, or Discard drops it.
 */
#include "engine/content/WebDownload.h"

#include <curl/curl.h>

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <system_error>

namespace sv {

namespace fs = std::filesystem;

namespace {

// Numbers the part files, so two downloads of the same target in one process write to different
// files.
std::atomic<uint64_t> gPartCounter{0};

struct Sink {
  std::FILE* file = nullptr;
  WebDownload* self = nullptr;
  std::atomic<uint64_t>* received = nullptr;
  uint64_t limit = 0;
  bool overflow = false;
  bool writeFailed = false;
};

// Returning a count other than the one offered makes curl abort with a write error. The two flags
// let Run tell an oversized body from a failing disk. The size is tested before writing: with a
// limit of 100 and 90 received, 10 more bytes pass and 11 are refused.
size_t Write(char* data, size_t size, size_t count, void* user) {
  auto* s = static_cast<Sink*>(user);
  size_t n = size * count;
  if (s->received->load() + n > s->limit) {
    s->overflow = true;
    return 0;
  }
  if (std::fwrite(data, 1, n, s->file) != n) {
    s->writeFailed = true;
    return 0;
  }
  *s->received += n;
  return n;
}

}  // namespace

WebDownload::WebDownload(WebDownloadDef def) : def_(std::move(def)) {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  part_ = def_.target;
  part_ += ".part-" + std::to_string(++gPartCounter);
  // Started last, because Run reads def_ and part_ at once.
  thread_ = std::thread([this] { Run(); });
}

WebDownload::~WebDownload() {
  if (thread_.joinable()) thread_.join();
  Discard();
}

float WebDownload::progress() const {
  uint64_t total = expected_.load();
  // With no length from the server the value stays 0 during the transfer and jumps to 1 on
  // success.
  if (total == 0) return done() && ok_ ? 1.0f : 0.0f;
  double f = static_cast<double>(received_.load()) / static_cast<double>(total);
  return static_cast<float>(f > 1 ? 1 : f);
}

void WebDownload::Run() {
  auto finish = [this](bool ok, std::string error) {
    ok_ = ok;
    error_ = std::move(error);
    if (!ok) {
      std::error_code ec;
      fs::remove(part_, ec);
    }
    // Set after ok_, error_ and the clean-up: those fields are not atomic, and this store is what
    // publishes them to the polling thread.
    done_ = true;
  };
  std::error_code ec;
  fs::create_directories(def_.target.parent_path(), ec);
  std::FILE* file = std::fopen(part_.c_str(), "wb");
  if (!file) return finish(false, "cannot write " + part_.string());
  CURL* curl = curl_easy_init();
  if (!curl) {
    std::fclose(file);
    return finish(false, "cannot start a request");
  }
  Sink sink{file, this, &received_, def_.maxBytes};
  curl_easy_setopt(curl, CURLOPT_URL, def_.url.c_str());
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Write);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
  // Keeps curl from using signals for its time-outs, which would be unsafe with several threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, def_.connectTimeoutMs);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, def_.stallSeconds);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  // Curl calls the progress function below only when this option is 0.
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);
  curl_easy_setopt(
      curl, CURLOPT_XFERINFOFUNCTION,
      +[](void* user, curl_off_t total, curl_off_t, curl_off_t, curl_off_t) -> int {
        auto* self = static_cast<WebDownload*>(user);
        if (total > 0) self->expected_ = static_cast<uint64_t>(total);
        return 0;
      });
  CURLcode rc = curl_easy_perform(curl);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_cleanup(curl);
  // Closing flushes the last buffered bytes, so a full disk may show up only here.
  bool closed = std::fclose(file) == 0;
  // The sink's flags come before rc, since curl reports both cases as the same general write
  // error.
  if (sink.overflow) return finish(false, "larger than " + std::to_string(def_.maxBytes) + " bytes");
  if (sink.writeFailed || !closed) return finish(false, "cannot write " + part_.string());
  if (rc != CURLE_OK) return finish(false, curl_easy_strerror(rc));
  // An error page such as a 404 is a successful transfer to curl, so the status needs its own
  // test.
  if (status != 200) return finish(false, "HTTP " + std::to_string(status));
  finish(true, {});
}

bool WebDownload::Commit(std::string* why) {
  if (!done() || !ok_) {
    if (why) *why = "the download did not finish";
    return false;
  }
  // A hard link fails when the target exists, so a file already in place is never replaced.
  if (::link(part_.c_str(), def_.target.c_str()) != 0) {
    // The reason is built before Discard, whose file removal could change errno.
    std::string reason = errno == EEXIST ? " exists already" : std::string(": ") + std::strerror(errno);
    Discard();
    if (why) *why = "cannot move the download into " + def_.target.string() + reason;
    return false;
  }
  // The link gave the same file a second name, so removing the part name leaves the target intact.
  Discard();
  return true;
}

void WebDownload::Discard() {
  std::error_code ec;
  if (done()) fs::remove(part_, ec);
}

}  // namespace sv
