// Base of every window: menus, dialogs and full-screen panels made from a template on demand and
// destroyed when closed. The WindowsManager injects the window and calls Show.
#pragma once

#include <any>

#include "engine/Object.h"
#include "engine/Ref.h"
#include "engine/ui/UI.h"
#include "game/core/Injector.h"

namespace sv::game {

class WindowsManager;

class Window : public Component, public Injectable {
  SV_COMPONENT(Window, Component)
  SV_INJECTABLE(Window, Injectable)

 public:
  static void InjectFields(InjectAttribute<Window>& a) {
    a.Field(&Window::windowsManager, Access::Protected);
  }
  void Reflect(Reflector& r) override { r.Field("closeButton", closeButton); }

  // Fills the window from `data` (empty when the opener passes none). The base wires the close button to
  // Close (the most derived one).
  virtual void Show(const std::any& data);
  // Destroys the window's object (at the end of the frame) and forgets it in the manager.
  virtual void Close();

  WindowsManager* manager() const { return windowsManager; }
  // Tells the device's bus that the window went off the screen (WindowClosed).
  void OnDisable() override;

 protected:
  WindowsManager* windowsManager = nullptr;
  Ref<Button> closeButton;
};

// A message window whose text lives in its template; it only has a close button.
class PromptWindow : public Window {
  SV_COMPONENT(PromptWindow, Window)
 public:
  Button* _closeButton() const { return closeButton.Get(); }
};

}  // namespace sv::game
