// A bot member's lines: what its BotHunter decides, asked for whenever the member is free and the last
// decision is played out. The hunter is made anew each mission, in the seat the bot holds.
#pragma once

#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "play/BotHunter.h"
#include "play/Member.h"

namespace sv::play {

class BotLines : public LineSource {
 public:
  // `seat`: which tools the bot carries first and who keeps the journal; -1: the member's index.
  explicit BotLines(int seat = -1) : seat_(seat) {}

  void Refill(Member& m, const MemberRun& run, double time) override;
  std::optional<Line> Next(double time) override;
  bool Finished() const override { return hunter_ && hunter_->finished(); }
  void Watch(Member& m, double time) override;
  void Restart() override;

  const BotHunter* hunter() const { return hunter_.get(); }

 private:
  int seat_;
  std::unique_ptr<BotHunter> hunter_;
  std::deque<Line> decided_;  // decided, not started yet
  int count_ = 0;             // the bot's lines so far, which number them
  std::string task_;
};

}  // namespace sv::play
