/*
 * Turns a window name into a live object: the template is loaded, instantiated below the canvas,
 * injected, listed, announced and then shown. Closing goes through Window::Close, which destroys
 * the object and has the manager drop its entry. The list holds Refs rather than plain pointers,
 * so a window destroyed by other means leaves an empty entry that windows() sweeps out.
 */
#include "game/scene/WindowsManager.h"

#include <algorithm>

#include "engine/App.h"
#include "engine/Resources.h"
#include "game/core/GameEvents.h"

namespace sv::game {

void Window::Show(const std::any&) {
  if (Button* b = closeButton.Get()) {
    Ref<Window> self(this);
    // The listener looks the window up through a Ref at each click, so a click that comes after
    // its destruction does nothing.
    b->onClick.AddListener([self] {
      if (Window* w = self.Get()) w->Close();
    });
  }
}

void Window::Close() {
  // Outside a frame Destroy frees this window at once: keep what is needed afterwards in locals.
  WindowsManager* manager = windowsManager;
  Window* self = this;
  app().Destroy(gameObject());
  if (manager) manager->Remove(self);
}

void Window::OnDisable() {
  app().events().Raise(WindowClosed{*this});
}

Window* WindowsManager::Open(WindowType windowType, const std::any& data) {
  const char* name = EnumName(windowType);
  return Open(name ? std::string(name) : std::to_string(static_cast<int>(windowType)), data);
}

Window* WindowsManager::Open(std::string_view name, const std::any& data) {
  std::string path = "Windows/" + std::string(name);
  if (!canvas) {
    app().log().Error("WindowsManager cannot open " + path +
                      ": it has no canvas (the scene's start-up must register one)");
    return nullptr;
  }
  auto tmpl = app().resources().Load<Template>(path);
  if (!tmpl) return nullptr;
  GameObject* obj = app().Instantiate(*tmpl, &canvas->gameObject());
  if (!obj) return nullptr;
  Window* window = obj->GetComponent<Window>();
  if (!window) {
    app().log().Error(path + " has no Window component on its root object");
    app().Destroy(*obj);
    return nullptr;
  }
  // Injection and listing come before Show: a Show that calls Close needs windowsManager set and
  // an entry for Remove to find.
  if (injector) injector->Inject(window);
  openedWindows.emplace_back(window);
  // Told in the order the windows join the list, even when a Show opens another window.
  app().events().Raise(WindowOpened{*window, name});
  window->Show(data);
  return window;
}

void WindowOpener::Open() {
  auto* manager = app().FindObjectOfType<WindowsManager>();
  if (!manager) {
    app().log().Error("WindowOpener on " + gameObject().name() + " cannot open \"" + window +
                      "\": the scene has no WindowsManager");
    return;
  }
  manager->Open(window);
}

void WindowsManager::CLoseAll() {
  while (!openedWindows.empty()) {
    if (Window* w = openedWindows.front().Get()) app().Destroy(w->gameObject());
    openedWindows.erase(openedWindows.begin());
  }
}

// Compares addresses only and never dereferences `window`, because Close may pass one that is
// already freed.
void WindowsManager::Remove(Window* window) {
  auto it = std::find_if(openedWindows.begin(), openedWindows.end(),
                         [&](const Ref<Window>& r) { return r.Get() == window; });
  if (it != openedWindows.end()) openedWindows.erase(it);
}

// The result is a view rebuilt by each call, so a caller that keeps the reference sees it change
// at the next call.
const std::vector<Window*>& WindowsManager::windows() {
  std::erase_if(openedWindows, [](const Ref<Window>& r) { return !r; });
  view_.clear();
  for (auto& r : openedWindows) view_.push_back(r.Get());
  return view_;
}

void LoadingScreen::Show(const std::any& data) {
  // No base call: the loading window has no close button.
  if (auto* s = std::any_cast<std::string>(&data))
    text = *s;
  else if (auto* c = std::any_cast<const char*>(&data))
    text = *c;
  else
    text.clear();
  StartRoutine(IDots());
}

Routine LoadingScreen::IDots() {
  while (true) {
    if (Text* t = loadingText.Get()) t->text = text + std::string(static_cast<size_t>(dots_), '.');
    // Counts 0, 1, 2, 3 and back to 0, so a full round of dots takes 4 * 0.4 = 1.6 s.
    dots_ = (dots_ + 1) % 4;
    co_await WaitForSecondsRealtime(0.4);
  }
}

}  // namespace sv::game
