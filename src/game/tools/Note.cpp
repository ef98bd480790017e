/*
 * Shows one drawing at most and swaps between an open and a closed book. The master client's
 * TrySetSign picks the drawing and sends it; SyncSetSign checks it on each member and starts the
 * delayed routine that reveals it. The drawings' own active flags are the record of what is shown,
 * and signPending_ covers the time between decision and drawing.
 */
#include "game/tools/Note.h"

#include "engine/App.h"
#include "game/audio/AudioManager.h"
#include "game/core/GameEvents.h"
#include "game/tools/ToolParts.h"

namespace sv::game {

void Note::Awake() {
  ToolItem::Awake();
  HasPart(*this, !signs.empty(), "signs");
  HasPart(*this, static_cast<bool>(bookClose), "bookClose");
  HasPart(*this, static_cast<bool>(bookOpen), "bookOpen");
  if (audioSource) audioSource->volume = kVolume;
  // A drawing left active in the template would count as a sign already written, and TrySetSign
  // would refuse for good.
  for (auto& s : signs)
    if (s) s->SetActive(false);
  SetNoteOpen(false);
}

bool Note::hasSign() const {
  for (auto& s : signs)
    if (s && s->activeSelf()) return true;
  return false;
}

int32_t Note::shownSign() const {
  for (size_t i = 0; i < signs.size(); ++i)
    if (signs[i] && signs[i]->activeSelf()) return static_cast<int32_t>(i);
  return -1;
}

void Note::DigestState(std::string& line) const {
  line += " sign " + std::to_string(shownSign());
}

bool Note::TrySetSign() {
  if (!networkView || !IsMasterClient(app()) || !ghostHasEvidence()) return false;
  // The ghost checks these before it decides; checked again so that no caller can write twice or into a
  // hand.
  if (signs.empty() || hasSign() || signPending_ || gameObject().parent()) return false;
  // The index is drawn once and sent, so that all members show the same drawing.
  networkView->RPC("SyncSetSign", net::RemoteTarget::All,
                   app().random().RangeInt(0, static_cast<int>(signs.size()) - 1));
  return true;
}

void Note::SyncSetSign(int32_t signID) {
  // The routine indexes `signs` with this value unchecked, so it is tested here: with four
  // drawings, 0 to 3 pass.
  if (signID < 0 || static_cast<size_t>(signID) >= signs.size()) {
    app().log().Warning("Note: sign " + std::to_string(signID) + " is not among this note's " +
                        std::to_string(signs.size()) + "; ignored");
    return;
  }
  if (hasSign() || signPending_) return;
  // Set before the wait, so a second call during the delay is turned away although no drawing is
  // active yet.
  signPending_ = true;
  StartRoutine(ISyncSetSign(signID));
}

Routine Note::ISyncSetSign(int32_t signID) {
  co_await WaitForSeconds(kSignDelay);
  if (audioSource)
    if (AudioManager* audio = AudioManager::instance(app())) audio->PlaySound(Sound::Writing, *audioSource);
  int32_t was = shownSign();
  if (GameObject* sign = signs[static_cast<size_t>(signID)].Get()) sign->SetActive(true);
  // Cleared only after the drawing is active, so hasSign takes over without a gap.
  signPending_ = false;
  if (int32_t now = shownSign(); now != was) app().events().Raise(SignShown{*this, was, now});
}

void Note::SetNoteOpen(bool open) {
  if (bookOpen) bookOpen->SetActive(open);
  if (bookClose) bookClose->SetActive(!open);
}

void Note::OnTransformParentChanged() {
  // No parent means the note lies free. Without a network id there is nobody to address, and the
  // change is applied locally.
  bool open = gameObject().parent() == nullptr;
  if (networkView && networkView->viewId != 0)
    networkView->RPC("SetNoteOpen", net::RemoteTarget::All, open);
  else
    SetNoteOpen(open);
}

void Note::Reflect(Reflector& r) {
  Super::Reflect(r);
  r.Field("signs", signs);
  r.Field("bookClose", bookClose);
  r.Field("bookOpen", bookOpen);
}

void Note::DeclareRpcs(net::RpcTable& table) {
  Super::DeclareRpcs(table);
  table.Add("SyncSetSign", &Note::SyncSetSign, net::Sender::MasterClient);
  // Open to any sender because OnTransformParentChanged sends it from whichever member sees the
  // parent change.
  table.Add("SetNoteOpen", &Note::SetNoteOpen, net::Sender::Any);
}

}  // namespace sv::game
