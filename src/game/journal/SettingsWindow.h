// The settings window: music and effects switches and the master, music, effects and voice volumes; the
// look's sensitivity and inversion; fullscreen, the view's resolution scale and the graphics preset; the
// relay's address; how the player talks (push-to-talk or voice activity), captions, and why phrases said
// aloud are off if they are; a key screen over the stored bindings; and, in a mission, "Leave mission"
// behind a question. Every change is stored and takes effect at once.
#pragma once

#include <any>

#include "engine/ui/UI.h"
#include "game/journal/SwapIcon.h"
#include "game/persistence/SaveManager.h"
#include "game/scene/Window.h"
#include "game/scene/WindowsManager.h"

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
  Ref<Button> hintsButton;  // switches the mission's objectives on the HUD on and off
  Ref<Text> hintsText;
  Ref<Text> voiceNote;  // why phrases said aloud are off; empty when they work
  // Volumes, 0 to 1 (the sliders' range), with their value shown as a percentage.
  Ref<Slider> masterVolume, musicVolume, effectsVolume, voiceVolume;
  Ref<Text> masterVolumeText, musicVolumeText, effectsVolumeText, voiceVolumeText;
  Ref<Button> invertButton;  // the mouse's up and down swapped, or not
  Ref<Text> invertText;
  Ref<Button> fullscreenButton;
  Ref<Text> fullscreenText;
  Ref<Slider> scaleSlider;  // the 3D view's resolution scale, 0.5 to 1
  Ref<Text> scaleText;
  Ref<Button> presetButton;  // steps Low, Medium, High
  Ref<Text> presetText;
  // The key screen: one button per binding under keyButtons, named by its action, its label child
  // saying the key; a press waits for the next key (keyPrompt says so).
  Ref<Button> keysButton;
  Ref<GameObject> keysPanel;
  Ref<GameObject> keyButtons;
  Ref<Text> keyPrompt;
  Ref<Button> keysBackButton;
  // Shown only in a mission: leaves it after "Leave the mission?" is answered yes.
  Ref<Button> leaveButton;
  Ref<GameObject> leavePanel;
  Ref<Button> leaveYesButton, leaveNoButton;

  void Reflect(Reflector& r) override;
  void Show(const std::any& data) override;
  void SaveSensivity(float value);
  void SaveRelayAddress(const std::string& text);
  void SwitchTalkMode();
  void SwitchCaptions();
  void SwitchHints();
  // Writes the voice and captions labels from the stored settings.
  void ShowVoiceSettings();
  void SaveVolume(int channel, float value);  // an AudioManager::Channel
  void SwitchInvert();
  void SwitchFullscreen();
  void SaveResolutionScale(float value);
  void NextPreset();
  // Writes the look, picture and key labels from the stored settings.
  void ShowControls();
  void OpenKeys(bool open);
  void WaitForKey(const std::string& action);
  void AskToLeave(bool ask);
  // Leaves the mission for the start screen (and the team, when playing in one).
  void LeaveMission();
  void Update() override;
};

// Numbers as the game shows them: the shortest text that reads back as the same float ("5", "5.5").
std::string FormatNumber(float value);

}  // namespace sv::game
