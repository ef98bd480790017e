/*
 * Loads the current settings into the window's controls when it opens and passes each change on as
 * it is made, so there is no apply step. Show sets a control before subscribing to it, and the
 * setters it uses raise no event, so opening the window writes nothing back. The callbacks keep a
 * Ref to the window, or for the sound switches a pointer to the App, and look up their target when
 * the event comes.
 */
#include "game/journal/SettingsWindow.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "engine/App.h"
#include "game/audio/AudioManager.h"
#include "game/lobby/RelayAddress.h"
#include "game/player/PlayerController.h"
#include "game/voice/Captions.h"
#include "game/voice/VoiceInput.h"

namespace sv::game {

std::string FormatNumber(float value) {
  char buf[32];
  // to_chars writes no terminating zero, so the string is made from the range it filled; 32
  // characters are ample for the shortest form of a float.
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  return ec == std::errc() ? std::string(buf, end) : std::string("0");
}

void SettingsWindow::Reflect(Reflector& r) {
  Super::Reflect(r);
  r.Field("music", music);
  r.Field("sfx", sfx);
  r.Field("sensitivitySlider", sensitivitySlider);
  r.Field("sensitivityText", sensitivityText);
  r.Field("relayField", relayField);
  r.Field("relayMessage", relayMessage);
  r.Field("talkModeButton", talkModeButton);
  r.Field("talkModeText", talkModeText);
  r.Field("captionsButton", captionsButton);
  r.Field("captionsText", captionsText);
  r.Field("voiceNote", voiceNote);
}

// Reads both services afresh instead of keeping a copy, so after a switch the labels match what
// the services hold. A label that is not set is skipped.
void SettingsWindow::ShowVoiceSettings() {
  const VoiceInput& voice = app().Service<VoiceInput>();
  if (Text* t = talkModeText.Get())
    t->text = voice.talkMode() == TalkMode::VoiceActivity ? "Talk: voice activity" : "Talk: hold V";
  if (Text* t = captionsText.Get())
    t->text = app().Service<Captions>().enabled() ? "Captions: on" : "Captions: off";
  if (Text* t = voiceNote.Get()) t->text = voice.note();
}

void SettingsWindow::SwitchTalkMode() {
  VoiceInput& voice = app().Service<VoiceInput>();
  voice.SetTalkMode(voice.talkMode() == TalkMode::PushToTalk ? TalkMode::VoiceActivity
                                                             : TalkMode::PushToTalk);
  ShowVoiceSettings();
}

void SettingsWindow::SwitchCaptions() {
  Captions& captions = app().Service<Captions>();
  captions.SetEnabled(!captions.enabled());
  ShowVoiceSettings();
}

void SettingsWindow::Show(const std::any& data) {
  Window::Show(data);
  AudioManager* audio = AudioManager::instance(app());
  if (audio) {
    if (SwapIcon* m = music.Get()) m->SetToggle(audio->isMusicOn());
    if (SwapIcon* s = sfx.Get()) s->SetToggle(audio->isSFXOn());
  } else {
    app().log().Error("SettingsWindow: there is no audio manager; the sound switches do nothing");
  }
  // The sound callbacks ask for the audio manager at each tap, so one that is missing at that
  // moment is passed over.
  App* device = &app();
  if (SwapIcon* m = music.Get())
    m->onToggled.AddListener([device](bool on) {
      if (AudioManager* a = AudioManager::instance(*device)) a->SetMusicOn(on);
    });
  if (SwapIcon* s = sfx.Get())
    s->onToggled.AddListener([device](bool on) {
      if (AudioManager* a = AudioManager::instance(*device)) a->SetSFXOn(on);
    });
  ShowVoiceSettings();
  {
    Ref<SettingsWindow> self(this);
    if (Button* b = talkModeButton.Get())
      b->onClick.AddListener([self] {
        if (SettingsWindow* w = self.Get()) w->SwitchTalkMode();
      });
    if (Button* b = captionsButton.Get())
      b->onClick.AddListener([self] {
        if (SettingsWindow* w = self.Get()) w->SwitchCaptions();
      });
  }
  if (InputField* relay = relayField.Get()) {
    relay->SetTextWithoutNotify(RelayAddress::Current(app()));
    Ref<SettingsWindow> self(this);
    relay->onEndEdit.AddListener([self](const std::string& text) {
      if (SettingsWindow* w = self.Get()) w->SaveRelayAddress(text);
    });
  }
  // This check comes after the sound, voice and relay controls, so those work without a save
  // manager; just the sensitivity is left unfilled and unconnected.
  if (!saveManager) {
    app().log().Error("SettingsWindow was opened without its save manager injected");
    return;
  }
  int stored = saveManager->GetSensitivity();
  if (Text* t = sensitivityText.Get()) t->text = std::to_string(stored);
  Ref<SettingsWindow> self(this);
  if (Slider* slider = sensitivitySlider.Get()) {
    slider->SetValueWithoutNotify(static_cast<float>(stored));
    slider->onValueChanged.AddListener([self](float v) {
      if (SettingsWindow* w = self.Get()) w->SaveSensivity(v);
    });
  }
}

// A refused address leaves the override in place and shows the hint; a kept one clears any earlier
// hint.
void SettingsWindow::SaveRelayAddress(const std::string& text) {
  bool kept = RelayAddress::Store(app(), text);
  if (kept) app().Service<RelayAddressOverride>().address.clear();  // the player's choice wins from now on
  if (Text* t = relayMessage.Get())
    t->text = kept ? "" : "An address is HOST or HOST:PORT, like 127.0.0.1:47500";
}

void SettingsWindow::SaveSensivity(float value) {
  if (Text* t = sensitivityText.Get()) t->text = FormatNumber(value);
  if (!saveManager || !std::isfinite(value)) return;
  // Casting a float outside the range of int is undefined, so non-finite values are turned away
  // above and the rest limited to a billion either way. The cast drops the fraction: 7.9 is saved
  // as 7.
  int whole = static_cast<int>(std::clamp(value, -1e9f, 1e9f));
  saveManager->SaveSensitivity(whole);
  // During a mission the local player's look follows at once (only the local copy has the control).
  if (PlayerController* look = app().FindObjectOfType<PlayerController>()) look->SetSensitivity(whole);
}

}  // namespace sv::game
