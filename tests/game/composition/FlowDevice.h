// One device running the game's own scene chain from the start-up hook, for the scene-flow and menu tests.
//
// The content is a throw-away copy of the shipped folder, so a test can add what the chain reaches but
// this build does not ship yet, such as the location scene or a lobby window.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "engine/App.h"
#include "engine/KeyValueStore.h"
#include "engine/Registry.h"
#include "engine/ui/Tap.h"
#include "engine/ui/UI.h"
#include "game/Registration.h"
#include "game/composition/GameIniter.h"
#include "game/persistence/SaveManager.h"
#include "game/scene/SceneLoader.h"
#include "net/NetworkClient.h"
#include "net/core/Hub.h"
#include "support/TempContent.h"

namespace sv::game::test {

class FlowContent {
 public:
  FlowContent() {
    // A copy, not links: resource paths are checked against the real location of each file.
    std::filesystem::copy(SV_CONTENT_DIR, tmp_.dir(), std::filesystem::copy_options::recursive);
  }
  const std::filesystem::path& dir() const { return tmp_.dir(); }
  void Write(const std::string& relative, const std::string& text) const { tmp_.Write(relative, text); }
  void Remove(const std::string& relative) const { std::filesystem::remove(tmp_.dir() / relative); }

 private:
  sv::test::TempContent tmp_;
};

struct FlowDevice {
  explicit FlowDevice(const FlowContent& content, std::string name = "device") {
    AppConfig cfg;
    cfg.name = std::move(name);
    cfg.contentRoot = content.dir();
    app = std::make_unique<App>(cfg);
    RegisterGame(*app);
  }
  net::NetworkClient& net() { return app->Service<net::NetworkClient>(); }
  SaveManager save() { return SaveManager(*app); }
  void StorePlayer(PlayerData d = {"Mira", 1, Difficulty::Normal, "Male", true}) {
    save().SetPlayerData(d, true);
  }
  void Run(double seconds) { app->RunFor(seconds); }
  // Presses a button inside a frame, as a tap would, so that scene loads wait for the frame's end.
  void Press(Button* button) {
    ASSERT_NE(button, nullptr);
    bool pressed = false;
    TapNextFrame(*app, button, "the button", [&](bool p) { pressed = p; });
    app->Step();
    EXPECT_TRUE(pressed) << "the button was not interactable";
  }
  Button* FindButton(std::string_view objectName) {
    GameObject* o = app->FindObject(objectName, true);
    return o ? o->GetComponent<Button>() : nullptr;
  }
  std::string scene() const { return app->scene().name(); }
  std::unique_ptr<App> app;
};

}  // namespace sv::game::test
