// What a member's controls are asked to do, one line at a time: the verbs a script holds and a bot
// decides, each played through the controls a person uses (MemberPlayer in Member.h).
#pragma once

#include <optional>
#include <string>

#include "engine/Math.h"

namespace sv::play {

enum class ActionKind {
  Walk,
  Look,
  Press,
  Key,
  Say,
  Wait,
  Use,
  Drop,
  Take,
  Toss,
  Journal,
  Screenshot,
  Tutorial,
  SayAudio,
  Hub
};

struct Action {
  int line = 0;     // 1-based line of the script file
  double time = 0;  // seconds of play
  int member = -1;  // -1: every member
  ActionKind kind = ActionKind::Wait;
  std::optional<Vector3> point;  // walk to a point
  std::string target;      // walk to / look at an object; press a button; key; phrase; "journal mark"...;
                           // a picture file to write; a hub button ("add-bots")
  std::string argument;    // a journal action's evidence, kind name or value (JournalControls.h)
  double seconds = 0;      // wait
  bool untilHunt = false;  // "say ... until hunt", "wait hunt"
};

const char* ToString(ActionKind kind);

}  // namespace sv::play
