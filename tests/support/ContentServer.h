// A static HTTP server on 127.0.0.1 for the tests of downloads and adverts: it serves a folder on a free
// port, can answer chosen paths with a fault instead, can hold a file back part-way until the test lets
// the rest go, and stops when it goes out of scope.
#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace sv::test {

class ContentServer {
 public:
  enum class Fault { None, NotFound, ServerError, Truncated, Garbage };

  explicit ContentServer(const std::filesystem::path& root) {
    server_.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
      ++requests_;
      {
        std::lock_guard lock(mutex_);
        ++hits_[req.path];
      }
      if (auto held = HeldFor(req.path)) {
        ServeHeld(req.path, *held, res);
        return httplib::Server::HandlerResponse::Handled;
      }
      Fault fault = FaultFor(req.path);
      switch (fault) {
        case Fault::None:
          return httplib::Server::HandlerResponse::Unhandled;
        case Fault::NotFound:
          res.status = 404;
          break;
        case Fault::ServerError:
          res.status = 500;
          break;
        case Fault::Garbage:
          res.status = 200;
          res.set_content("this is not what you asked for", "application/octet-stream");
          break;
        case Fault::Truncated:
          // Claims more bytes than it sends, then closes: a download cut off half-way.
          res.status = 200;
          res.set_content_provider(1 << 20, "application/octet-stream",
                                   [](size_t offset, size_t, httplib::DataSink& sink) {
                                     if (offset > 0) return false;
                                     std::string part(1024, 'x');
                                     sink.write(part.data(), part.size());
                                     return false;
                                   });
          break;
      }
      return httplib::Server::HandlerResponse::Handled;
    });
    root_ = root;
    server_.set_mount_point("/", root.string());
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // stop() before the loop runs would be lost and the join would hang: wait until it runs.
    auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!server_.is_running() && std::chrono::steady_clock::now() < bound) std::this_thread::yield();
  }
  ~ContentServer() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    released_.notify_all();
    server_.stop();
    if (thread_.joinable()) thread_.join();
  }
  ContentServer(const ContentServer&) = delete;
  ContentServer& operator=(const ContentServer&) = delete;

  int port() const { return port_; }
  std::string url(const std::string& path = "") const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  // Answers every path that starts with `prefix` with `fault` (None: serve it again).
  void SetFault(const std::string& prefix, Fault fault) {
    std::lock_guard lock(mutex_);
    faults_[prefix] = fault;
  }
  // Sends only the first `bytes` of the file at `path` (under the folder) until Release; the answer
  // states the file's whole size.
  void Hold(const std::string& path, size_t bytes) {
    std::lock_guard lock(mutex_);
    held_[path] = bytes;
  }
  void Release(const std::string& path) {
    {
      std::lock_guard lock(mutex_);
      held_.erase(path);
    }
    released_.notify_all();
  }
  // Bytes of held files handed to the connection so far.
  size_t heldBytesSent() const { return heldSent_.load(); }
  int requests() const { return requests_.load(); }
  int hits(const std::string& path) const {
    std::lock_guard lock(mutex_);
    auto it = hits_.find(path);
    return it == hits_.end() ? 0 : it->second;
  }

 private:
  Fault FaultFor(const std::string& path) const {
    std::lock_guard lock(mutex_);
    for (const auto& [prefix, fault] : faults_)
      if (fault != Fault::None && path.rfind(prefix, 0) == 0) return fault;
    return Fault::None;
  }

  std::optional<size_t> HeldFor(const std::string& path) const {
    std::lock_guard lock(mutex_);
    auto it = held_.find(path);
    return it == held_.end() ? std::nullopt : std::optional<size_t>(it->second);
  }
  void ServeHeld(const std::string& path, size_t heldAt, httplib::Response& res) {
    std::ifstream in(root_ / path.substr(1), std::ios::binary);
    auto body =
        std::make_shared<std::string>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    res.status = 200;
    res.set_content_provider(
        body->size(), "application/octet-stream",
        [this, body, path, heldAt](size_t offset, size_t length, httplib::DataSink& sink) {
          if (offset >= heldAt) {
            std::unique_lock lock(mutex_);
            released_.wait(lock, [&] { return stopping_ || !held_.count(path); });
            if (stopping_) return false;
          }
          size_t end = offset < heldAt ? std::min(heldAt, offset + length) : offset + length;
          end = std::min(end, body->size());
          sink.write(body->data() + offset, end - offset);
          heldSent_ += end - offset;
          return true;
        });
  }

  httplib::Server server_;
  std::filesystem::path root_;
  std::condition_variable released_;
  bool stopping_ = false;
  std::map<std::string, size_t> held_;
  std::atomic<size_t> heldSent_{0};
  int port_ = -1;
  std::thread thread_;
  std::atomic<int> requests_{0};
  mutable std::mutex mutex_;
  std::map<std::string, Fault> faults_;
  std::map<std::string, int> hits_;
};

}  // namespace sv::test
