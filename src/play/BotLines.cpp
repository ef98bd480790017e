/*
 * Keeps a queue of a bot's decisions: Refill asks the hunter for a new batch only once the queue
 * is empty, Next hands lines out from the front, and Watch does nothing until the first Refill has
 * made the hunter.
 */
#include "play/BotLines.h"

namespace sv::play {

void BotLines::Refill(Member& m, const MemberRun& run, double time) {
  if (!decided_.empty()) return;
  if (!hunter_)
    hunter_ = std::make_unique<BotHunter>(run.teamName, m.client->LocalActorNumber(),
                                          seat_ >= 0 ? seat_ : m.index, run.talk);
  std::vector<Action> next = hunter_->Next(*m.app, time);
  if (hunter_->task() != task_) {
    task_ = hunter_->task();
    if (run.reports.botTask) run.reports.botTask(m, task_);
  }
  for (Action& a : next) decided_.push_back({++count_, std::move(a)});
}

std::optional<Line> BotLines::Next(double) {
  if (decided_.empty()) return std::nullopt;
  Line l = std::move(decided_.front());
  decided_.pop_front();
  return l;
}

void BotLines::Watch(Member& m, double time) {
  if (hunter_) hunter_->Watch(*m.app, time);
}

// count_ and task_ are kept, so line numbers run on into the next mission.
void BotLines::Restart() {
  hunter_.reset();
  decided_.clear();
}

}  // namespace sv::play
