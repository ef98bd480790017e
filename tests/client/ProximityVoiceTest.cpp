// Proximity voice in the shipped house over a real shadowvorn-relay on 127.0.0.1: member 0 says a sentence
// made by espeak-ng into its microphone, member 1 hears it through OpenAL's loopback device, and what is
// measured is the sound that device renders: louder near than far, duller through a closed door, and
// nothing at all from a dead speaker while the listener lives.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "client/OpenALBackend.h"
#include "engine/App.h"
#include "engine/audio/AudioSystem.h"
#include "engine/physics/Collider.h"
#include "game/Registration.h"
#include "game/audio/AudioManager.h"
#include "game/composition/LocationIniter.h"
#include "game/ghost/Ghost.h"
#include "game/ghost/GhostPresenter.h"
#include "game/ghost/GhostSync.h"
#include "game/ghost/IGhostState.h"
#include "game/interactables/Door.h"
#include "game/player/PlayerBehaviour.h"
#include "game/voice/ProximityVoice.h"
#include "game/voice/VoiceInput.h"
#include "net/NetworkClient.h"
#include "support/RelayProcess.h"

namespace sv::game::test {
namespace {

class HoldStill : public IGhostState {
 public:
  float updatePeriod() override { return 1000; }
  void Start(Ghost&) override {}
  void Update(Ghost&) override {}
  void Stop(Ghost&) override {}
};

constexpr int kRate = 48000;

struct Heard {
  double rms = 0;
  double brightness = 0;  // RMS of the first difference over the RMS: how much of it is high frequencies
};

class VoiceOverRelay : public ::testing::Test {
 protected:
  // Nobody's link is cut here: a silent peer is dropped only after 5 s, so that a slow frame on a loaded
  // machine (a sanitizer build beside a build) does not send a member to the start screen mid-set-up.
  sv::test::RelayProcess relay{SV_RELAY_BIN, 5000};
  std::unique_ptr<App> apps[2];
  client::OpenALBackend* ear = nullptr;
  std::filesystem::path wav;

  App& app(int i) { return *apps[i]; }
  net::NetworkClient& client(int i) { return app(i).Service<net::NetworkClient>(); }
  std::vector<int16_t> rendered;

  // The relay holds each member to its rates by its own clock, and a voice goes out in real time, 50
  // frames a second: the frames keep to the wall clock, one every 1/60 s while someone talks and twice as
  // fast otherwise, and never hurry to make up for a stall (the burst after one is what a relay drops).
  using Clock = std::chrono::steady_clock;
  bool realTime = false;
  Clock::time_point nextFrame = Clock::now();
  void Step(int frames = 1) {
    for (int f = 0; f < frames; ++f) {
      auto period = std::chrono::microseconds(realTime ? 16667 : 8333);
      nextFrame += period;
      if (auto now = Clock::now(); nextFrame < now - period) nextFrame = now;
      std::this_thread::sleep_until(nextFrame);
      for (auto& a : apps) a->Step();
      auto s = ear->RenderSamples(kRate / 60);
      rendered.insert(rendered.end(), s.begin(), s.end());
    }
  }
  bool Settle(const std::function<bool()>& done, double seconds = 30) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
      if (done()) return true;
      Step();
    }
    return done();
  }

  void SetUp() override {
    ASSERT_GT(relay.port, 0) << relay.process->Unread();
    auto dir = std::filesystem::temp_directory_path() / ("sv-voice-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    wav = dir / "talk.wav";
    ASSERT_EQ(
        std::system(("espeak-ng -v en-us -s 150 -w '" + wav.string() +
                     "' 'can you hear me over there, I think the ghost is in the kitchen' >/dev/null 2>&1")
                        .c_str()),
        0);
    for (int i = 0; i < 2; ++i) {
      AppConfig cfg;
      cfg.name = "member" + std::to_string(i);
      cfg.seed = 1000 + static_cast<uint64_t>(i);
      apps[i] = std::make_unique<App>(cfg);
      RegisterGame(*apps[i]);
      net::ConnectSettings s;
      s.carrier = net::Carrier::Enet;
      s.host = "127.0.0.1";
      s.port = static_cast<uint16_t>(relay.port);
      client(i).SetNickName("Hunter" + std::to_string(i));
      client(i).Connect(s);
    }
    std::string error;
    auto loopback = client::OpenALBackend::OpenLoopback(kRate, error);
    ASSERT_TRUE(loopback) << error;
    ear = loopback.get();
    app(1).Service<AudioSystem>().SetBackend(std::move(loopback));
    ASSERT_TRUE(Settle([&] { return client(0).IsConnected() && client(1).IsConnected(); }));
    client(0).CreateTeam("VOC12", {});
    ASSERT_TRUE(Settle([&] { return client(0).InTeam(); }));
    client(1).JoinTeam("VOC12");
    ASSERT_TRUE(
        Settle([&] { return client(1).InTeam() && client(0).FindMember(client(1).LocalActorNumber()); }));
    for (int i = 0; i < 2; ++i) {
      ASSERT_TRUE(app(i).LoadScene("ShadowVORN"));
      if (!AudioManager::instance(app(i))) app(i).Instantiate("Prefabs/AudioManager");
    }
    ASSERT_TRUE(Settle(
        [&] {
          auto* initer = app(0).FindObjectOfType<LocationIniter>();
          return initer && initer->setupFinished();
        },
        60))
        << "the location's set-up did not finish over the relay";
    ASSERT_TRUE(Settle(
        [&] {
          for (int i = 0; i < 2; ++i)
            if (app(i).FindObjectsOfType<PlayerBehaviour>().size() != 2) return false;
          return app(0).FindObjectOfType<Ghost>() != nullptr;
        },
        60))
        << "the players did not spawn over the relay";
    // The ghost holds still, so that nothing but the voice makes a sound that matters here, and it waits
    // by the truck where the players start: in no room, so no player near the door stirs it into
    // activity (a decision would switch it out of holding still), and nowhere near the line the voice
    // takes through the doorway. Where it stood when set-up ended depends on how fast the relay answered.
    Ghost& ghost = *app(0).FindObjectOfType<Ghost>();
    ghost.SetState(std::make_shared<HoldStill>());
    Vector3 truck = player(0, 0).transform().position();
    ASSERT_FALSE(ghost.IsInHouse(truck)) << "the players no longer start outside the house";
    app(0).FindObjectOfType<GhostPresenter>()->SetPosition(truck);
    ASSERT_TRUE(Settle([&] {
      return Vector3::Distance(app(1).FindObjectOfType<GhostPresenter>()->position(), truck) < 0.05f;
    })) << "the ghost's place did not reach member 1";
    Step(30);
  }

  void TearDown() override {
    if (HasFailure())
      for (int i = 0; i < 2; ++i)
        if (apps[i])
          for (auto& e : app(i).log().Entries())
            if (e.level != LogLevel::Info || e.text.find("Voice") != std::string::npos)
              std::printf("member%d: %s\n", i, e.text.c_str());
  }

  PlayerBehaviour& player(int viewer, int owner) {
    int32_t actor = client(owner).LocalActorNumber();
    for (PlayerBehaviour* p : app(viewer).FindObjectsOfType<PlayerBehaviour>())
      if (p->ownerActor() == actor) return *p;
    std::string seen;
    for (PlayerBehaviour* p : app(viewer).FindObjectsOfType<PlayerBehaviour>())
      seen += " " + std::to_string(p->ownerActor()) + (p->isLocal() ? "L" : "");
    throw std::runtime_error("no player of actor " + std::to_string(actor) + " on member " +
                             std::to_string(viewer) + ":" + seen);
  }
  // Both players where the test wants them, on both machines.
  void Stand(Vector3 speaker, Vector3 listener) {
    player(0, 0).transform().SetPosition(speaker);
    player(1, 1).transform().SetPosition(listener);
    ASSERT_TRUE(Settle([&] {
      return (player(1, 0).transform().position() - speaker).Magnitude() < 0.05f &&
             (player(0, 1).transform().position() - listener).Magnitude() < 0.05f;
    }));
  }
  // Member 0 says the sentence; what member 1's device rendered while it was heard. On a loaded machine
  // a relay starved of the processor for a moment takes the frames it then finds waiting as a burst over
  // its voice rate and drops some; an utterance with many gaps measures the gaps rather than the room, so
  // one that lost more than one frame in twenty on the way is said again, a few times at most.
  Heard Talk() {
    auto& out = app(0).Service<ProximityVoice>();
    auto& in = app(1).Service<ProximityVoice>();
    Heard h;
    for (int attempt = 1; attempt <= 4; ++attempt) {
      uint64_t sent = out.sent(), played = in.played();
      h = Say();
      uint64_t said = out.sent() - sent, lost = said - std::min(said, in.played() - played);
      if (lost * 20 <= said) return h;
      std::string why;
      for (int d = 0; d < static_cast<int>(VoiceDrop::Count); ++d)
        if (uint64_t n = in.dropped(static_cast<VoiceDrop>(d)))
          why += std::string(" ") + ToString(static_cast<VoiceDrop>(d)) + " " + std::to_string(n);
      std::printf("utterance %d lost %d of %d frames (dropped here so far:%s); said again\n", attempt,
                  static_cast<int>(lost), static_cast<int>(said), why.c_str());
    }
    ADD_FAILURE() << "no utterance reached the listener nearly whole";
    return h;
  }
  Heard Say() {
    rendered.clear();
    realTime = true;
    auto& voice = app(0).Service<VoiceInput>();
    EXPECT_TRUE(voice.SayFile(wav.string()));
    EXPECT_TRUE(Settle([&] { return voice.talking(); }));
    EXPECT_TRUE(Settle([&] { return !voice.talking() && voice.pendingUtterances() == 0; }));
    Step(40);  // the last pieces play out
    realTime = false;
    double sum = 0, diff = 0;
    for (size_t i = 2; i < rendered.size(); ++i) {
      double x = rendered[i], d = x - rendered[i - 2];  // stereo: the previous sample of this channel
      sum += x * x;
      diff += d * d;
    }
    Heard h;
    size_t n = std::max<size_t>(rendered.size(), 1);
    h.rms = std::sqrt(sum / static_cast<double>(n));
    h.brightness = sum > 0 ? std::sqrt(diff / sum) : 0;
    return h;
  }
  // An inside door of the house, the same one on both machines.
  Door& InsideDoor(int i) {
    for (Door* d : app(i).FindObjectsOfType<Door>())
      if (!d->isMain && !d->isWardrobe && d->gameObject().GetComponentInChildren<Collider>()) return *d;
    throw std::runtime_error("no inside door");
  }
  void SetDoor(bool open) {
    for (int i = 0; i < 2; ++i)
      if (InsideDoor(i).isOpened != open) InsideDoor(i).Action(false);
    Step(120);  // the swing
  }
};

TEST_F(VoiceOverRelay, LouderNearThanFarDullerThroughAClosedDoorAndNothingFromTheDead) {
  Door& door = InsideDoor(1);
  Bounds b = door.gameObject().GetComponentInChildren<Collider>()->bounds();
  // Across the doorway: the door's thin side is its normal.
  Vector3 normal = b.size.x < b.size.z ? Vector3(1, 0, 0) : Vector3(0, 0, 1);
  Vector3 at{b.center.x, 0, b.center.z};
  SetDoor(true);
  Vector3 listener = at + normal * 1.5f;

  Stand(at - normal * 1.0f, listener);
  Heard nearOpen = Talk();
  Stand(at - normal * 3.5f, listener);
  Heard farOpen = Talk();
  EXPECT_GT(nearOpen.rms, 0) << "nothing was heard";
  EXPECT_GT(nearOpen.rms, farOpen.rms * 1.5) << "near " << nearOpen.rms << ", far " << farOpen.rms;

  Stand(at - normal * 1.0f, listener);
  SetDoor(false);
  Heard nearClosed = Talk();
  EXPECT_TRUE(app(0).FindObjectOfType<Ghost>()->IsInState<HoldStill>()) << "the ghost was stirred meanwhile";
  EXPECT_GT(nearClosed.rms, 0) << "a closed door muffles a voice; it does not silence it";
  EXPECT_LT(nearClosed.brightness, nearOpen.brightness * 0.8)
      << "through the door " << nearClosed.brightness << ", open " << nearOpen.brightness;

  auto& voice = app(1).Service<ProximityVoice>();
  uint64_t playedBefore = voice.played();
  app(0).FindObjectOfType<GhostSync>()->Kill(&player(0, 0));
  ASSERT_TRUE(Settle([&] { return player(1, 0).isDead; }));
  SetDoor(true);
  Heard dead = Say();  // heard by nobody living, on purpose
  EXPECT_EQ(voice.played(), playedBefore) << "a dead player's voice reached the living";
  EXPECT_GT(voice.dropped(VoiceDrop::NotForTheLiving), 0u);
  EXPECT_LT(dead.rms, nearOpen.rms * 0.05) << "the living heard the dead: " << dead.rms;
  std::printf(
      "heard (rms, brightness): near %.1f %.3f, far %.1f %.3f, through the door %.1f %.3f, dead %.1f\n",
      nearOpen.rms, nearOpen.brightness, farOpen.rms, farOpen.brightness, nearClosed.rms,
      nearClosed.brightness, dead.rms);
}

}  // namespace
}  // namespace sv::game::test
