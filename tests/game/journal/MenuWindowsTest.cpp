/*
 * Runs the character menu and the settings window inside a simulated device and checks that what
 * the player sees agrees with what is stored. Each fixture builds a FlowDevice over a FlowContent,
 * starts the game through GameIniter and looks up the open window; the tests then press buttons or
 * set values and read back labels, the store, the mixer or the look control. Enter and Open are
 * called by the test body, which leaves room to change the content first, as the one-skin test
 * does. The raw window and audio pointers belong to the running app, so they hold only while it
 * and their scene live.
 */
#include <gtest/gtest.h>

#include "engine/audio/AudioSystem.h"
#include "engine/render/GraphicsSettings.h"
#include "game/audio/AudioManager.h"
#include "game/composition/FlowDevice.h"
#include "game/composition/StartScreenIniter.h"
#include "game/journal/CharacterSelection.h"
#include "game/journal/SettingsWindow.h"
#include "game/persistence/KeyBindings.h"
#include "game/player/PlayerController.h"
#include "game/voice/Captions.h"
#include "game/voice/VoiceInput.h"

namespace sv::game {
namespace {

using test::FlowContent;
using test::FlowDevice;

// A new player in the character menu, reached the way the game reaches it.
class CharacterMenu : public ::testing::Test {
 protected:
  // Stores no player beforehand, and that is what makes the start lead here and not to the start
  // screen. It returns void because gtest's ASSERT macros leave a function without a value.
  void Enter() {
    d = std::make_unique<FlowDevice>(content);
    GameIniter::InitGame(*d->app);
    d->app->RunFrames(2);
    ASSERT_EQ(d->scene(), "CharacterMenu");
    window = d->app->FindObjectOfType<CharacterSelection>();
    ASSERT_NE(window, nullptr);
  }
  // An unset reference counts as not shown, so a false result means either hidden or absent.
  // activeSelf reads the button's own flag and ignores the state of its parents.
  bool Shown(Ref<Button>& b) { return b && b->gameObject().activeSelf(); }
  Vector3 Rig() { return window->operator_->transform().position(); }
  Vector3 Character(int i) { return window->characters[static_cast<size_t>(i)]->transform().position(); }

  // Declared before the device: members are destroyed in reverse order, so the device goes first
  // and the content it was built from outlives it.
  FlowContent content;
  std::unique_ptr<FlowDevice> d;
  // Borrowed from the character scene. Once a save has led to the start screen it must not be used
  // again.
  CharacterSelection* window = nullptr;
};

TEST_F(CharacterMenu, SkinsStandInARowFacingTheCameraRig) {
  Enter();
  ASSERT_EQ(window->characters.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    // Skins stand 1.5 apart along X from the origin, so the last of the four is at 4.5.
    EXPECT_NEAR(Character(i).x, 1.5f * static_cast<float>(i), 1e-5);
    EXPECT_NEAR(Character(i).z, 0, 1e-5);
    // Turned half round: facing the rig's camera on -Z.
    EXPECT_NEAR(window->characters[static_cast<size_t>(i)]->transform().forward().z, -1, 1e-5);
  }
  ASSERT_TRUE(window->operator_);
  EXPECT_EQ(window->operator_->parent(), nullptr);  // taken out of the room
  // The rig's own position coincides with the shown skin's. The stepping test relies on this: a
  // distance of zero to a skin means the rig has arrived there.
  EXPECT_NEAR((Rig() - Character(0)).Magnitude(), 0, 1e-5);
  EXPECT_FALSE(Shown(window->left));
  EXPECT_TRUE(Shown(window->rigth));
}

TEST_F(CharacterMenu, StepsThroughTheSkinsAndTheRigGlidesToEach) {
  Enter();
  d->Press(window->rigth.Get());
  EXPECT_EQ(window->indexCharacter, 1);
  EXPECT_TRUE(Shown(window->left));
  EXPECT_NEAR((Rig() - Character(0)).Magnitude(), 0, 1e-5);  // the glide's first frame moves nothing
  d->app->Step();
  float moved = (Rig() - Character(0)).Magnitude();
  // Skin 1 is 1.5 away, so a rig that jumped there at once would show 1.5 and break the upper
  // bound; one that never started would show 0 and break the lower.
  EXPECT_GT(moved, 0);
  EXPECT_LT(moved, 0.1f);  // t is one frame's time: a small step of the way
  d->Run(1.1);
  EXPECT_NEAR((Rig() - Character(1)).Magnitude(), 0, 1e-3);

  // The second press comes without waiting for the glide: the index moves with each press, from 1
  // to 3, wherever the rig is by then.
  d->Press(window->rigth.Get());
  d->Press(window->rigth.Get());
  EXPECT_EQ(window->indexCharacter, 3);
  EXPECT_FALSE(Shown(window->rigth));  // the last skin
  d->Press(window->left.Get());
  EXPECT_EQ(window->indexCharacter, 2);
  EXPECT_TRUE(Shown(window->rigth));
  // A new step stops the glide under way and heads for the new skin.
  d->Press(window->left.Get());
  // The press before this left index 1 while the rig was still under way. A glide left running
  // would draw the rig towards x = 3 for skin 2, not to the 1.5 expected here.
  d->Run(1.1);
  EXPECT_NEAR((Rig() - Character(1)).Magnitude(), 0, 1e-3);
  d->Press(window->left.Get());
  EXPECT_EQ(window->indexCharacter, 0);
  EXPECT_FALSE(Shown(window->left));
}

TEST_F(CharacterMenu, SavingNeedsANameAndStoresTheShownSkinAndItsVoice) {
  Enter();
  d->Press(window->_SaveChoose.Get());
  EXPECT_EQ(d->scene(), "CharacterMenu");  // an empty name stores nothing, and says why
  EXPECT_FALSE(d->app->store().HasKey("PlayerData"));
  ASSERT_NE(window->nameMessage.Get(), nullptr);
  EXPECT_EQ(window->nameMessage->text, CharacterSelection::kNameNeeded);
  // Three spaces make the text non-empty, so a check for emptiness alone would let this through.
  window->inputField->SetText("   ");
  d->Press(window->_SaveChoose.Get());
  EXPECT_EQ(d->scene(), "CharacterMenu") << "spaces are no name";

  d->Press(window->rigth.Get());
  d->Press(window->rigth.Get());
  window->inputField->SetText("Vera");
  d->Press(window->_SaveChoose.Get());
  EXPECT_EQ(d->scene(), "StartScreen");
  PlayerData saved = d->save().GetPlayerData();
  // The player typed only the name; the index 2 comes from two presses to the right, and the sex
  // follows from the skin.
  EXPECT_EQ(saved, (PlayerData{"Vera", 2, Difficulty::Easy, "Male", false}));  // skin 2 is Hunter_Chen
  EXPECT_EQ(d->net().NickName(), "Vera");
  // The sex is also published as a player property on the network, so it has to match the stored
  // record.
  EXPECT_EQ(d->net().LocalProperties().at("PlayerSex"), net::PropertyValue(std::string("Male")));
  // The start screen now knows the player.
  d->app->Step();
  ASSERT_NE(d->app->FindObjectOfType<StartScreenIniter>(), nullptr);
  EXPECT_TRUE(d->app->FindObjectOfType<StartScreenIniter>()->initialized());
}

TEST_F(CharacterMenu, WithOneSkinRightOnlyHidesItself) {
  // The skins are removed before Enter, since the menu builds its row from the content when it
  // starts. One of the four remains.
  for (const char* s : {"Hunter_Boris", "Hunter_Chen", "Hunter_Dana"})
    content.Remove(std::string("Skins/") + s + ".prefab.json");
  Enter();
  ASSERT_EQ(window->characters.size(), 1u);
  // There is nothing to the right, so the index must stay at 0 and not run past the single entry.
  d->Press(window->rigth.Get());
  EXPECT_EQ(window->indexCharacter, 0);
  EXPECT_FALSE(Shown(window->rigth));
  EXPECT_FALSE(Shown(window->left));
  window->inputField->SetText("Solo");
  d->Press(window->_SaveChoose.Get());
  EXPECT_EQ(d->save().GetPlayerData().skinID, 0);
  // The remaining skin gives Female where skin 2 gave Male, which shows that the value is taken
  // from the skin and is no constant.
  EXPECT_EQ(d->save().GetPlayerData().sex, "Female");
}

// The settings window opened from the start screen.
class Settings : public ::testing::Test {
 protected:
  // The player is stored before InitGame so that the start leads to the start screen and not to
  // the character menu. The settings button is looked up only after the device has run for a
  // while, when that screen is up.
  void Open() {
    d = std::make_unique<FlowDevice>(content);
    d->StorePlayer();
    GameIniter::InitGame(*d->app);
    d->Run(7.2);
    d->Press(d->FindButton("SettingsButton"));
    window = d->app->FindObjectOfType<SettingsWindow>();
    ASSERT_NE(window, nullptr);
    audio = AudioManager::instance(*d->app);
    ASSERT_NE(audio, nullptr);
  }
  // The sprite sits on the Image beside the icon's button, so this reads the picture on display
  // and not the icon's flag.
  std::string Picture(Ref<SwapIcon>& icon) { return icon->button->GetComponent<Image>()->sprite; }
  float Decibels(const char* p) {
    // Starts at 1, a level no test here expects, so a failed read cannot pass for silence or for
    // full volume.
    float db = 1;
    EXPECT_TRUE(audio->audioMixer->GetFloat(p, db));
    return db;
  }
  FlowContent content;
  std::unique_ptr<FlowDevice> d;
  SettingsWindow* window = nullptr;
  AudioManager* audio = nullptr;
};

TEST_F(Settings, TheIconsSwitchMusicAndEffectsAndShowTheirState) {
  Open();
  EXPECT_TRUE(window->music->isToggled);
  EXPECT_EQ(Picture(window->music), "UI/Icons/MusicOn");
  d->Press(window->music->button.Get());
  EXPECT_FALSE(window->music->isToggled);
  EXPECT_EQ(Picture(window->music), "UI/Icons/MusicOff");
  // The fallback of -1 tells a missing key from a stored 0, which means off.
  EXPECT_EQ(d->app->store().GetInt("MusicIsOn", -1), 0);
  EXPECT_EQ(Decibels("Music"), -80);
  EXPECT_EQ(Decibels("SFX"), 0);  // the other switch stays

  d->Press(window->sfx->button.Get());
  EXPECT_EQ(d->app->store().GetInt("SFXIsOn", -1), 0);
  EXPECT_EQ(Picture(window->sfx), "UI/Icons/SoundOff");
  auto& speaker = d->app->CreateObject("Speaker").AddComponent<AudioSource>();
  // With effects off, the headless audio system must have no record of the sound at all, not
  // merely a quiet one.
  audio->PlaySound(Sound::ToolSwitch, speaker);
  EXPECT_TRUE(d->app->Service<AudioSystem>().headless()->PlaysOf("GameSounds/ToolSwitch").empty());

  // Opened again, the window shows the stored state.
  window->Close();
  d->Press(d->FindButton("SettingsButton"));
  // The window is looked up again after reopening, as the old pointer belongs to the window that
  // was closed.
  window = d->app->FindObjectOfType<SettingsWindow>();
  ASSERT_NE(window, nullptr);
  d->app->Step();  // the icons' own start reads the settings too
  EXPECT_FALSE(window->music->isToggled);
  EXPECT_FALSE(window->sfx->isToggled);
  EXPECT_EQ(Picture(window->music), "UI/Icons/MusicOff");
}

TEST_F(Settings, TheSliderShowsAndStoresTheSensitivityAndTellsTheLookControl) {
  d = nullptr;
  Open();
  EXPECT_EQ(window->sensitivityText->text, "5");
  EXPECT_EQ(window->sensitivitySlider->value(), 5);
  // A local player's look control in the scene, as during a mission.
  auto& look = d->app->CreateObject("LocalPlayer").AddComponent<PlayerController>();
  // Calls the handler directly with a fraction. The label keeps 7.6, while the store and the look
  // control get the whole number 7.
  window->SaveSensivity(7.6f);  // a slider without whole numbers
  EXPECT_EQ(window->sensitivityText->text, "7.6");
  EXPECT_EQ(d->save().GetSensitivity(), 7);  // truncated
  EXPECT_EQ(look.sensitivity, 7);
  // This time the value goes in through the slider, which checks that its change event reaches the
  // same handler.
  window->sensitivitySlider->SetValue(3);
  EXPECT_EQ(window->sensitivityText->text, "3");
  EXPECT_EQ(d->save().GetSensitivity(), 3);
  EXPECT_EQ(look.sensitivity, 3);
}

TEST_F(Settings, TalkModeAndCaptionsSwitchAndAreKeptAndTheVoiceNoteSaysWhyPhrasesAreOff) {
  d = nullptr;
  Open();
  // Must come before ShowVoiceSettings, which writes the note from the microphone's state at that
  // moment.
  d->app->Service<VoiceInput>().SetMicrophone(nullptr, "no capture device");
  window->ShowVoiceSettings();
  EXPECT_EQ(window->talkModeText->text, "Talk: hold V") << "push-to-talk unless the player chose otherwise";
  EXPECT_EQ(window->captionsText->text, "Captions: off");
  EXPECT_NE(window->voiceNote->text.find("no capture device"), std::string::npos) << window->voiceNote->text;
  d->Press(window->talkModeButton.Get());
  d->Press(window->captionsButton.Get());
  EXPECT_EQ(window->talkModeText->text, "Talk: voice activity");
  EXPECT_EQ(window->captionsText->text, "Captions: on");
  EXPECT_EQ(d->app->store().GetInt(VoiceInput::kTalkModeKey, -1), 1);
  EXPECT_EQ(d->app->store().GetInt(Captions::kEnabledKey, -1), 1);
  d->Press(window->talkModeButton.Get());
  EXPECT_EQ(d->app->Service<VoiceInput>().talkMode(), TalkMode::PushToTalk);
}

// The volumes: each slider stores its share and sets its mixer parameter at once; music and effects
// stay silent while switched off whatever their volume, and switched on again take their volume back.
TEST_F(Settings, VolumeSlidersStoreTheirShareAndSetTheMixer) {
  d = nullptr;
  Open();
  // The store key and the mixer parameter are separate names: effects are kept under SFXVolume but
  // set SFX.
  struct Case {
    Ref<Slider>* slider;
    Ref<Text>* label;
    const char* key;
    const char* parameter;
  };
  const Case cases[] = {{&window->masterVolume, &window->masterVolumeText, "MasterVolume", "Master"},
                        {&window->musicVolume, &window->musicVolumeText, "MusicVolume", "Music"},
                        {&window->effectsVolume, &window->effectsVolumeText, "SFXVolume", "SFX"},
                        {&window->voiceVolume, &window->voiceVolumeText, "VoiceVolume", "Voice"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    ASSERT_TRUE(*c.slider);
    EXPECT_EQ((*c.slider)->value(), 1) << "full until changed";
    EXPECT_EQ((*c.label)->text, "100%");
    (*c.slider)->SetValue(0.5f);
    EXPECT_FLOAT_EQ(static_cast<float>(d->app->store().GetFloat(c.key, -1)), 0.5f);
    // A share becomes 20 * log10(share) decibels: 0.5 gives about -6.02 and 1 gives 0. A share of
    // 0 has no logarithm, so it is pinned to -80.
    EXPECT_NEAR(Decibels(c.parameter), -6.02, 0.01);
    EXPECT_EQ((*c.label)->text, "50%");
    (*c.slider)->SetValue(0);
    EXPECT_EQ(Decibels(c.parameter), -80) << "the bottom is silence";
  }
  window->musicVolume->SetValue(0.5f);
  d->Press(window->music->button.Get());  // music off
  EXPECT_EQ(Decibels("Music"), -80);
  window->musicVolume->SetValue(1);
  EXPECT_EQ(Decibels("Music"), -80) << "a volume does not switch music back on";
  d->Press(window->music->button.Get());
  EXPECT_EQ(Decibels("Music"), 0);
  // A source with no group of its own plays under the master volume; the players' voices under theirs.
  auto& system = d->app->Service<AudioSystem>();
  // The loop left the master slider at 0, which would make every gain below 0. Gains multiply:
  // voices get 0.5 * 0.5 = 0.25, while music, back at full, gets the master's 0.5 alone.
  window->masterVolume->SetValue(0.5f);
  window->voiceVolume->SetValue(0.5f);
  EXPECT_NEAR(system.GroupGain(""), 0.5f, 1e-3);
  EXPECT_NEAR(system.GroupGain("Voice"), 0.25f, 1e-3);
  EXPECT_NEAR(system.GroupGain("Music"), 0.5f, 1e-3);
}

// The look's inversion, fullscreen, the resolution scale and the preset: each control stores its choice,
// says it, and the look control in a mission follows at once.
TEST_F(Settings, LookAndPictureControlsStoreTheirChoiceAndSayIt) {
  d = nullptr;
  Open();
  auto& look = d->app->CreateObject("LocalPlayer").AddComponent<PlayerController>();
  EXPECT_EQ(window->invertText->text, "Invert look: off");
  d->Press(window->invertButton.Get());
  EXPECT_EQ(window->invertText->text, "Invert look: on");
  EXPECT_TRUE(d->save().GetInvertLook());
  EXPECT_TRUE(look.invertLook);

  GraphicsSettings& g = GraphicsSettings::Of(*d->app);
  int changes = 0;
  // The listener captures a local by reference, so it is removed at the end of the test, before
  // the counter goes out of scope.
  auto h = g.changed().AddListener([&] { ++changes; });
  EXPECT_EQ(window->fullscreenText->text, "Fullscreen: off");
  d->Press(window->fullscreenButton.Get());
  EXPECT_TRUE(g.fullscreen());
  EXPECT_EQ(window->fullscreenText->text, "Fullscreen: on");
  EXPECT_EQ(changes, 1) << "the window hears of it at once";

  EXPECT_EQ(window->presetText->text, "Graphics: Medium") << "the default until changed";
  // Medium is the start, so three presses go once round and the fourth, below, lands on High
  // again, stored as 2.
  const char* cycle[] = {"Graphics: High", "Graphics: Low", "Graphics: Medium"};
  for (const char* label : cycle) {
    d->Press(window->presetButton.Get());
    EXPECT_EQ(window->presetText->text, label);
  }
  d->Press(window->presetButton.Get());
  EXPECT_EQ(g.preset(), GraphicsPreset::High);
  EXPECT_EQ(d->app->store().GetInt(GraphicsSettings::kPresetKey, -1), 2);

  EXPECT_EQ(window->scaleText->text, "100%");
  window->scaleSlider->SetValue(0.75f);
  EXPECT_FLOAT_EQ(g.resolutionScale(), 0.75f);
  EXPECT_EQ(window->scaleText->text, "75%");
  // A value under the minimum is raised to it, not refused.
  g.SetResolutionScale(0.1f);
  EXPECT_FLOAT_EQ(g.resolutionScale(), GraphicsSettings::kMinScale);
  g.changed().RemoveListener(h);
}

// The key screen lists every binding with its key; a press waits for the next key, which the front end
// gives (here as it would), and leaving the screen drops a wait.
TEST_F(Settings, TheKeyScreenListsTheBindingsAndWaitsForANewKey) {
  d = nullptr;
  Open();
  ASSERT_TRUE(window->keysPanel);
  EXPECT_FALSE(window->keysPanel->activeSelf());
  d->Press(window->keysButton.Get());
  ASSERT_TRUE(window->keysPanel->activeSelf());
  ASSERT_EQ(window->keyButtons->transform().childCount(), static_cast<int>(std::size(kKeyBindings)));
  // Rows are named after their action. A missing row yields a text that fails the comparison
  // instead of a null access.
  auto label = [&](const char* action) {
    Transform* row = window->keyButtons->transform().Find(action);
    return row ? row->gameObject().GetComponentInChildren<Text>()->text : std::string("(no row)");
  };
  EXPECT_EQ(label("Act"), "Act, take:  F");
  EXPECT_EQ(label("Use"), "Use the tool:  Mouse Left");
  d->Press(window->keyButtons->transform().Find("Act")->gameObject().GetComponent<Button>());
  KeyBindings& keys = KeyBindings::Of(*d->app);
  EXPECT_EQ(keys.waitingFor(), "Act");
  EXPECT_EQ(label("Act"), "Act, take:  ...");
  EXPECT_NE(window->keyPrompt->text.find("Act, take"), std::string::npos) << window->keyPrompt->text;
  // The wait is cleared first, then the key is bound, and the labels are read after one more
  // frame.
  keys.WaitForKey({});
  keys.Bind("Act", "Q");  // what the front end does with the next key
  d->app->Step();
  EXPECT_EQ(label("Act"), "Act, take:  Q");
  // Binding a taken key swaps the two: Act goes from F to Q, and Drop from Q to F, so neither
  // action is left without a key.
  EXPECT_EQ(label("Drop"), "Drop the tool:  F") << "the key Act had goes to the action that had Q";
  // Starts a wait and leaves it unanswered, so that the back button has one to drop.
  d->Press(window->keyButtons->transform().Find("Talk")->gameObject().GetComponent<Button>());
  d->Press(window->keysBackButton.Get());
  EXPECT_FALSE(window->keysPanel->activeSelf());
  EXPECT_EQ(keys.waitingFor(), "") << "a wait ends with the screen";
}

TEST_F(Settings, LeavingIsOfferedOnlyInAMissionAndTheRelayFieldShowsTheDefault) {
  d = nullptr;
  Open();
  ASSERT_TRUE(window->leaveButton);
  EXPECT_FALSE(window->leaveButton->gameObject().activeSelf()) << "nothing to leave on the start screen";
  EXPECT_EQ(window->relayField->text(), "127.0.0.1:47500");
}

}  // namespace
}  // namespace sv::game
