// A child process for one test (a relay, a content server, a headless game), its standard output read
// line by line with bounded waits; optionally its standard input on a pipe and its standard error kept
// apart. The child is killed when its owner goes, and dies with the test process too.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace sv::test {

struct ChildOptions {
  bool input = false;   // a pipe to its standard input, for Send
  bool errors = false;  // its standard error kept in errors(); otherwise it shares the test's
};

class ChildProcess {
 public:
  using Clock = std::chrono::steady_clock;

  ChildProcess(const std::string& path, std::vector<std::string> args, ChildOptions options = {}) {
    int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2] = {-1, -1};
    if (::pipe(out) != 0 || (options.input && ::pipe(in) != 0) || (options.errors && ::pipe(err) != 0))
      return;
    pid_ = ::fork();
    if (pid_ == 0) {
      // Dies with the test: a test that aborts (a sanitizer's report) must not leave a server behind
      // holding the test runner's output open.
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (options.input) ::dup2(in[0], STDIN_FILENO);
      ::dup2(out[1], STDOUT_FILENO);
      if (options.errors) ::dup2(err[1], STDERR_FILENO);
      for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]})
        if (fd >= 0) ::close(fd);
      std::vector<char*> argv{const_cast<char*>(path.c_str())};
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(path.c_str(), argv.data());
      ::_exit(127);
    }
    for (int fd : {in[0], out[1], err[1]})
      if (fd >= 0) ::close(fd);
    in_ = in[1];
    out_ = out[0];
    err_ = err[0];
  }
  ~ChildProcess() {
    if (in_ >= 0) ::close(in_);
    if (pid_ > 0 && !exited_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    for (int fd : {out_, err_})
      if (fd >= 0) ::close(fd);
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // The first line not taken yet that contains `fragment`, waiting up to `seconds` for it.
  std::optional<std::string> WaitFor(const std::string& fragment, double seconds = 10) {
    return Take([&](const std::string& l) { return l.find(fragment) != std::string::npos; }, seconds);
  }
  // The first line not taken yet that starts with `prefix`, waiting up to `seconds` for it.
  std::optional<std::string> WaitForStart(const std::string& prefix, double seconds = 30) {
    return Take([&](const std::string& l) { return l.rfind(prefix, 0) == 0; }, seconds);
  }
  // Whether a line starting with `prefix` arrives within `seconds` (for things that must not happen).
  bool Sees(const std::string& prefix, double seconds) { return WaitForStart(prefix, seconds).has_value(); }
  // Writes one line to its standard input (the child was started with `input`).
  bool Send(const std::string& line) {
    std::string l = line + "\n";
    return in_ >= 0 && ::write(in_, l.data(), l.size()) == static_cast<ssize_t>(l.size());
  }
  // Every line read so far and not taken, for failure messages.
  std::string Unread() {
    Pump();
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
  // Everything it wrote to standard output so far, taken lines too.
  const std::string& output() const { return output_; }
  // Everything it wrote to standard error so far (with `errors`).
  const std::string& errors() const { return errors_; }
  bool running() const { return pid_ > 0 && !exited_; }
  // The exit status once the child has ended, or -1 while it runs. Never waits.
  int Poll() {
    if (exited_) return status_;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) != pid_) return -1;
    Ended(status);
    return status_;
  }
  void Signal(int sig) {
    if (pid_ > 0 && !exited_) ::kill(pid_, sig);
  }
  // The exit status (128 + signal for a killed child), or -1 if it has not ended within `seconds`. Reads
  // its output meanwhile, so a child that writes much cannot stall on a full pipe.
  int WaitExit(double seconds) {
    auto end =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    while (Clock::now() < end) {
      if (Poll() >= 0) return status_;
      ReadSome(10);
    }
    return -1;
  }

 private:
  template <class Match>
  std::optional<std::string> Take(const Match& match, double seconds) {
    auto end =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    while (true) {
      for (size_t i = 0; i < lines_.size(); ++i)
        if (match(lines_[i])) {
          std::string l = lines_[i];
          lines_.erase(lines_.begin() + static_cast<long>(i));
          return l;
        }
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
      if (left <= 0 || !ReadSome(static_cast<int>(left))) return std::nullopt;
    }
  }
  void Ended(int status) {
    exited_ = true;
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    Pump();
  }
  // Reads what one wait brings from either stream; false when nothing came (time-out or both closed).
  bool ReadSome(int timeoutMs) {
    pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
    nfds_t count = err_ >= 0 ? 2 : 1;
    if (out_ < 0 || ::poll(fds, count, timeoutMs) <= 0) return false;
    bool got = false;
    char buf[8192];
    for (nfds_t k = 0; k < count; ++k) {
      if (!(fds[k].revents & (POLLIN | POLLHUP))) continue;
      ssize_t n = ::read(fds[k].fd, buf, sizeof buf);
      if (n <= 0) continue;
      got = true;
      if (k == 1) {
        errors_.append(buf, static_cast<size_t>(n));
        continue;
      }
      output_.append(buf, static_cast<size_t>(n));
      partial_.append(buf, static_cast<size_t>(n));
      for (size_t nl; (nl = partial_.find('\n')) != std::string::npos;) {
        lines_.push_back(partial_.substr(0, nl));
        partial_.erase(0, nl + 1);
      }
    }
    // Closed streams poll as ready at once; a short pause keeps a waiting loop from spinning on them.
    if (!got && timeoutMs > 0) ::usleep(static_cast<useconds_t>(std::min(timeoutMs, 10)) * 1000);
    return got;
  }
  pid_t pid_ = -1;
  int in_ = -1, out_ = -1, err_ = -1;
  bool exited_ = false;
  int status_ = -1;
  std::vector<std::string> lines_;
  std::string partial_, output_, errors_;
};

}  // namespace sv::test
