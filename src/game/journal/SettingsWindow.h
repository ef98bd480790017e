// The settings window: music and effects switches, the look sensitivity and the relay's address.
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

  void Reflect(Reflector& r) override;
  void Show(const std::any& data) override;
  void SaveSensivity(float value);
  void SaveRelayAddress(const std::string& text);
};

// Numbers as the game shows them: the shortest text that reads back as the same float ("5", "5.5").
std::string FormatNumber(float value);

}  // namespace sv::game
