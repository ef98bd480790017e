// Opens windows by kind under the scene's canvas, injects them and keeps the list of open ones.
#pragma once

#include <any>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Object.h"
#include "engine/ui/UI.h"
#include "game/core/Injector.h"
#include "game/core/WindowType.h"
#include "game/scene/Window.h"

namespace sv::game {

class WindowsManager : public Component, public Injectable {
  SV_COMPONENT(WindowsManager, Component)
  SV_INJECTABLE(WindowsManager, Injectable)

 public:
  static void InjectFields(InjectAttribute<WindowsManager>& a) {
    a.Field(&WindowsManager::injector, Access::Public);
    a.Field(&WindowsManager::canvas, Access::Public);
  }

  Injector* injector = nullptr;  // the scene's container; injected by the scene's start-up
  Canvas* canvas = nullptr;      // parent of every window; in a location, the local player's HUD canvas

  // Creates a window of the kind from "Windows/" + its name under `canvas`, injects it, records it and
  // shows it with `data`. Null (and an error in the log) when the template is missing or broken, or when
  // there is no canvas to hold it: the caller's operation stops there.
  Window* Open(WindowType windowType, const std::any& data = {});
  // The same by the template's name under "Windows/": a window that only content opens (a button's
  // WindowOpener) needs no kind of its own in code.
  Window* Open(std::string_view name, const std::any& data = {});
  // Destroys every open window at once without calling their Close.
  void CLoseAll();
  // Forgets a window (called by Window::Close); nothing happens when it is not listed.
  void Remove(Window* window);
  // The open windows in the order they were opened. Windows destroyed by a scene change drop out.
  const std::vector<Window*>& windows();

 private:
  std::vector<Ref<Window>> openedWindows;
  std::vector<Window*> view_;
};

// Opens the window its `window` names (a template under "Windows/") through the scene's WindowsManager
// when content calls Open, say a button's onClick: with it a new window is its template and, when it
// needs behaviour of its own, its Window class, and no line of code that opens it.
class WindowOpener : public Component {
  SV_COMPONENT(WindowOpener, Component)
 public:
  std::string window;
  void Reflect(Reflector& r) override {
    Super::Reflect(r);
    r.Field("window", window);
    r.Method("Open", &WindowOpener::Open);
  }
  // Logs, and opens nothing, when the scene has no WindowsManager.
  void Open();
};

// The loading panel: the text passed to Show followed by zero to three dots, 0.4 s of real time each.
class LoadingScreen : public Window {
  SV_COMPONENT(LoadingScreen, Window)
 public:
  Ref<Text> loadingText;
  std::string text;
  void Reflect(Reflector& r) override {
    Super::Reflect(r);
    r.Field("loadingText", loadingText);
  }
  void Show(const std::any& data) override;

 private:
  Routine IDots();
  int dots_ = 0;
};

}  // namespace sv::game
