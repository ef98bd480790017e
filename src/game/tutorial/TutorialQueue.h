// The tutorial's script as a resumable sequence of stages. Each advance runs the next stage's entry
// actions; the stage then yields one item, a step (finished by someone calling CompleteStep for its
// class) or a wait of some seconds of real time (finished by the queue machine), or nothing, which ends
// the script. The last yielded item stays current after the end.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <typeinfo>
#include <vector>

#include "game/tutorial/TutorialSteps.h"

namespace sv::game {

struct TutorialItem {
  std::shared_ptr<const TutorialSteps::TutorialStep> step;  // null for a wait
  double waitSeconds = 0;                                   // real seconds, for a wait

  bool isStep() const { return step != nullptr; }
  // Exactly class T: a step of a derived class is a different step.
  template <class T>
  bool Is() const {
    if (!step) return false;
    const TutorialSteps::TutorialStep& s = *step;  // clang warns on typeid of an expression with effects
    return typeid(s) == typeid(T);
  }

  template <class T>
  static TutorialItem Step() {
    return {std::make_shared<const T>(), 0};
  }
  static TutorialItem Wait(double seconds) { return {nullptr, seconds}; }
};

class TutorialQueue {
 public:
  // Runs the stage's entry actions and returns what it yields; nothing ends the script.
  using Stage = std::function<std::optional<TutorialItem>()>;

  explicit TutorialQueue(std::vector<Stage> stages) : stages_(std::move(stages)) {}

  // Runs the next stage. False once the script has ended (the current item then stays as it was).
  bool MoveNext() {
    if (ended_) return false;
    if (next_ >= stages_.size()) {
      ended_ = true;
      return false;
    }
    position_ = static_cast<int>(next_);
    std::optional<TutorialItem> item = stages_[next_++]();
    if (!item) {
      ended_ = true;
      return false;
    }
    current_ = std::move(*item);
    return true;
  }

  const TutorialItem* current() const { return current_ ? &*current_ : nullptr; }
  // The stage last run, from 0; -1 before the first advance.
  int position() const { return position_; }
  bool ended() const { return ended_; }
  size_t size() const { return stages_.size(); }

 private:
  std::vector<Stage> stages_;
  size_t next_ = 0;
  int position_ = -1;
  bool ended_ = false;
  std::optional<TutorialItem> current_;
};

}  // namespace sv::game
