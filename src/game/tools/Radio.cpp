/*
 * Toggles a hissing radio and plays the ghost's replies through the same audio source. On the
 * master client TryReply draws a clip index and a cool-down and sends both to every member.
 * SyncGhostReply then tests them against this member's own switch, readiness and clip list before
 * it starts IReply. canGetReply is the gate between the two: IReply closes it for the clip and the
 * cool-down, and calls arriving meanwhile are dropped.
 */
#include "game/tools/Radio.h"

#include <algorithm>

#include "engine/App.h"
#include "game/audio/AudioManager.h"
#include "game/core/GameEvents.h"
#include "game/tools/ToolParts.h"

namespace sv::game {

void Radio::Awake() {
  ToolItem::Awake();
  HasPart(*this, static_cast<bool>(panel), "panel");
  HasPart(*this, audioSource && audioSource->clip, "hiss clip on its audio source");
  if (panel) panel->SetActive(isUsed);
}

void Radio::Use() {
  isUsed = !isUsed;
  if (panel) panel->SetActive(isUsed);
  if (!audioSource) return;
  if (!isUsed) {
    // Silences the hiss and a reply playing over it; a running cool-down goes on.
    audioSource->Stop();
  } else if (AudioManager* audio = AudioManager::instance(app()); audio && audio->isMusicOn()) {
    audioSource->Play();
  }
}

bool Radio::TryReply() {
  if (!ghostHasEvidence() || !isUsed || !networkView || !IsMasterClient(app())) return false;
  AudioManager* audio = AudioManager::instance(app());
  int32_t clips = audio ? static_cast<int32_t>(audio->GetClipsList(kRepliesFolder).size()) : 0;
  // Leaving here also keeps the draw below from getting the empty range 0 to -1.
  if (clips == 0) {
    app().log().Error("Radio: no reply clips under \"" + std::string(kRepliesFolder) +
                      "\"; the ghost cannot reply");
    return false;
  }
  Random& random = app().random();
  // Both ends can be drawn, hence the minus one: five clips give 0 to 4.
  int32_t replyID = random.RangeInt(0, clips - 1);
  int32_t coolDown = random.RangeInt(kMinCoolDown, kMaxCoolDown);
  networkView->RPC("SyncGhostReply", net::RemoteTarget::All, replyID, coolDown);
  // True means the call was sent, not that a reply was heard: canGetReply is left to each
  // receiver.
  return true;
}

void Radio::SyncGhostReply(int32_t replyID, int32_t coolDown) {
  if (!isUsed || !canGetReply) return;
  AudioManager* audio = AudioManager::instance(app());
  size_t clips = audio ? audio->GetClipsList(kRepliesFolder).size() : 0;
  // IReply indexes the list without a test of its own, so an index this member lacks must stop
  // here.
  if (replyID < 0 || static_cast<size_t>(replyID) >= clips) {
    app().log().Warning("Radio: reply " + std::to_string(replyID) + " is not among this member's " +
                        std::to_string(clips) + " reply clips; ignored");
    return;
  }
  // A received cool-down of 60 becomes 6, and 0 becomes 3.
  StartRoutine(IReply(replyID, std::clamp(coolDown, kMinCoolDown, kMaxCoolDown)));
}

Routine Radio::IReply(int32_t replyID, int32_t coolDown) {
  canGetReply = false;
  lastReplyID_ = replyID;
  ++repliesPlayed_;
  app().events().Raise(RadioReplied{*this, replyID, repliesPlayed_});
  double length = 0;
  if (AudioManager* audio = AudioManager::instance(app())) {
    auto clips = audio->GetClipsList(kRepliesFolder);
    std::shared_ptr<const AudioClip> clip = clips[static_cast<size_t>(replyID)];
    length = clip ? clip->length() : 0;
    if (audioSource) audio->PlaySound(clip, *audioSource);
  }
  // A clip of 2.5 seconds with a cool-down of 4 keeps the gate closed for 6.5; a null clip counts
  // as length 0.
  co_await WaitForSeconds(length + coolDown);
  canGetReply = true;
}

void Radio::Reflect(Reflector& r) {
  Super::Reflect(r);
  r.Field("panel", panel);
}

void Radio::DeclareRpcs(net::RpcTable& table) {
  Super::DeclareRpcs(table);
  table.Add("SyncGhostReply", &Radio::SyncGhostReply, net::Sender::MasterClient);
}

}  // namespace sv::game
