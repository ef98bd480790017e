// The camera's tuning window over its shipped template in the real location, its wheels dragged with
// real touches.
#include "game/journal/CameraConfig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "../ghost/HouseMission.h"
#include "engine/audio/AudioSystem.h"
#include "engine/camera/Camera.h"
#include "engine/ui/Vibration.h"

namespace sv::game::test {
namespace {

struct CountingMotor : VibrationDevice {
  explicit CountingMotor(int* count) : count(count) {}
  void Rumble(double) override { ++*count; }
  int* count;
};

class CameraTuning : public ::testing::Test {
 protected:
  void SetUp() override {
    m = std::make_unique<HouseMission>(nullptr, HouseMissionOptions{.members = 1});
    app().Service<Vibration>().SetDevice(std::make_unique<CountingMotor>(&buzzes));
    record = app().FindObjectOfType<GameDataCollector>();
    ASSERT_NE(record, nullptr);
    window =
        dynamic_cast<CameraConfig*>(app().FindObjectOfType<WindowsManager>()->Open(WindowType::CameraConfig));
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(window->amplitudeWheel && window->frequencyWheel);
  }
  App& app() { return m->app(0); }
  size_t Ticks() { return app().Service<AudioSystem>().headless()->PlaysOf("GameSounds/WheelTick").size(); }
  // Presses the wheel's middle, moves `pixels` along its axis in `steps` moves, lifts.
  void Drag(ConfigWheel& wheel, float pixels, int steps = 1) {
    Vector2 at = wheel.gameObject().GetComponent<RectTransform>()->ScreenRect().center();
    ASSERT_EQ(HitTestGraphic(app(), at)->gameObject().name(), wheel.gameObject().name())
        << "the wheel is covered";
    app().input().TouchDown(7, at);
    m->Step();
    for (int i = 1; i <= steps; ++i) {
      Vector2 to = at;
      (wheel.isHorizontal ? to.x : to.y) += pixels * static_cast<float>(i) / static_cast<float>(steps);
      app().input().TouchMove(7, to);
      m->Step();
    }
    app().input().TouchUp(7);
    m->Step();
  }

  std::unique_ptr<HouseMission> m;
  GameDataCollector* record = nullptr;
  CameraConfig* window = nullptr;
  int buzzes = 0;
};

TEST_F(CameraTuning, OpensOnTheJournalsValuesWithTheCameraTurnedDownAndRestoresItOnClose) {
  EXPECT_EQ(window->amplitudeText->text, "Amplitude: 50");
  EXPECT_EQ(window->frequencyText->text, "Frequency: 50");
  ASSERT_NE(window->graphic, nullptr);
  EXPECT_FLOAT_EQ(window->graphic->GetFloat("amplitude"), 0.25f);
  EXPECT_FLOAT_EQ(window->graphic->GetFloat("frequency"), 50);
  AudioSource* cameraSound = window->audioSource.Get();
  ASSERT_NE(cameraSound, nullptr) << "the active camera's audio source";
  EXPECT_EQ(cameraSound, Camera::main(app())->gameObject().GetComponent<AudioSource>());
  EXPECT_FLOAT_EQ(cameraSound->volume, 0.35f);
  Drag(*window->frequencyWheel, -40);  // 0.25 a pixel: -10
  EXPECT_EQ(record->ghostFrequency, 40);
  EXPECT_EQ(window->frequencyText->text, "Frequency: 40");
  EXPECT_FLOAT_EQ(window->graphic->GetFloat("frequency"), 40);
  EXPECT_EQ(record->ghostAmplitude, 50);
  Button* close = nullptr;
  for (Button* b : window->gameObject().GetComponentsInChildren<Button>())
    if (b->gameObject().name() == "CloseButton") close = b;
  ASSERT_NE(close, nullptr);
  // Tapped inside a frame, as a finger does: the window goes at the frame's end.
  bool pressed = false;
  ListenerHandle h = app().AddPhaseHook(FramePhase::Input, [&] {
    if (!pressed) pressed = close->Press();
  });
  m->Step();
  app().RemovePhaseHook(FramePhase::Input, h);
  ASSERT_TRUE(pressed);
  EXPECT_FLOAT_EQ(cameraSound->volume, 1);

  // Opened again, the wheels start from the journal's values.
  window =
      dynamic_cast<CameraConfig*>(app().FindObjectOfType<WindowsManager>()->Open(WindowType::CameraConfig));
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->frequencyWheel->value(), 40);
  EXPECT_EQ(window->frequencyText->text, "Frequency: 40");
}

TEST_F(CameraTuning, ADragLandsOnASnappedClampedStopAndTicksOnlyWhenTheStopChanges) {
  ConfigWheel& wheel = *window->amplitudeWheel;
  const float perPixel = wheel.wheelSensivity;
  ASSERT_GT(perPixel, 0);
  struct Case {
    float from, units;  // the value before, the drag in value units
    int steps;
    float lands;
  } cases[] = {
      {50, 12, 1, 60},     // raw 62 snaps down to 60
      {50, 12.5f, 1, 60},  // raw 62.5: 12.5 fives round to the even 12
      {50, 17.5f, 1, 70},  // raw 67.5: 13.5 fives round to the even 14
      {50, 2, 1, 50},      // within the same stop: no change
      {50, 80, 4, 100},    // clamped at the top, over several moves
      {100, 30, 3, 100},   // already at the top: stays, no tick
      {50, -60, 2, 5},     // clamped at the bottom
      {5, -2.4f, 1, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << " by " << c.units);
    wheel.Init(window->audioSource.Get(), c.from);
    record->ghostAmplitude = c.from;
    size_t ticksBefore = Ticks();
    int buzzesBefore = buzzes;
    Drag(wheel, c.units / perPixel, c.steps);
    EXPECT_EQ(wheel.value(), c.lands);
    EXPECT_EQ(record->ghostAmplitude, c.lands);
    if (c.lands == c.from) {
      EXPECT_EQ(Ticks(), ticksBefore);
      EXPECT_EQ(buzzes, buzzesBefore);
    } else {
      EXPECT_GT(Ticks(), ticksBefore);
      EXPECT_EQ(buzzes - buzzesBefore, static_cast<int>(Ticks() - ticksBefore)) << "one buzz per tick";
    }
    EXPECT_FALSE(wheel.isHoldingOnThis);
  }
  // Over the whole range and back the picture never leaves the wheel's frame.
  RectTransform* picture = wheel.picture.Get();
  const Rect frame = wheel.gameObject().GetComponent<RectTransform>()->ScreenRect();
  for (float units : {-95.0f, 95.0f, 95.0f, -95.0f}) {
    Drag(wheel, units / perPixel, 5);
    for (int f = 0; f < 30; ++f) {
      m->Step();
      Rect r = picture->ScreenRect();
      ASSERT_TRUE(r.x >= frame.x && r.x + r.width <= frame.x + frame.width)
          << "the picture at x " << r.x << " to " << r.x + r.width << " left its frame (" << frame.x << " to "
          << frame.x + frame.width << ")";
    }
  }
  EXPECT_EQ(wheel.value(), 5);

  // The picture follows the snapped value, not the finger, and gets there by gliding. Its grooves
  // repeat, so it glides on by whole grooves less: where it ends is the same groove pattern.
  ASSERT_GT(wheel.ridges, 0);
  const float groove = picture->ScreenRect().width / static_cast<float>(wheel.ridges);
  auto sameGrooves = [&](float a, float b) { return std::abs(std::remainder(a - b, groove)) < 0.01f; };
  wheel.Init(window->audioSource.Get(), 50);
  float start = picture->anchoredPosition.x;
  Drag(wheel, 12 / perPixel);
  EXPECT_TRUE(sameGrooves(wheel.targetPos, start + 10 / perPixel)) << wheel.targetPos;
  m->RunFor(2);
  EXPECT_TRUE(sameGrooves(picture->anchoredPosition.x, start + 10 / perPixel)) << picture->anchoredPosition.x;
}

}  // namespace
}  // namespace sv::game::test
