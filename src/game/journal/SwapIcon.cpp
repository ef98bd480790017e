/*
 * Keeps an icon button's picture in step with a setting: Start reads the setting and hooks up the
 * button, and each tap flips the state, redraws and then tells the listeners.
 */
#include "game/journal/SwapIcon.h"

#include "game/audio/AudioManager.h"

namespace sv::game {

void SwapIcon::Reflect(Reflector& r) {
  r.Field("defaultSprite", defaultSprite);
  r.Field("toggledSprite", toggledSprite);
  r.Field("button", button);
  r.Field("outputTarget", outputTarget);
}

void SwapIcon::Start() {
  if (AudioManager* audio = AudioManager::instance(app()))
    SetToggle(outputTarget == "SFX" ? audio->isSFXOn() : audio->isMusicOn());
  Ref<SwapIcon> self(this);
  if (Button* b = button.Get())
    b->onClick.AddListener([self] {
      if (SwapIcon* s = self.Get()) s->Toggle();
    });
}

void SwapIcon::Toggle() {
  isToggled = !isToggled;
  ShowPicture();
  // Raised last, so listeners find the new state already set and drawn.
  onToggled.Invoke(isToggled);
}

void SwapIcon::SetToggle(bool toggle) {
  isToggled = toggle;
  ShowPicture();
}

void SwapIcon::ShowPicture() {
  Image* image = nullptr;
  if (Button* b = button.Get()) image = b->GetComponent<Image>();
  // Without a button that has an image, the component's own object supplies it.
  if (!image) image = GetComponent<Image>();
  if (image) image->sprite = isToggled ? defaultSprite : toggledSprite;
}

}  // namespace sv::game
