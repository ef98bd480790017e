// The settings window: music and effects switches, the look sensitivity, the relay's address, how the
// player talks (push-to-talk or voice activity), captions, and why phrases said aloud are off if they are.
#pragma once

#include <any>

#include "engine/ui/UI.h"
#include "game/composition/Window.h"
#include "game/composition/WindowsManager.h"
#include "game/journal/SwapIcon.h"
#include "game/persistence/SaveManager.h"

namespace sv::game {

class SettingsWindow : public Window {
  SV_COMPONENT(SettingsWindow, Window)
  SV_INJECTABLE(SettingsWindow, Window)

 public:
  static void InjectFields(InjectAttribute<SettingsWindow>& a) {
    a.Field(&SettingsWindow::saveManager, Access::Public);
  }

  SaveManager* saveManager = nullptr;
  Ref<SwapIcon> music, sfx;
  Ref<Slider> sensitivitySlider;  // its range is set in the template
  Ref<Text> sensitivityText;
  Ref<InputField> relayField;  // HOST or HOST:PORT, stored when editing ends
  Ref<Text> relayMessage;      // says why a typed address was not kept
  Ref<Button> talkModeButton;  // switches push-to-talk and voice activity
  Ref<Text> talkModeText;
  Ref<Button> captionsButton;  // switches captions on and off
  Ref<Text> captionsText;
  Ref<Text> voiceNote;  // why phrases said aloud are off; empty when they work

  void Reflect(Reflector& r) override;
  void Show(const std::any& data) override;
  void SaveSensivity(float value);
  void SaveRelayAddress(const std::string& text);
  void SwitchTalkMode();
  void SwitchCaptions();
  // Writes the voice and captions labels from the stored settings.
  void ShowVoiceSettings();
};

// Numbers as the game shows them: the shortest text that reads back as the same float ("5", "5.5").
std::string FormatNumber(float value);

}  // namespace sv::game
