// A web download streamed into a file, on a thread of its own, polled once per frame by a routine.
//
// The body lands in `<target>.part-<n>` next to the target and is only renamed into place when the caller
// accepts it (Commit), so a failed, cut-off or rejected download never leaves a file under the target's
// name: whatever fails, the part file is removed. Time-outs (connect, and a stalled transfer) keep a dead
// server from hanging the game.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

namespace sv {

struct WebDownloadDef {
  std::string url;
  std::filesystem::path target;
  uint64_t maxBytes = 256ull << 20;  // a larger body is refused
  long connectTimeoutMs = 5000;
  long stallSeconds = 15;  // below 1 byte/s for this long: the transfer is given up
};

class WebDownload {
 public:
  explicit WebDownload(WebDownloadDef def);
  ~WebDownload();  // waits for the thread; an uncommitted part file is removed
  WebDownload(const WebDownload&) = delete;
  WebDownload& operator=(const WebDownload&) = delete;

  bool done() const { return done_.load(); }
  // 0..1 of the expected size (0 while the size is unknown).
  float progress() const;
  // Once done: whether the body arrived whole with HTTP 200, and if not, why.
  bool ok() const { return ok_; }
  const std::string& error() const { return error_; }
  const std::filesystem::path& partFile() const { return part_; }
  uint64_t bytes() const { return received_.load(); }
  // Renames the part file onto the target (never over an existing file). False, with the reason, when it
  // cannot; the part file is then removed.
  bool Commit(std::string* why);
  // Drops the body.
  void Discard();

 private:
  void Run();
  WebDownloadDef def_;
  std::filesystem::path part_;
  std::atomic<bool> done_{false};
  std::atomic<uint64_t> received_{0};
  std::atomic<uint64_t> expected_{0};
  bool ok_ = false;
  std::string error_;
  std::thread thread_;
};

}  // namespace sv
