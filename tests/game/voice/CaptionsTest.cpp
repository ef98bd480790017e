// The captions option on the HUD, in the shipped house: off by default, and when on, a door's sound shows
// as a line with its direction on the HUD of the member who turned it on, and on no other.
#include "game/voice/Captions.h"

#include <gtest/gtest.h>

#include "../tools/ToolMission.h"
#include "engine/KeyValueStore.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSystem.h"
#include "engine/ui/UI.h"
#include "game/interactables/Door.h"

namespace sv::game::test {
namespace {

Text* Label(App& app) {
  for (Text* t : app.FindObjectsOfType<Text>(true))
    if (t->gameObject().name() == "Captions") return t;
  return nullptr;
}

TEST(Captions, OffByDefaultAndOnTheHudOfWhoeverTurnsThemOn) {
  ToolMission t(KindWith({}), 2);
  EXPECT_FALSE(t.app(0).Service<Captions>().enabled());
  t.app(1).Service<Captions>().SetEnabled(true);
  EXPECT_EQ(t.app(1).store().GetInt(Captions::kEnabledKey, 0), 1) << "kept in the key-value store";

  // Member 1 opens an inside door, wherever it stands.
  Door* door = nullptr;
  for (Door* d : t.app(1).FindObjectsOfType<Door>())
    if (!d->isMain && !d->isWardrobe) door = d;
  ASSERT_NE(door, nullptr);
  door->Action(false);
  t.m.RunFor(0.3);
  const auto& lines = t.app(1).Service<Captions>().lines();
  ASSERT_FALSE(lines.empty()) << "no caption for the door";
  EXPECT_EQ(lines.back().text, "A door opens");
  EXPECT_FALSE(lines.back().arrow.empty());
  Text* label = Label(t.app(1));
  ASSERT_NE(label, nullptr) << "no captions on the HUD";
  EXPECT_TRUE(label->gameObject().activeInHierarchy());
  EXPECT_NE(label->text.find("A door opens"), std::string::npos) << label->text;
  Text* other = Label(t.app(0));
  EXPECT_TRUE(!other || !other->gameObject().activeInHierarchy()) << "member 0 did not turn captions on";

  // The line goes after a few seconds; turning the option off hides the panel.
  t.m.RunFor(Captions::kShowSeconds + 0.5);
  EXPECT_EQ(label->text.find("A door opens"), std::string::npos);
  t.app(1).Service<Captions>().SetEnabled(false);
  t.m.RunFor(0.1);
  EXPECT_FALSE(label->gameObject().activeInHierarchy());
}

// A sound that repeats keeps one line on the HUD while it goes on; the event log still hears each play.
TEST(Captions, ARepeatedSoundKeepsOneLine) {
  App app;
  Captions& captions = app.Service<Captions>();
  int heard = 0;
  captions.onCaption.AddListener([&](const Caption&) { ++heard; });
  auto play = [&](const char* clip) {
    VoiceDesc d;
    d.clip = app.resources().Load<AudioClip>(clip);
    ASSERT_TRUE(d.clip) << clip;
    app.Service<AudioSystem>().onPlay.Invoke(d);
  };
  for (int i = 0; i < 5; ++i) play("GameSounds/EMF_short");
  ASSERT_EQ(captions.lines().size(), 1u);
  EXPECT_EQ(captions.lines().back().text, "EMF reader: a beep");
  play("GameSounds/OpenDoor");
  play("GameSounds/EMF_short");
  ASSERT_EQ(captions.lines().size(), 3u) << "a beep after another sound is a new line";
  EXPECT_EQ(captions.lines().front().text, "EMF reader: a beep");
  EXPECT_EQ(captions.lines()[1].text, "A door opens");
  EXPECT_EQ(heard, 7);
}

// Every clip the ghost and the radio can play from the shipped folders has its line, so a hunt's drawn
// sound is never silent on the captions.
TEST(Captions, EveryShippedHuntPreHuntAndReplyClipHasALine) {
  App app;
  Captions& captions = app.Service<Captions>();
  const std::vector<std::pair<std::string, std::string>> folders = {{"GameSounds/GhostHunt", "hunting"},
                                                                    {"GameSounds/GhostPreHunt", "hunt"},
                                                                    {"GameSounds/GhostReplies", "Radio"}};
  for (auto& [folder, fragment] : folders) {
    auto clips = app.resources().LoadAll<AudioClip>(folder);
    ASSERT_FALSE(clips.empty()) << folder;
    for (auto& clip : clips) {
      VoiceDesc play;
      play.clip = clip;
      EXPECT_NE(captions.TextFor(play).find(fragment), std::string::npos) << clip->path();
    }
  }
  VoiceDesc steps;
  steps.clip = app.resources().Load<AudioClip>("GameSounds/GhostHunt/Hunt_02_steps");
  ASSERT_TRUE(steps.clip);
  EXPECT_EQ(captions.TextFor(steps), "Footsteps of the hunting ghost");
}

}  // namespace
}  // namespace sv::game::test
