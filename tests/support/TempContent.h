// A throw-away content folder for tests: write scene, template and asset files, then point an App at it.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace sv::test {

// Owns one folder for the object's lifetime: paths from dir() and Write() go stale with it, and a
// copy would remove the same folder twice.
class TempContent {
 public:
  TempContent() {
    std::random_device rd;
    // The process id tells apart tests running at once, the counter objects within one process.
    dir_ =
        std::filesystem::temp_directory_path() / ("sv-test-" + std::to_string(::getpid()) + "-" +
                                                  std::to_string(rd()) + "-" + std::to_string(counter()++));
    std::filesystem::create_directories(dir_);
  }
  ~TempContent() {
    std::error_code ec;
    // The error_code overload reports failure without throwing a filesystem error, which would end
    // the program if it left a destructor.
    std::filesystem::remove_all(dir_, ec);
  }
  TempContent(const TempContent&) = delete;
  TempContent& operator=(const TempContent&) = delete;

  const std::filesystem::path& dir() const { return dir_; }
  std::filesystem::path Write(const std::string& relative, const std::string& text) const {
    auto p = dir_ / relative;
    std::filesystem::create_directories(p.parent_path());
    // The temporary stream closes at the end of this statement, so the text is flushed before the
    // path is returned; an existing file is overwritten.
    std::ofstream(p, std::ios::binary) << text;
    return p;
  }

 private:
  static int& counter() {
    static int n = 0;
    return n;
  }
  std::filesystem::path dir_;
};

}  // namespace sv::test
