// Tells the player when progress stops reaching the disk: a write to the profile's store that fails during
// play (a file made read-only, a disk that fills) leaves the value in memory for this session only, and a
// line at the top of whatever screen is up says so ("disk full" when the disk is full) for the rest of the
// session, since nothing done from then on is kept either.
#pragma once

#include <string>

#include "engine/App.h"
#include "engine/Event.h"
#include "engine/Ref.h"

namespace sv {
class Text;
}

namespace sv::game {

class SaveWarning : public AppService {
 public:
  static constexpr const char* kNotSaved = "Progress is not being saved";
  static constexpr const char* kDiskFull = "Progress is not being saved: disk full";

  explicit SaveWarning(App& app);
  ~SaveWarning() override;

  // The line shown; empty while every write has reached the disk.
  const std::string& line() const { return line_; }

 private:
  void Tick();

  App& app_;
  std::string line_;
  Ref<Text> label_;
  ListenerHandle failed_;
  ListenerHandle hook_;
};

}  // namespace sv::game
