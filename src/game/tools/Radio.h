// The radio (spirit box): hisses while on and plays one of the ghost's recorded replies when the ghost
// answers "Give me a sign!" through it. The master client draws the reply and its cool-down once, so every
// member plays the same one; each member applies its own on/ready test.
#pragma once

#include <cstdint>

#include "engine/Routine.h"
#include "game/ghost/GhostAnswerers.h"
#include "game/tools/ToolItem.h"

namespace sv::game {

class Radio : public ToolItem, public GhostReplier {
  SV_COMPONENT(Radio, ToolItem)

 public:
  static constexpr ToolKind kKind = ToolKind::Radio;
  ToolKind kind() const override { return kKind; }
  static constexpr const char* kRepliesFolder = "GhostReplies";
  static constexpr int32_t kMinCoolDown = 3;  // seconds, both ends drawn
  static constexpr int32_t kMaxCoolDown = 6;

  Ref<GameObject> panel;
  bool canGetReply = true;

  std::string objectName() const override { return ToolItem::isLocked() ? "Radio locked" : "Radio"; }
  void Use() override;
  EvidenceType answerEvidence() const override { return EvidenceType::Radio; }
  // Master client: the ghost answers; false when the kind lacks the evidence or the radio is off.
  bool TryReply() override;

  // What a player heard last: the reply's clip index, and how many replies began on this member.
  int32_t lastReplyID() const { return lastReplyID_; }
  int32_t repliesPlayed() const { return repliesPlayed_; }

  void SyncGhostReply(int32_t replyID, int32_t coolDown);

  void Reflect(Reflector& r) override;
  void DeclareRpcs(net::RpcTable& table) override;
  void Awake() override;

 private:
  Routine IReply(int32_t replyID, int32_t coolDown);
  int32_t lastReplyID_ = -1;
  int32_t repliesPlayed_ = 0;
};

}  // namespace sv::game
