// Shared by the tool classes: a part missing from a tool's template is reported once, when the tool is
// made, naming the template and the part; the tool still picks up and drops without it.
#pragma once

#include <string>

#include "engine/App.h"
#include "engine/Object.h"

namespace sv::game {

inline bool HasPart(Component& tool, bool present, const char* part) {
  if (!present)
    tool.app().log().Error(std::string(tool.TypeName()) + ": template \"" + tool.gameObject().name() +
                           "\" has no " + part);
  return present;
}

// Whether this member is the team's master client, where the ghost's decisions are taken.
bool IsMasterClient(App& app);

}  // namespace sv::game
