/*
 * Drives the ghost's body, its view, the death scare and the broken-reader zone in a single app, a
 * frame at a time, and checks what each shows and when. SetUp writes small skins and animator
 * controllers as content; MakeGhost then builds the body around them and records the view's
 * visibility events, which the walk tests read afterwards. ScreamerTest adds a stage of its own
 * through MakeStage. Time is counted in frames of a sixtieth of a second, so 36 frames stand for
 * 0.6 s and 156 for 2.6 s.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/camera/Camera.h"
#include "engine/navigation/NavMeshAgent.h"
#include "engine/physics/Collider.h"
#include "engine/render/Renderer.h"
#include "game/ghost/EMFBrokenZone.h"
#include "game/ghost/GhostPresenter.h"
#include "game/ghost/GhostView.h"
#include "game/ghost/ScreamerScene.h"
#include "game/interactables/HouseFixture.h"

namespace sv::game::test {
namespace {

// The %s takes the object's name. One skinned body and one plain mesh for the eyes give the view a
// renderer of each sort to find, which is why the first test expects exactly one in each list.
constexpr const char* kSkin = R"({"name": "%s", "components": [{"type": "Animator"}], "children": [
    {"name": "Body", "components": [{"type": "SkinnedMeshRenderer"}]},
    {"name": "Eyes", "components": [{"type": "MeshRenderer", "mesh": "Sphere"}]}]})";

std::string Skin(const std::string& name) {
  char buf[512];
  std::snprintf(buf, sizeof buf, kSkin, name.c_str());
  return buf;
}

class GhostBodyTest : public HouseTest {
 protected:
  // Two skins are needed because the scare picks its skin by index in name order; a single file
  // could not show which one was taken.
  void SetUp() override {
    content.Write("GhostSkins/Pale.prefab.json", Skin("Pale"));
    content.Write("GhostSkins/Dark.prefab.json", Skin("Dark"));
    content.Write(
        "Animations/GhostWalking.asset.json",
        R"({"type": "AnimatorController", "fields": {"defaultState": "Walk", "states": ["Walk"]}})");
    // The scare's controller rests in Idle and reaches Scream only through the Screamer trigger,
    // so finding it in Scream proves that the trigger was fired.
    content.Write(
        "Animations/GhostScreamer.asset.json",
        R"({"type": "AnimatorController", "fields": {"defaultState": "Idle", "states": ["Idle", "Scream"],
                      "transitions": [{"trigger": "Screamer", "to": "Scream"}]}})");
  }

  // A long floor and the ghost's body on it, with its skin and view built as the ghost's set-up does.
  void MakeGhost(float speed = 1.0f) {
    // The box is 0.2 thick and centred at -0.1, which puts its top at y = 0. It spans x from -40
    // to 40 and z from -5 to 5, room for a walk from -30 to 30.
    auto& floor = app.CreateObject("Floor").AddComponent<BoxCollider>();
    floor.size = {80, 0.2f, 10};
    floor.transform().SetPosition({0, -0.1f, 0});
    GameObject& body = app.CreateObject("GhostBody");
    body.transform().SetPosition({-30, 0, 0});
    agent = &body.AddComponent<NavMeshAgent>();
    agent->acceleration = 1000;
    body.AddComponent<AudioSource>();
    presenter = &body.AddComponent<GhostPresenter>();
    GameObject* skin = app.Instantiate("GhostSkins/Pale", &body);
    ASSERT_NE(skin, nullptr);
    view = &skin->AddComponent<GhostView>();
    auto walking = app.resources().Load<AnimatorController>("Animations/GhostWalking");
    presenter->Init(view, nullptr, speed, Asset<AnimatorController>(walking));
    view->onVisibilityChanged.AddListener([this](bool seen) { events.push_back({view->walkTime, seen}); });
    app.RunFrames(1);
  }

  struct Seen {
    float walkTime;
    bool seen;
  };
  NavMeshAgent* agent = nullptr;
  GhostPresenter* presenter = nullptr;
  GhostView* view = nullptr;
  std::vector<Seen> events;
};

TEST_F(GhostBodyTest, ViewStartsHiddenWithTheWalkingControllerAndEveryRenderer) {
  MakeGhost();
  EXPECT_FALSE(view->visibility());
  ASSERT_EQ(view->skinnedMeshRenderers.size(), 1u);
  ASSERT_EQ(view->meshRenderers.size(), 1u);
  EXPECT_FALSE(view->meshRenderers[0]->enabled());
  EXPECT_EQ(view->animator->currentState(), "Walk");
  EXPECT_EQ(agent->speed, 1.0f);
  view->SetVisibility(true);
  EXPECT_TRUE(view->visibility());
  EXPECT_TRUE(view->meshRenderers[0]->enabled());
}

// A walk of 3.5 seconds (stopped there), re-targeted at 1.5 s as the hunt does.
TEST_F(GhostBodyTest, AThreeAndAHalfSecondWalkFlickersBySecondsAndEndsHidden) {
  MakeGhost();
  presenter->GoTo({30, 0, 0});
  app.RunFrames(89);
  presenter->GoTo({30, 0, 1});  // keeps the rhythm: walkTime is not reset
  app.RunFrames(120);
  // 210 steps of a sixtieth make 3.5 s, one more than the 89 + 120 frames run here. A second GoTo
  // that reset the time would leave about 2 s.
  EXPECT_NEAR(view->walkTime, 3.5f, 1e-3f);
  ASSERT_EQ(events.size(), 210u);  // one per frame of the walk
  agent->ResetPath();              // the walk ends here
  app.RunFrames(1);
  ASSERT_EQ(events.size(), 211u);
  EXPECT_FALSE(events.back().seen);
  EXPECT_GT(view->walkTime, 3.0f);  // reset only on the frame after the end
  app.RunFrames(1);
  EXPECT_EQ(view->walkTime, 0.0f);

  int seenPerSecond[4] = {}, framesPerSecond[4] = {};
  // The last event is left out: it is the hiding raised when the walk ends, not a frame of the
  // rhythm.
  for (size_t i = 0; i + 1 < events.size(); ++i) {
    float w = events[i].walkTime;
    if (std::fabs(w - std::round(w)) < 1e-3f) continue;  // a whole second: either side is right
    // Cutting off the fraction gives the second's index: a walk time of 1.25 counts under 1. The
    // arrays hold four seconds, so a walk of 4 s or more would run past their end.
    int second = static_cast<int>(w);
    ++framesPerSecond[second];
    seenPerSecond[second] += events[i].seen;
  }
  EXPECT_EQ(seenPerSecond[0], framesPerSecond[0]);  // 0-1 s seen
  EXPECT_EQ(seenPerSecond[1], 0);                   // 1-2 s unseen
  EXPECT_EQ(seenPerSecond[2], framesPerSecond[2]);  // 2-3 s seen
  EXPECT_EQ(seenPerSecond[3], 0);                   // 3-3.5 s unseen
  EXPECT_EQ(framesPerSecond[3], 30);                // 3 s to 3.5 s, the 3 s frame itself left out
  // The events only report: showing is GhostSync's business, so the view itself is still hidden.
  EXPECT_FALSE(view->visibility());
}

TEST_F(GhostBodyTest, TheTutorialGhostStaysSeenWhileWalkingAndIsHiddenOnArrival) {
  MakeGhost(6.0f);
  view->isTutorial = true;
  presenter->GoTo({-18, 0, 0});  // 12 m at 6 m/s: about two seconds, arriving by itself
  app.RunFrames(240);
  // More than 100 frames carry the walk well past its first second, into the stretch where an
  // ordinary ghost goes unseen; a shorter one could pass without showing the difference.
  ASSERT_GT(events.size(), 100u);
  for (size_t i = 0; i + 1 < events.size(); ++i) ASSERT_TRUE(events[i].seen) << "frame " << i;
  EXPECT_FALSE(events.back().seen);
  EXPECT_EQ(view->walkTime, 0.0f);
  EXPECT_NEAR(presenter->position().x, -18.0f, 0.2f);
}

TEST_F(GhostBodyTest, AGoToWithinTheStoppingDistanceRaisesNothing) {
  MakeGhost();
  agent->stoppingDistance = 1.0f;
  // The target is 0.4 m away and the agent stops at 1 m, so there is nothing to walk, and not even
  // the closing hide event may come.
  presenter->GoTo({-29.6f, 0, 0});
  app.RunFrames(60);
  EXPECT_TRUE(events.empty());
}

TEST_F(GhostBodyTest, TeleportHidesTheGhostHereAndJumps) {
  MakeGhost();
  view->SetVisibility(true);
  presenter->TeleportTo({12, 0, 2});
  EXPECT_FALSE(view->visibility());
  EXPECT_NEAR(presenter->position().x, 12.0f, 1e-3f);
  EXPECT_NEAR(presenter->position().z, 2.0f, 1e-3f);
  EXPECT_FALSE(agent->hasPath());
  presenter->TeleportTo({500, 0, 500});  // nowhere near the floor: the body still goes there
  EXPECT_EQ(presenter->position(), (Vector3{500, 0, 500}));
}

TEST_F(GhostBodyTest, EvidenceIsFoundBySlotKindWithoutADraw) {
  auto evidence = [](EvidenceType t) {
    auto e = std::make_shared<Evidence>();
    e->_evidenceType = t;
    return Asset<Evidence>(std::shared_ptr<const Evidence>(e));
  };
  GhostProfile profile;
  // Radio has chance 0, which a draw could never pass; finding it shows that only the slot's
  // presence counts.
  profile.evidences = {{"radio", evidence(EvidenceType::Radio), 0},
                       {"emf", evidence(EvidenceType::EMFReader), 100}};
  MakeGhost();
  presenter->Init(view, &profile, 1.0f, {});
  struct Case {
    EvidenceType type;
    bool found;
  } cases[] = {{EvidenceType::Radio, true},
               {EvidenceType::EMFReader, true},
               {EvidenceType::Sign, false},
               {EvidenceType::HandPrints, false},
               {EvidenceType::None, false}};
  for (auto c : cases) EXPECT_EQ(presenter->TryFindEvidence(c.type), c.found) << static_cast<int>(c.type);
  presenter->Init(view, nullptr, 1.0f, {});
  EXPECT_FALSE(presenter->TryFindEvidence(EvidenceType::Radio));
}

class ScreamerTest : public GhostBodyTest {
 protected:
  void MakeStage() {
    GameObject& stage = app.CreateObject("ScreamerStage");
    stage.transform().SetPosition({100, 0, 100});
    stage.AddComponent<AudioSource>();
    screamer = &stage.AddComponent<ScreamerScene>();
    GameObject& point = app.CreateObject("GhostPosition", &stage);
    // Stage z 100 plus 1.3 gives the world z of 101.3 checked later; the half turn faces the ghost
    // back towards the stage's origin, where the camera stands.
    point.transform().SetLocalPosition({0, 0, 1.3f});
    point.transform().SetLocalRotation(Quaternion::Euler(0, 180, 0));
    screamer->ghostPosition = &point;
    GameObject& cam = app.CreateObject("StageCamera", &stage);
    cam.AddComponent<Camera>();
    cam.SetActive(false);
    auto controller = app.resources().Load<AnimatorController>("Animations/GhostScreamer");
    screamer->Init(Asset<AnimatorController>(controller), 1);  // "Dark": the second by name... of two
    screamer->onScreamerEnd.AddListener([this] { endedAtFrame = app.time().frameCount; });
    Renderer::Of(app);
  }
  ScreamerScene* screamer = nullptr;
  int64_t endedAtFrame = -1;
};

TEST_F(ScreamerTest, TheScareCutsToTheStageScreamsAndEndsAfterTwoPointSixSeconds) {
  MakeStage();
  ASSERT_NE(screamer->ghostSkin(), nullptr);
  EXPECT_EQ(screamer->ghostSkin()->name(), "Pale");  // "Dark" < "Pale": index 1 is Pale
  EXPECT_FALSE(screamer->stageCameraOn());
  int64_t start = app.time().frameCount;
  screamer->Screamer();
  // No frame has run since the call, so the skin, its place and the trigger must all be set within
  // Screamer itself.
  GameObject* skin = screamer->currentSkin();
  ASSERT_NE(skin, nullptr);
  EXPECT_EQ(skin->parent(), screamer->ghostPosition.Get());
  EXPECT_NEAR(Vector3::Distance(skin->transform().position(), {100, 0, 101.3f}), 0.0f, 1e-4f);
  Animator* animator = skin->GetComponent<Animator>();
  ASSERT_NE(animator, nullptr);
  EXPECT_EQ(animator->currentState(), "Scream");
  EXPECT_EQ(animator->firedTriggers(), std::vector<std::string>{"Screamer"});

  app.RunFrames(5);
  EXPECT_FALSE(screamer->stageCameraOn());
  app.RunFrames(1);
  EXPECT_TRUE(screamer->stageCameraOn());  // 0.1 s
  app.RunFrames(1);
  EXPECT_EQ(Renderer::Of(app).headless()->last()->cameras.back(), "StageCamera");
  app.RunFrames(28);
  EXPECT_TRUE(Plays("Ghost_scream").empty());
  app.RunFrames(1);
  auto scream = Plays("Ghost_scream");
  ASSERT_EQ(scream.size(), 1u);  // 0.6 s
  EXPECT_EQ(scream[0].source, "ScreamerStage");

  // 36 frames have passed, and 117 more make 153, three short of the end at 156; the next ten go
  // past it.
  app.RunFrames(117);
  EXPECT_EQ(endedAtFrame, -1);
  app.RunFrames(10);
  EXPECT_NEAR(static_cast<double>(endedAtFrame - start), 156.0, 1.0);  // 2.6 s
  EXPECT_FALSE(screamer->stageCameraOn());
  EXPECT_EQ(screamer->currentSkin(), nullptr);
  EXPECT_EQ(screamer->ghostPosition->children().size(), 0u);

  screamer->Screamer();  // a second death scares again
  EXPECT_NE(screamer->currentSkin(), nullptr);
}

TEST_F(ScreamerTest, TheLastTwoSecondsPassWhileTheGameIsPaused) {
  MakeStage();
  int64_t start = app.time().frameCount;
  screamer->Screamer();
  app.RunFrames(36);
  ASSERT_EQ(Plays("Ghost_scream").size(), 1u);
  app.time().timeScale = 0;  // the death pauses nothing that the scare needs
  // 36 + 125 is 161 frames, a little past the end at 156. A wait on scaled time would stand still
  // at scale 0 and leave endedAtFrame at -1.
  app.RunFrames(125);
  EXPECT_NEAR(static_cast<double>(endedAtFrame - start), 156.0, 1.0);
}

// Stands in for the EMF reader: a carried object the zone can break.
class StandInReader : public Component, public EMFBreakable {
  SV_COMPONENT(StandInReader, Component)
 public:
  std::vector<bool> calls;
  void SetBrokenStatus(bool isBroken) override { calls.push_back(isBroken); }
};

TEST_F(GhostBodyTest, TheZoneBreaksAReaderCarriedInAndRepairsItCarriedOut) {
  GameObject& zoneObj = app.CreateObject("EMFBrokenZone");
  zoneObj.transform().SetPosition({0, 1, 0});
  auto& box = zoneObj.AddComponent<BoxCollider>();
  box.isTrigger = true;
  // Centred at (0, 1, 0), the box spans x and z from -2 to 2 and y from 0 to 2. The reader has no
  // collider of its own, so the zone must find it by position rather than by a trigger event.
  box.size = {4, 2, 4};
  EMFBrokenZone& zone = zoneObj.AddComponent<EMFBrokenZone>();
  GameObject& readerObj = app.CreateObject("EMFReader");
  readerObj.transform().SetPosition({10, 1, 0});
  StandInReader& reader = readerObj.AddComponent<StandInReader>();
  // The reader exists by now; a zone without one ends its watch, as the next test shows.
  zone.Init(true);
  zone.Activate();
  EXPECT_EQ(zone.emfReader(), &reader);
  app.RunFrames(10);
  EXPECT_TRUE(reader.calls.empty());

  readerObj.transform().SetPosition({1, 1, 1});
  app.RunFrames(1);
  EXPECT_EQ(reader.calls, std::vector<bool>{true});  // at once
  app.RunFrames(30);
  EXPECT_EQ(reader.calls.size(), 1u);  // once per entry, not per frame
  readerObj.transform().SetPosition({3, 1, 0});
  app.RunFrames(1);
  EXPECT_EQ(reader.calls, (std::vector<bool>{true, false}));
  readerObj.transform().SetPosition({-1.5f, 0.5f, 1.5f});
  app.RunFrames(1);
  EXPECT_EQ(reader.calls, (std::vector<bool>{true, false, true}));

  // Switched off with the reader still inside and broken, so that a zone still watching would be
  // caught by a fourth call.
  zone.Deactivate();
  readerObj.transform().SetPosition({10, 1, 0});
  app.RunFrames(5);
  EXPECT_EQ(reader.calls.size(), 3u);  // no watch, no repair
}

TEST_F(GhostBodyTest, TheZoneLivesOnTheMasterClientOnlyAndWatchesNothingWithoutAReader) {
  GameObject& zoneObj = app.CreateObject("EMFBrokenZone");
  zoneObj.AddComponent<BoxCollider>().isTrigger = true;
  EMFBrokenZone& zone = zoneObj.AddComponent<EMFBrokenZone>();
  zone.Init(true);
  zone.Activate();
  app.RunFrames(3);
  EXPECT_EQ(zone.emfReader(), nullptr);
  EXPECT_EQ(app.routines().Count(), 0u);  // the watch ended at once

  GameObject& other = app.CreateObject("OtherZone");
  // A zone told it is not on the master client removes its whole object, which is gone a frame
  // later.
  other.AddComponent<EMFBrokenZone>().Init(false);
  app.RunFrames(1);
  EXPECT_EQ(app.FindObject("OtherZone"), nullptr);
}

}  // namespace
}  // namespace sv::game::test
