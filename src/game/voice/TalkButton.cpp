#include "game/voice/TalkButton.h"

#include "engine/App.h"
#include "game/voice/VoiceInput.h"

namespace sv::game {

void TalkButton::OnPointerDown(const PointerEventData&) {
  held_ = true;
  app().Service<VoiceInput>().SetTalkHeld(true);
}

void TalkButton::OnPointerUp(const PointerEventData&) {
  held_ = false;
  app().Service<VoiceInput>().SetTalkHeld(false);
}

void TalkButton::OnDisable() {
  // A HUD hidden mid-word (a death, a window) lets go rather than leaving the voice on.
  if (held_) app().Service<VoiceInput>().SetTalkHeld(false);
  held_ = false;
}

}  // namespace sv::game
