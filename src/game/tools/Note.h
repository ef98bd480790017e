// The ghost-writing note: open while it lies free, closed in a hand. When the ghost answers "Give me a
// sign!" in its room, the master client picks one of the drawings and every member shows it a second
// later, with the writing sound. A note takes at most one sign per mission.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/Routine.h"
#include "game/ghost/GhostAnswerers.h"
#include "game/tools/ToolItem.h"

namespace sv::game {

class Note : public ToolItem, public GhostWritable {
  SV_COMPONENT(Note, ToolItem)

 public:
  static constexpr ToolKind kKind = ToolKind::Note;
  ToolKind kind() const override { return kKind; }
  static constexpr float kVolume = 0.025f;
  static constexpr double kSignDelay = 1;  // game seconds from the decision to the drawing

  std::vector<Ref<GameObject>> signs;
  Ref<GameObject> bookClose;
  Ref<GameObject> bookOpen;

  std::string objectName() const override { return ToolItem::isLocked() ? "Note locked" : "Note"; }
  EvidenceType answerEvidence() const override { return EvidenceType::Sign; }
  bool hasSign() const override;
  // Master client: the ghost writes. False when the kind lacks the evidence, the note is held, or it has
  // (or is about to show) a sign.
  bool TrySetSign() override;
  bool isOpen() const { return bookOpen && bookOpen->activeSelf(); }
  // The drawing shown, or -1.
  int32_t shownSign() const;
  // The sign it shows (-1: none).
  void DigestState(std::string& line) const override;

  // ---- remote-call handlers ----
  void SyncSetSign(int32_t signID);
  void SetNoteOpen(bool isOpen);

  void Reflect(Reflector& r) override;
  void DeclareRpcs(net::RpcTable& table) override;
  void Awake() override;
  void OnTransformParentChanged() override;

 private:
  Routine ISyncSetSign(int32_t signID);
  bool signPending_ = false;
};

}  // namespace sv::game
