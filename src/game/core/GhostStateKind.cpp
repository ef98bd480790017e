/*
 * Maps each ghost state to fixed text; a number outside the enum leaves the switch and gives
 * "None", never null.
 */
#include "game/core/GhostStateKind.h"

namespace sv::game {

const char* ToString(GhostStateKind kind) {
  switch (kind) {
    case GhostStateKind::None:
      return "None";
    case GhostStateKind::Idle:
      return "Idle";
    case GhostStateKind::Paranormal:
      return "ParanormalActivity";
    case GhostStateKind::PreHunt:
      return "PreHunt";
    case GhostStateKind::Hunt:
      return "Hunt";
  }
  return "None";
}

}  // namespace sv::game
