/*
 * Checks the audio manager's music and effects switches, its playing of sounds and listing of
 * clips, and the shipped clip files themselves. A Device starts an App on the real content, writes
 * any settings to the store and only then instantiates the manager's prefab, so the manager comes
 * up with them applied. The tests then call the manager and read the outcome from the mixer's
 * decibels, the stored integers and the plays recorded by the headless back end.
 */
#include <gtest/gtest.h>

#include "engine/App.h"
#include "engine/KeyValueStore.h"
#include "engine/audio/AudioSystem.h"
#include "game/Registration.h"
#include "game/audio/AudioManager.h"
#include "game/core/Phrase.h"

namespace sv::game {
namespace {

// A device with the shipped content and, optionally, settings already in its store.
struct Device {
  explicit Device(std::initializer_list<std::pair<const char*, int>> stored = {}) {
    AppConfig cfg;
    cfg.contentRoot = SV_CONTENT_DIR;
    app = std::make_unique<App>(cfg);
    RegisterGame(*app);
    for (auto& [k, v] : stored) app->store().SetInt(k, v);
    GameObject* o = app->Instantiate("Prefabs/AudioManager");
    manager = o ? o->GetComponent<AudioManager>() : nullptr;
    // ASSERT macros cannot be used in a constructor, so a prefab that fails to load is only
    // recorded here and construction goes on with a null manager.
    EXPECT_NE(manager, nullptr);
    speaker = &app->CreateObject("Speaker").AddComponent<AudioSource>();
  }
  float Decibels(const char* parameter) const {
    // No test expects 123, so a failed read also fails the comparison, where a start value of 0
    // would pass for switched on.
    float db = 123;
    EXPECT_TRUE(manager->audioMixer && manager->audioMixer->GetFloat(parameter, db));
    return db;
  }
  HeadlessAudioBackend& rec() { return *app->Service<AudioSystem>().headless(); }
  std::unique_ptr<App> app;
  AudioManager* manager = nullptr;
  AudioSource* speaker = nullptr;
};

TEST(AudioManager, FreshInstallHasMusicAndEffectsOnAtZeroDecibels) {
  Device d;
  ASSERT_NE(d.manager, nullptr);
  EXPECT_EQ(AudioManager::instance(*d.app), d.manager);
  EXPECT_TRUE(d.manager->isMusicOn());
  EXPECT_TRUE(d.manager->isSFXOn());
  EXPECT_EQ(d.Decibels("Music"), 0);
  EXPECT_EQ(d.Decibels("SFX"), 0);
  // Starting applies the settings again, which stores them.
  EXPECT_EQ(d.app->store().GetInt("MusicIsOn", -1), 1);
  // The default of -1 is neither switch value, so a key that was never written cannot pass for on
  // or off.
  EXPECT_EQ(d.app->store().GetInt("SFXIsOn", -1), 1);
  // The manager outlives scene changes.
  EXPECT_EQ(d.manager->gameObject().scene(), &d.app->persistentScene());
}

TEST(AudioManager, StoredEffectsOffSilencesPlaySoundAndTheMixer) {
  Device d({{"SFXIsOn", 0}});
  EXPECT_EQ(d.Decibels("SFX"), -80);
  EXPECT_EQ(d.Decibels("Music"), 0);
  d.manager->PlaySound(Sound::EMF_short, *d.speaker);
  d.manager->PlaySound(d.app->resources().Load<AudioClip>("GameSounds/Writing"), *d.speaker);
  EXPECT_TRUE(d.rec().plays().empty());
  // Switching effects on from the settings takes effect at the next play.
  d.manager->SetSFXOn(true);
  EXPECT_EQ(d.Decibels("SFX"), 0);
  EXPECT_EQ(d.app->store().GetInt("SFXIsOn", -1), 1);
  d.manager->PlaySound(Sound::EMF_short, *d.speaker);
  // One play, not three: the two calls made while effects were off are dropped, not held back
  // until the switch comes on.
  ASSERT_EQ(d.rec().plays().size(), 1u);
  EXPECT_EQ(d.rec().plays()[0].clip, "GameSounds/EMF_short");
  EXPECT_EQ(d.rec().plays()[0].source, "Speaker");
  EXPECT_TRUE(d.rec().plays()[0].oneShot);
}

TEST(AudioManager, MusicSwitchWritesTheMixerAndTheStore) {
  Device d;
  d.manager->SetMusicOn(false);
  EXPECT_EQ(d.Decibels("Music"), -80);
  EXPECT_EQ(d.app->store().GetInt("MusicIsOn", -1), 0);
  EXPECT_FALSE(d.manager->isMusicOn());
  EXPECT_TRUE(d.manager->isSFXOn());  // the other switch is untouched
  d.manager->SetMusicOn(true);
  EXPECT_EQ(d.Decibels("Music"), 0);
  EXPECT_EQ(d.app->store().GetInt("MusicIsOn", -1), 1);
}

TEST(AudioManager, PlaySoundOverlapsAndAMissingClipPlaysNothingQuietly) {
  Device d;
  d.manager->PlaySound(Sound::Heartbeat, *d.speaker);
  d.manager->PlaySound(Sound::Player_panick, *d.speaker);
  EXPECT_EQ(d.rec().plays().size(), 2u);
  EXPECT_EQ(d.app->Service<AudioSystem>().voiceCount(), 2u);  // both sound at once on one source
  // Taken after the two good plays, so that only entries from the two bad calls below could change
  // the count.
  size_t logged = d.app->log().Entries().size();
  d.manager->PlaySound(static_cast<Sound>(40), *d.speaker);
  d.manager->PlaySound(nullptr, *d.speaker);
  EXPECT_EQ(d.rec().plays().size(), 2u);
  EXPECT_EQ(d.app->log().Entries().size(), logged);
}

TEST(AudioManager, EachDeviceHasItsOwnInstanceAndSettings) {
  Device a;
  Device b({{"MusicIsOn", 0}});
  EXPECT_NE(AudioManager::instance(*a.app), AudioManager::instance(*b.app));
  EXPECT_TRUE(a.manager->isMusicOn());
  EXPECT_FALSE(b.manager->isMusicOn());
  {
    // The scope makes b's app the current one, which is where instance() without an argument
    // looks.
    App::Scope scope(*b.app);
    EXPECT_EQ(AudioManager::instance(), b.manager);
  }
  a.app->Destroy(a.manager->gameObject());
  EXPECT_EQ(AudioManager::instance(*a.app), nullptr);
}

TEST(AudioManager, ClipFoldersAreSortedByNameAndAgreeBetweenDevices) {
  Device a, b;
  for (const char* folder : {"GhostReplies", "GhostHunt", "GhostPreHunt"}) {
    SCOPED_TRACE(folder);
    auto clips = a.manager->GetClipsList(folder);
    // With an empty list the order check below would pass without comparing anything.
    ASSERT_GE(clips.size(), 3u);
    for (size_t i = 1; i < clips.size(); ++i) EXPECT_LT(clips[i - 1]->name(), clips[i]->name());
    auto other = b.manager->GetClipsList(folder);
    ASSERT_EQ(other.size(), clips.size());
    for (size_t i = 0; i < clips.size(); ++i) EXPECT_EQ(other[i]->name(), clips[i]->name());
  }
  EXPECT_TRUE(a.manager->GetClipsList("NoSuchFolder").empty());
  EXPECT_TRUE(a.manager->GetClipsList("../Scenes").empty());
}

// The shipped clips: one per Sound and per voice and phrase, each small enough for the repository.
TEST(AudioContent, EveryEffectAndPhraseHasAShortMonoClip) {
  Device d;
  // An ASSERT in a lambda leaves only the lambda, so one missing clip does not stop the checks of
  // the rest.
  auto check = [&](const std::string& path) {
    SCOPED_TRACE(path);
    std::string error;
    auto clip = d.app->resources().Load<AudioClip>(path, &error);
    ASSERT_TRUE(clip) << error;
    EXPECT_EQ(clip->channels(), 1);
    // At both limits, a clip holds 22050 * 2.5 = 55125 samples.
    EXPECT_LE(clip->frequency(), 22050);
    EXPECT_GT(clip->length(), 0.01);
    EXPECT_LE(clip->length(), 2.5);
  };
  for (int s = 0; s < kSoundCount; ++s) check(std::string("GameSounds/") + EnumName(static_cast<Sound>(s)));
  for (const char* voice : {"Male", "Female"})
    for (Phrase p : {Phrase::GiveMeASign, Phrase::AreYouAngry})
      check(std::string("PhrasesSound/") + voice + "/" + EnumName(p));
  // These paths come from the content, so an empty folder would check nothing here; the folder
  // test above demands at least three clips in each.
  for (const char* folder : {"GhostReplies", "GhostHunt", "GhostPreHunt"})
    for (auto& path : d.app->resources().List(std::string("GameSounds/") + folder, ".wav")) check(path);
}

}  // namespace
}  // namespace sv::game
