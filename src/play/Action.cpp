/*
 * Turns an action kind into its fixed lower-case word through one switch, returning string
 * literals that the caller need not free.
 */
#include "play/Action.h"

namespace sv::play {

const char* ToString(ActionKind kind) {
  switch (kind) {
    case ActionKind::Walk:
      return "walk";
    case ActionKind::Look:
      return "look";
    case ActionKind::Press:
      return "press";
    case ActionKind::Key:
      return "key";
    case ActionKind::Say:
      return "say";
    case ActionKind::Wait:
      return "wait";
    case ActionKind::Use:
      return "use";
    case ActionKind::Drop:
      return "drop";
    case ActionKind::Take:
      return "take";
    case ActionKind::Toss:
      return "toss";
    case ActionKind::Journal:
      return "journal";
    case ActionKind::Screenshot:
      return "screenshot";
    case ActionKind::Tutorial:
      return "tutorial";
    case ActionKind::SayAudio:
      return "say-audio";
    case ActionKind::Hub:
      return "hub";
  }
  // The switch has a case for all fifteen kinds and no default, so only a value outside them gets
  // here.
  return "?";
}

}  // namespace sv::play
