// A shadowvorn-relay process on a free loopback port for one test, and a child process whose standard
// output is read line by line with bounded waits. Every child is killed when its owner goes.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sv::test {

class ChildProcess {
 public:
  using Clock = std::chrono::steady_clock;

  ChildProcess(const std::string& path, std::vector<std::string> args) {
    int out[2];
    if (::pipe(out) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      // Dies with the test: a test that aborts (a sanitizer's report) must not leave a server behind
      // holding the test runner's output open.
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      ::dup2(out[1], STDOUT_FILENO);
      ::close(out[0]);
      ::close(out[1]);
      std::vector<char*> argv{const_cast<char*>(path.c_str())};
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(path.c_str(), argv.data());
      ::_exit(127);
    }
    ::close(out[1]);
    out_ = out[0];
  }
  ~ChildProcess() {
    if (pid_ > 0 && !exited_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) ::close(out_);
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // The first line not taken yet that contains `fragment`, waiting up to `seconds` for it.
  std::optional<std::string> WaitFor(const std::string& fragment, double seconds = 10) {
    auto end =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    while (true) {
      for (size_t i = 0; i < lines_.size(); ++i)
        if (lines_[i].find(fragment) != std::string::npos) {
          std::string l = lines_[i];
          lines_.erase(lines_.begin() + static_cast<long>(i));
          return l;
        }
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
      if (left <= 0 || !ReadSome(static_cast<int>(left))) return std::nullopt;
    }
  }
  // Every line read so far and not taken, for failure messages.
  std::string Unread() {
    while (ReadSome(0)) {
    }
    std::string s;
    for (auto& l : lines_) s += l + "\n";
    return s + partial_;
  }
  // Reads what has arrived without waiting; keeps a chatty child from blocking on a full pipe.
  void Pump() {
    while (ReadSome(0)) {
    }
  }
  // Every line read so far and not taken (after a Pump).
  const std::vector<std::string>& lines() const { return lines_; }
  // The exit status once the child has ended, or -1 while it runs. Never waits.
  int Poll() {
    if (exited_) return status_;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) != pid_) return -1;
    exited_ = true;
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    Pump();
    return status_;
  }
  void Signal(int sig) {
    if (pid_ > 0 && !exited_) ::kill(pid_, sig);
  }
  // The exit status (128 + signal for a killed child), or -1 if it has not ended within `seconds`.
  int WaitExit(double seconds) {
    auto end =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    while (Clock::now() < end) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        exited_ = true;
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return status_;
      }
      ReadSome(10);
    }
    return -1;
  }

 private:
  bool ReadSome(int timeoutMs) {
    pollfd p{out_, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0) return false;
    char buf[8192];
    ssize_t n = ::read(out_, buf, sizeof buf);
    if (n <= 0) {
      if (timeoutMs > 0) ::usleep(static_cast<useconds_t>(std::min(timeoutMs, 10)) * 1000);
      return false;
    }
    partial_.append(buf, static_cast<size_t>(n));
    for (size_t nl; (nl = partial_.find('\n')) != std::string::npos;) {
      lines_.push_back(partial_.substr(0, nl));
      partial_.erase(0, nl + 1);
    }
    return true;
  }
  pid_t pid_ = -1;
  int out_ = -1;
  bool exited_ = false;
  int status_ = -1;
  std::vector<std::string> lines_;
  std::string partial_;
};

// The relay on 127.0.0.1 with an ephemeral port (read from its "listening on" line).
struct RelayProcess {
  std::unique_ptr<ChildProcess> process;
  int port = 0;
  // A dropped member's slot waits `rejoinWindowSeconds` (short, so that a killed member is soon gone).
  explicit RelayProcess(const std::string& binary, int peerTimeoutMs = 1000, double rejoinWindowSeconds = 1) {
    process = std::make_unique<ChildProcess>(
        binary, std::vector<std::string>{"--address", "127.0.0.1", "--port", "0", "--peer-timeout-ms",
                                         std::to_string(peerTimeoutMs), "--rejoin-window-s",
                                         std::to_string(rejoinWindowSeconds), "--quiet"});
    if (auto line = process->WaitFor("listening on ")) port = std::stoi(line->substr(line->rfind(':') + 1));
  }
  std::string address() const { return "127.0.0.1:" + std::to_string(port); }
};

}  // namespace sv::test
