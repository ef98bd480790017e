/*
 * Answers two questions about play values: whether an action can run without a player in the
 * scene, and which words describe a walk's end.
 */
#include "play/Actions.h"

namespace sv::play {

bool NeedsNoPlayer(const Action& action) {
  // Alternatives left out of this list, such as Walk, Say and Press, give false, and so would a
  // new one until added here. Only the type counts, not its fields.
  return std::holds_alternative<Wait>(action) || std::holds_alternative<OpenJournal>(action) ||
         std::holds_alternative<CloseJournal>(action) || std::holds_alternative<MarkEvidence>(action) ||
         std::holds_alternative<ChooseKind>(action) || std::holds_alternative<ClearKind>(action) ||
         std::holds_alternative<DialCamera>(action) || std::holds_alternative<CloseWindow>(action) ||
         std::holds_alternative<CloseTutorialWindow>(action) ||
         std::holds_alternative<AwaitTutorialStage>(action) ||
         std::holds_alternative<PhotographGhost>(action) || std::holds_alternative<AddBots>(action) ||
         std::holds_alternative<Screenshot>(action);
}

const char* ToString(WalkEnd end) {
  switch (end) {
    case WalkEnd::Arrived:
      return "arrived";
    case WalkEnd::Unreachable:
      return "unreachable";
    case WalkEnd::Stuck:
      return "stuck";
    case WalkEnd::GaveUp:
      return "gave up";
  }
  return "?";
}

}  // namespace sv::play
