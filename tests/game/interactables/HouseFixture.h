// Shared set-up for the house's tests: one device whose content folder holds every game sound as a short
// silent clip (so the headless audio backend records each play) and a minimal gallery window, plus
// helpers that build doors, switches and rooms the way the scene data does.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/App.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioSystem.h"
#include "game/Registration.h"
#include "game/audio/AudioManager.h"
#include "game/interactables/Door.h"
#include "support/TempContent.h"

namespace sv::game::test {

inline std::string SilentWav(int frames = 800) {
  auto u32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
  auto u16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
  uint32_t data = static_cast<uint32_t>(frames) * 2;
  return "RIFF" + u32(36 + data) + "WAVE" + "fmt " + u32(16) + u16(1) + u16(1) + u32(8000) + u32(16000) +
         u16(2) + u16(16) + "data" + u32(data) + std::string(data, '\0');
}

inline const std::vector<std::string>& GameSoundNames() {
  static const std::vector<std::string> kNames = {
      "CameraSound",    "CloseDoor",   "Drinking",         "EMF_long",    "EMF_short",
      "GhostCloseDoor", "LightSwitch", "OpenDoor",         "RadioSound",  "ToolSwitch",
      "WardrobeDoor",   "Writing",     "Ghost_scream",     "Heartbeat",   "Player_panick",
      "WheelTick",      "GhostDeath",  "Truck_door_panel", "Truck_Doors", "Truck_Engine"};
  return kNames;
}

inline void WriteHouseContent(const sv::test::TempContent& content) {
  for (auto& n : GameSoundNames()) content.Write("GameSounds/" + n + ".wav", SilentWav());
  std::ifstream mixer(std::string(SV_CONTENT_DIR) + "/AudioMixer/_Mixer.asset.json");
  std::stringstream text;
  text << mixer.rdbuf();
  content.Write("AudioMixer/_Mixer.asset.json", text.str());
  content.Write(
      "Windows/Gallery.prefab.json",
      R"({"name": "Gallery", "components": [{"type": "RectTransform"}, {"type": "PromptWindow"}]})");
}

class HouseTest : public ::testing::Test {
 protected:
  HouseTest() : app(MakeConfig(content)) {
    RegisterGame(app);
    // Kept across scene changes, as the game's own manager is.
    app.CreateObject("AudioManager").AddComponent<AudioManager>();
  }
  void TearDown() override {
    if (HasFailure())
      for (auto& e : app.log().Entries()) std::printf("log: %s\n", e.text.c_str());
  }

  // Plays of "GameSounds/<name>" so far.
  std::vector<PlayRecord> Plays(const std::string& sound) {
    return app.Service<AudioSystem>().headless()->PlaysOf("GameSounds/" + sound);
  }
  // A door as the house holds one: a frame turned to the wall, and the hinge with the Door and its
  // audio source inside it.
  Door& MakeDoor(const std::string& name, int32_t id, Vector3 position = {}, float wallYaw = 0) {
    GameObject& frame = app.CreateObject(name + "Frame");
    frame.transform().SetPosition(position);
    frame.transform().SetRotation(Quaternion::Euler(0, wallYaw, 0));
    GameObject& hinge = app.CreateObject(name, &frame);
    hinge.AddComponent<AudioSource>();
    Door& d = hinge.AddComponent<Door>();
    SetId(d, id);
    return d;
  }
  // Ids are designer data; tests set them the way content does.
  template <class T>
  static void SetId(T& io, int32_t id) {
    Json j = {{"_id", id}};
    LoadContext ctx;
    ReadReflected(j, io, ctx, {});
    ASSERT_TRUE(ctx.ok());
  }
  static float YawOf(const Door& d) {
    Vector3 f = d.transform().localRotation() * Vector3::Forward();
    return std::atan2(f.x, f.z) * Mathf::kRad2Deg;
  }

  static AppConfig MakeConfig(const sv::test::TempContent& c) {
    WriteHouseContent(c);
    AppConfig cfg;
    cfg.contentRoot = c.dir();
    return cfg;
  }

  sv::test::TempContent content;
  App app;
  App::Scope scope{app};
};

}  // namespace sv::game::test
