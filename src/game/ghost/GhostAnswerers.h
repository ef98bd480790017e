// What the ghost needs of the two tools it answers through when a player asks "Give me a sign!" in its
// room: the notebook it may write in and the spirit box it may reply on. The Note and the Radio tools
// implement these; the ghost takes the first of each that the scene holds, on the master client only.
//
// The ghost decides whether to answer (room, phrase, a draw against the kind's chance); the tool decides
// what the answer is and sends it to every member.
#pragma once

#include "game/core/EvidenceType.h"

namespace sv::game {

class GhostWritable {
 public:
  virtual ~GhostWritable() = default;
  // The evidence whose chance decides whether the ghost writes (the tool's target evidence, Sign).
  virtual EvidenceType answerEvidence() const = 0;
  // The ghost writes at most once per note.
  virtual bool hasSign() const = 0;
  virtual bool TrySetSign() = 0;
};

class GhostReplier {
 public:
  virtual ~GhostReplier() = default;
  // The evidence whose chance decides whether the ghost replies (the tool's target evidence, Radio).
  virtual EvidenceType answerEvidence() const = 0;
  virtual bool TryReply() = 0;
};

}  // namespace sv::game
