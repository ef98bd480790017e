// What the sound bed asks to be played, as a device's recording back end sees it; how it sounds is heard
// through the loopback device in the front end's tests.
#include <gtest/gtest.h>

#include "engine/App.h"
#include "engine/audio/AudioSystem.h"
#include "game/Registration.h"
#include "game/audio/SoundBed.h"
#include "game/core/GameEvents.h"

namespace sv::game {
namespace {

// A street with one house: east of x = 0 is the hall, west of it the yard.
struct Street {
  Street() {
    AppConfig cfg;
    cfg.contentRoot = SV_CONTENT_DIR;
    app = std::make_unique<App>(cfg);
    RegisterGame(*app);
    ear = &app->CreateObject("Ear");
    ear->AddComponent<AudioListener>();
    bed = &app->CreateObject("SoundBed").AddComponent<SoundBed>();
    // The tests pick a place by x alone: 5 is the hall, -105 the bathroom, and -5, like everything
    // from -100 to 0, the open yard. The hall's larger figure, 170 against 80, is what the reverb
    // comparison rests on.
    bed->placeAt = [](Vector3 p) {
      return p.x > 0 ? Place{true, "Hall", 170} : (p.x < -100 ? Place{true, "Bathroom", 80} : Place{});
    };
  }
  HeadlessAudioBackend& rec() { return *app->Service<AudioSystem>().headless(); }
  // Counts since the app began, so a figure that stays at 1 also shows that a loop was not started
  // again.
  size_t Plays(const std::string& clip) { return rec().PlaysOf(clip).size(); }
  std::unique_ptr<App> app;
  GameObject* ear = nullptr;
  SoundBed* bed = nullptr;
};

TEST(SoundBed, TheNightOutsideGivesWayToTheRoomsToneAndRingIndoors) {
  Street s;
  s.ear->transform().SetPosition({-5, 1.6f, 0});
  s.app->RunFor(0.2);
  EXPECT_EQ(s.Plays(SoundBed::outsideClip), 1u);
  EXPECT_EQ(s.rec().reverb().decaySeconds, 0) << "open air is dry";

  s.ear->transform().SetPosition({5, 1.6f, 0});
  s.app->RunFor(0.2);
  EXPECT_EQ(s.Plays(SoundBed::roomToneClip), 1u) << "one loop, not one a frame";
  const float hall = s.rec().reverb().decaySeconds;
  s.ear->transform().SetPosition({-105, 1.6f, 0});
  s.app->RunFor(0.2);
  EXPECT_GT(hall, s.rec().reverb().decaySeconds) << "the larger room rings longer";
  EXPECT_GT(s.rec().reverb().decaySeconds, 0);
  EXPECT_EQ(s.Plays(SoundBed::roomToneClip), 1u) << "room to room, the tone goes on";
  EXPECT_EQ(s.Plays(SoundBed::themeClip), 0u) << "the theme belongs to the start screen";
}

TEST(SoundBed, AHuntOpensWithTheStingAndTheHouseCreaksWithoutTouchingTheMissionsChance) {
  Street s;
  s.ear->transform().SetPosition({5, 1.6f, 0});
  const Random::State mission = s.app->random().state();
  // A gap lasts at most creakMaxSeconds, so three of them hold at least two creaks with one gap to
  // spare.
  s.app->RunFor(3 * SoundBed::creakMaxSeconds);
  size_t creaks = 0;
  for (const PlayRecord& p : s.rec().plays())
    if (p.clip.starts_with(SoundBed::creaksFolder)) ++creaks;
  EXPECT_GE(creaks, 2u);
  // An equal state means nothing was drawn from the app's generator, so creaks cannot shift later
  // draws by other code.
  EXPECT_EQ(s.app->random().state(), mission);

  s.bed->ghostAt = [] { return std::optional<Vector3>(Vector3{8, 0, 0}); };
  s.app->Step();
  EXPECT_EQ(s.Plays(SoundBed::ghostBreathClip), 0u) << "a ghost that does not hunt keeps quiet";
  s.app->events().Raise(HuntStarted{});
  s.app->RunFor(SoundBed::whisperMaxSeconds + 0.5);
  EXPECT_EQ(s.Plays(SoundBed::stingClip), 1u);
  auto breaths = s.rec().PlaysOf(SoundBed::ghostBreathClip);
  ASSERT_EQ(breaths.size(), 1u);
  // The ghost is at x = 8 and the ear at 5, so a breath placed at the listener would fail.
  EXPECT_FLOAT_EQ(breaths[0].params.position.x, 8) << "the breath comes from the ghost";
  size_t whispers = 0;
  for (const PlayRecord& p : s.rec().plays())
    if (p.clip.starts_with(SoundBed::ghostWhisperPrefix)) ++whispers;
  EXPECT_GE(whispers, 1u);
  s.app->events().Raise(HuntEnded{});
  s.app->Step();
  // The record of a play does not tell whether it still sounds, so the back end is asked for the
  // voice instead.
  EXPECT_FALSE(s.rec().Current(breaths[0].voice)) << "the breath stops with the hunt";
}

TEST(SoundBed, EachStrideOfAWalkerSoundsTheFloorUnderIt) {
  struct Case {
    float x;
    const char* floor;
  };
  const Case cases[] = {{5, "Wood"}, {-105, "Tiles"}, {-5, "Gravel"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.floor);
    Street s;
    Vector3 feet{c.x, 0, 0};
    // Captures feet by reference, so the moves below reach the bed at its next step.
    s.bed->walkers = [&] { return std::vector<SoundBed::Walker>{{1, feet}}; };
    s.app->Step();
    // 31 moves of 0.1 make 3.1 m; four strides in that, and not five, put a stride between 0.62
    // and 0.775 m.
    for (int i = 0; i < 31; ++i) {  // just over four strides, a tenth of a metre at a time
      feet.z += 0.1f;
      s.app->Step();
    }
    // Counted as walking, 40 m would add over fifty footsteps to the four.
    feet.z += 40;  // a teleport is no walk
    s.app->Step();
    const std::string folder = std::string(SoundBed::footstepsFolder) + c.floor + "_";
    // Four in all, with each clip used at least once, checks that both variants occur without
    // fixing their order.
    EXPECT_EQ(s.Plays(folder + "01") + s.Plays(folder + "02"), 4u);
    EXPECT_GE(s.Plays(folder + "01"), 1u);
    EXPECT_GE(s.Plays(folder + "02"), 1u);
  }
  EXPECT_EQ(SoundBed::FloorOf({true, "Bedroom", 100}), FloorMaterial::Carpet);
  EXPECT_EQ(SoundBed::FloorOf({true, "Kitchen", 100}), FloorMaterial::Tiles);
}

}  // namespace
}  // namespace sv::game
