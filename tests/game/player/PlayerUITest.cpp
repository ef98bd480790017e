/*
 * Checks the HUD of a player: what the centre of the view rests on, which prompt, cursor and
 * buttons follow from it, and how panic is shown. Most tests move an object in front of the
 * camera, let a frame run so that the focus is worked out anew, and then press a key or button.
 * Member 0 is the master client, whose pick-ups take effect at once. Another member has to wait
 * for the master's answer, and a test with a delayed hub covers that. Locks, evidence kinds and
 * positions are set on both members' copies, so that the two games agree.
 */
#include "game/player/PlayerUI.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "LocationFixture.h"
#include "engine/KeyValueStore.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "game/interactables/InteractableObject.h"
#include "game/interactables/LeaveGame.h"
#include "game/loot/WeightedItem.h"

namespace sv::game::test {
namespace {

constexpr int32_t kEmf = 15;
constexpr int32_t kRadio = 19;
constexpr int32_t kNoteView = 17;  // the shipped note, whose evidence kind (Sign) alone would offer a use

class PlayerUITest : public ::testing::Test {
 protected:
  void SetUp() override { team.Start(); }
  void TearDown() override {
    if (HasFailure()) team.DumpLogs();
  }
  PlayerUI& Ui(int member = 0) { return *team.LocalPlayer(member)->playerUI(); }
  bool Shown(const Ref<Button>& b) { return b->gameObject().activeSelf(); }
  bool Shown(const Ref<GameObject>& o) { return o->activeSelf(); }
  // Puts the tool (on every member) where member 0 looks, `distance` metres away, and lets a frame run.
  ToolItem* InSight(int32_t viewId, float distance) {
    Transform& cam = team.CameraOf(0)->transform();
    Vector3 at = cam.position() + cam.forward() * distance;
    for (int i = 0; i < team.size(); ++i) team.ToolById(i, viewId)->transform().SetPosition(at);
    team.Step();
    return team.ToolById(0, viewId);
  }
  void Press(KeyCode key) {
    team.app(0).input().PressKey(key);
    // The key takes effect in the frame that runs here, so callers can check the outcome straight
    // away.
    team.Step();
  }
  LocationFixture team{{.members = 2}};
};

struct RangeCase {
  const char* label;
  float distance;
  bool focused;
};

class PlayerUIRange : public PlayerUITest, public ::testing::WithParamInterface<RangeCase> {};

TEST_P(PlayerUIRange, TheCentreRayFocusesWhatIsWithinReach) {
  // The cases place the limit of reach between 2.3 and 2.8 m. Beyond it the focus, the prompt and
  // the action button go together, while the crosshair stays.
  ToolItem* emf = InSight(kEmf, GetParam().distance);
  bool f = GetParam().focused;
  EXPECT_EQ(Ui().focusedTool(), f ? emf : nullptr);
  EXPECT_EQ(Ui().objectNameText->text, f ? "F  Take EMF detector" : "");
  EXPECT_TRUE(Shown(Ui().cursor)) << "the crosshair shows whether or not it rests on something";
  EXPECT_FALSE(Shown(Ui().cursorBlocked));
  EXPECT_EQ(Shown(Ui().actionButton), f);
}

INSTANTIATE_TEST_SUITE_P(Distances, PlayerUIRange,
                         ::testing::Values(RangeCase{"Near", 1.0f, true}, RangeCase{"JustInside", 2.3f, true},
                                           RangeCase{"Beyond", 2.8f, false}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(PlayerUITest, FPicksUpTheFocusedToolAndQDropsIt) {
  ToolItem* emf = InSight(kEmf, 1.5f);
  Press(KeyCode::F);
  ASSERT_EQ(team.LocalPlayer(0)->inventory->currentTool(), emf);
  EXPECT_TRUE(Shown(Ui().dropButton));
  EXPECT_TRUE(Shown(Ui().useButton)) << "the EMF reader has an evidence kind";
  // The holder sees the tool in hand in the same frame. The other member needs these frames for
  // the call to arrive, and then shows its own copy of the tool in its copy of the player.
  team.Step(2);
  EXPECT_EQ(team.PlayerOf(1, 0)->inventory->currentTool(), team.ToolById(1, kEmf));
  Press(KeyCode::Q);
  EXPECT_FALSE(team.LocalPlayer(0)->inventory->hasTool());
  EXPECT_FALSE(Shown(Ui().dropButton));
  EXPECT_FALSE(Shown(Ui().useButton));
}

TEST_F(PlayerUITest, TheActionButtonTakesTheFocusedToolAndTheUseButtonUsesIt) {
  ToolItem* radio = InSight(kRadio, 1.5f);
  ASSERT_TRUE(Ui().actionButton->Press());
  ASSERT_EQ(team.LocalPlayer(0)->inventory->currentTool(), radio);
  ASSERT_TRUE(Ui().useButton->Press());
  // Using the tool has to show on both members, so the frames let the call reach them before
  // either copy is read.
  team.Step(2);
  EXPECT_TRUE(radio->isUsed);
  EXPECT_TRUE(team.ToolById(1, kRadio)->isUsed);
}

TEST_F(PlayerUITest, TheActionButtonFollowsTheFocusWhileItStaysAndWhenItChanges) {
  // The button keeps its action over frames of looking at the same thing, drops it when the tool is
  // locked in sight or moved out of it, and takes up the next thing looked at.
  Transform& cam = team.CameraOf(0)->transform();
  ToolItem* radio = InSight(kRadio, 1.5f);
  ASSERT_EQ(Ui().focusedTool(), radio);
  // Many frames with an unchanged focus: an action hooked up when the focus begins must still be
  // there at the end, and not pile up.
  team.Step(30);
  for (int i = 0; i < 2; ++i) team.ToolById(i, kRadio)->SetLock(true);
  team.Step();
  // The result of the press is left unchecked on purpose, as what counts is that no `SyncPickUp`
  // comes of it.
  Ui().actionButton->Press();
  team.Step(2);
  EXPECT_EQ(team.CountReceived(0, "SyncPickUp"), 0) << "locked while in sight";
  // Unlocked again before the tool is put 2 m behind the camera, so that in the next press being
  // out of sight is the sole thing in the way.
  for (int i = 0; i < 2; ++i) team.ToolById(i, kRadio)->SetLock(false);
  for (int i = 0; i < 2; ++i)
    team.ToolById(i, kRadio)->transform().SetPosition(cam.position() - cam.forward() * 2);
  team.Step();
  ASSERT_EQ(Ui().focusedTool(), nullptr);
  Ui().actionButton->Press();
  team.Step(2);
  EXPECT_EQ(team.CountReceived(0, "SyncPickUp"), 0) << "out of sight";

  // From the panel straight to the radio: the button takes the radio and leaves the panel alone.
  GameObject* panel = team.app(0).FindObject("Panel");
  // Kept so the panel can go back to its place. Left in front, it would share the spot with the
  // radio and the ray could meet either.
  Vector3 panelAt = panel->transform().position();
  panel->transform().SetPosition(cam.position() + cam.forward() * 1.5f);
  team.Step(30);
  ASSERT_NE(Ui().focusedInteractable(), nullptr);
  panel->transform().SetPosition(panelAt);
  InSight(kRadio, 1.5f);
  ASSERT_EQ(Ui().focusedTool(), radio);
  ASSERT_TRUE(Ui().actionButton->Press());
  team.Step(2);
  EXPECT_EQ(team.LocalPlayer(0)->inventory->currentTool(), radio);
  // View 5 carries the calls for interactable objects, so an empty list shows that the panel's
  // action was dropped when the focus moved on.
  EXPECT_TRUE(team.Received(0, 5).empty()) << "the panel looked at before was not acted on";
}

// The prompt names the key while a use would act, and only then; a thing without a name shows none.
TEST_F(PlayerUITest, ThePromptGivesTheKeyOnlyWhileAUseWouldAct) {
  Transform& cam = team.CameraOf(0)->transform();
  GameObject& truck = team.app(0).CreateObject("TruckPanel");
  auto& panel = truck.AddComponent<LeaveGame>();
  // The centre ray finds objects by their colliders, so without this box the new object would not
  // be focused.
  truck.AddComponent<BoxCollider>().size = {0.6f, 0.6f, 0.1f};
  truck.transform().SetPosition(cam.position() + cam.forward() * 1.5f);
  team.Step();
  ASSERT_EQ(Ui().focusedInteractable(), &panel);
  EXPECT_EQ(Ui().objectNameText->text, "F  Truck: start the hunt");
  EXPECT_FALSE(Shown(Ui().cursorBlocked));
  // One use done and the cooldown running: the prompt changes to the next step and loses its key,
  // and the blocked cursor joins the crosshair instead of replacing it.
  panel.useCount = 1;
  panel.cooldown = true;
  team.Step();
  EXPECT_EQ(Ui().objectNameText->text, "Truck: drive away (after 5 s)");
  EXPECT_TRUE(Shown(Ui().cursorBlocked));
  EXPECT_TRUE(Shown(Ui().cursor));
  // Put back so that the prompt carries a key again. Otherwise the rebinding below would have
  // nothing to show.
  panel.useCount = 0;
  panel.cooldown = false;

  team.app(0).store().SetString("Key.Act", "E");  // rebound on the desktop
  team.Step();
  EXPECT_EQ(Ui().objectNameText->text, "E  Truck: start the hunt") << "the prompt names the bound key";
  // The truck has to go first, because the panel is about to take the very same spot in front of
  // the camera.
  team.app(0).Destroy(truck);
  GameObject* unnamed = team.app(0).FindObject("Panel");
  unnamed->transform().SetPosition(cam.position() + cam.forward() * 1.5f);
  team.Step(2);
  ASSERT_NE(Ui().focusedInteractable(), nullptr);
  // The object is in focus and yet has no text, not even the key alone.
  EXPECT_EQ(Ui().objectNameText->text, "");
}

TEST_F(PlayerUITest, ALockedToolShowsTheBlockedCursorAndCannotBeTaken) {
  for (int i = 0; i < 2; ++i) team.ToolById(i, kEmf)->SetLock(true);
  InSight(kEmf, 1.5f);
  EXPECT_TRUE(Shown(Ui().cursorBlocked));
  EXPECT_EQ(Ui().objectNameText->text, "EMF detector locked");
  // The button is still offered on a locked tool, so both ways of taking it, button and key, are
  // tried. The count of zero shows that no pick-up went out at all.
  EXPECT_TRUE(Shown(Ui().actionButton));
  Ui().actionButton->Press();
  Press(KeyCode::F);
  EXPECT_FALSE(team.LocalPlayer(0)->inventory->hasTool());
  EXPECT_EQ(team.CountReceived(0, "SyncPickUp"), 0);
}

TEST_F(PlayerUITest, LookingAtAnotherToolWhileHoldingOneOffersNothing) {
  ToolItem* emf = InSight(kEmf, 1.5f);
  Press(KeyCode::F);
  ASSERT_EQ(team.LocalPlayer(0)->inventory->currentTool(), emf);
  InSight(kRadio, 1.5f);
  EXPECT_TRUE(Shown(Ui().actionButton));
  EXPECT_EQ(Ui().objectNameText->text, "Radio (hands full)");
  Ui().actionButton->Press();
  Press(KeyCode::F);
  EXPECT_EQ(team.LocalPlayer(0)->inventory->currentTool(), emf);
  // The one call is the EMF detector's. Had the button or the key acted on the radio, there would
  // be a second.
  EXPECT_EQ(team.CountReceived(0, "SyncPickUp"), 1);
}

struct UseButtonCase {
  const char* label;
  int32_t viewId;
  bool noEvidence;
  bool useShown;
};

class PlayerUIUseButton : public PlayerUITest, public ::testing::WithParamInterface<UseButtonCase> {};

TEST_P(PlayerUIUseButton, IsOfferedOnlyForToolsThatHaveAUse) {
  const UseButtonCase& c = GetParam();
  // Cleared on both members before the tool is taken. The EMF detector normally offers a use, so
  // the missing button can then be put down to its evidence kind.
  if (c.noEvidence)
    for (int i = 0; i < 2; ++i) team.ToolById(i, c.viewId)->targetEvidence = EvidenceType::None;
  InSight(c.viewId, 1.5f);
  Press(KeyCode::F);
  team.Step(2);
  ASSERT_TRUE(team.LocalPlayer(0)->inventory->hasTool());
  EXPECT_TRUE(Shown(Ui().dropButton));
  EXPECT_EQ(Shown(Ui().useButton), c.useShown);
}

// On a member that is not the master client a pick-up is a request: the buttons wait for the master's
// answer and then show what the hand holds, or stay off when the answer is no.
TEST(PlayerUIOnAMember, TheToolButtonsFollowTheHandOnceTheMastersAnswerLands) {
  // The delay keeps the master's answer away for some frames, which makes the time between asking
  // and holding visible to the checks.
  LocationFixture team{{.members = 2, .hub = {.delay = 0.05}}};
  team.Start();
  // The whole test rests on member 1 having to ask, so this is settled first.
  ASSERT_FALSE(team.client(1).IsMasterClient());
  PlayerUI& ui = *team.LocalPlayer(1)->playerUI();
  Inventory& hand = *team.LocalPlayer(1)->inventory;
  auto shown = [](const Ref<Button>& b) { return b->gameObject().activeSelf(); };
  auto inSight = [&](ToolItem* tool) {
    for (int i = 0; i < team.size(); ++i) {
      ToolItem* copy = team.ToolById(i, tool->viewId());
      // Placed before member 1 this time, on both members. The velocity is then zeroed so that a
      // tool with a rigid body does not carry on with an earlier motion.
      team.PlaceInFront(1, copy->gameObject(), 1.5f);
      if (auto* body = copy->GetComponent<Rigidbody>()) body->SetVelocity(Vector3::Zero());
    }
    team.RunFor(0.3);  // past the position updates already on their way
    ASSERT_EQ(ui.focusedTool(), tool);
  };
  auto take = [&](ToolItem* tool) {
    inSight(tool);
    team.app(1).input().PressKey(KeyCode::F);
    // Just one frame: the request is out, but with the hub's delay no answer can be back. The half
    // second at the end of `take` covers the way there and back.
    team.Step();
    EXPECT_FALSE(shown(ui.dropButton)) << "asked for, not yet held";
    EXPECT_FALSE(shown(ui.useButton)) << "asked for, not yet held";
    team.RunFor(0.5);
  };

  // Loot, whose evidence kind is None: it can be dropped, not used.
  WeightedItem* loot = nullptr;
  // Takes the first loot that is light enough for this hand and has no evidence kind. Heavier loot
  // could be refused for its weight and would say nothing about the buttons.
  for (WeightedItem* w : team.app(1).FindObjectsOfType<WeightedItem>())
    if (!loot && hand.CanCarryWeight(w->Weight()) && w->targetEvidence == EvidenceType::None) loot = w;
  ASSERT_NE(loot, nullptr);
  take(loot);
  ASSERT_EQ(hand.currentTool(), loot);
  EXPECT_TRUE(shown(ui.dropButton));
  EXPECT_FALSE(shown(ui.useButton));
  ASSERT_TRUE(ui.dropButton->Press());
  team.RunFor(0.5);
  EXPECT_FALSE(hand.hasTool());
  EXPECT_FALSE(shown(ui.dropButton));

  // A tool with a use: both, once it is in the hand.
  take(team.ToolById(1, kRadio));
  ASSERT_EQ(hand.currentTool(), team.ToolById(1, kRadio));
  EXPECT_TRUE(shown(ui.dropButton));
  EXPECT_TRUE(shown(ui.useButton));
  ASSERT_TRUE(ui.dropButton->Press());
  team.RunFor(0.5);

  // The master client reaches for the reader in the moment member 1 asks for it: member 1 is refused.
  inSight(team.ToolById(1, kEmf));
  team.app(1).input().PressKey(KeyCode::F);
  team.Step();
  // Member 1's request is still on its way when the master client takes the reader. It lands after
  // that and is refused, so the reader stays with member 0 on both machines.
  ASSERT_TRUE(team.LocalPlayer(0)->inventory->TryPickUp(team.ToolById(0, kEmf)));
  team.RunFor(0.5);
  EXPECT_EQ(team.PlayerOf(1, 0)->inventory->currentTool(), team.ToolById(1, kEmf));
  EXPECT_FALSE(hand.hasTool());
  EXPECT_TRUE(team.app(0).log().Contains("refused: someone holds it"));
  EXPECT_FALSE(shown(ui.dropButton)) << "refused: nothing to drop";
  EXPECT_FALSE(shown(ui.useButton));
}

// The radio has an evidence kind and offers a use, and the EMF detector loses its kind and with it
// the button. The note keeps its kind and still gets no button, so the kind alone does not decide.
INSTANTIATE_TEST_SUITE_P(Held, PlayerUIUseButton,
                         ::testing::Values(UseButtonCase{"EvidenceTool", kRadio, false, true},
                                           UseButtonCase{"NoEvidence", kEmf, true, false},
                                           UseButtonCase{"Note", kNoteView, false, false}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(PlayerUITest, AnInteractableObjectInSightActsThroughTheDispatcherOnEveryMember) {
  GameObject* panel = team.app(0).FindObject("Panel");
  Transform& cam = team.CameraOf(0)->transform();
  panel->transform().SetPosition(cam.position() + cam.forward() * 1.5f);
  team.Step();
  EXPECT_EQ(Ui().focusedInteractable(), panel->GetComponent<InteractableObject>());
  EXPECT_EQ(Ui().focusedTool(), nullptr);
  EXPECT_TRUE(Shown(Ui().cursor));
  EXPECT_TRUE(Shown(Ui().actionButton));
  // The key and then the button, hence two interactions. Each comes back as a `SyncAction` with
  // the panel's id, 7, so both members list two calls, the acting one included.
  Press(KeyCode::F);
  ASSERT_TRUE(Ui().actionButton->Press());
  team.Step(2);
  for (int i = 0; i < 2; ++i) {
    auto calls = team.Received(i, 5);
    ASSERT_EQ(calls.size(), 2u) << "member " << i;
    EXPECT_EQ(calls[0].name, "SyncAction");
    EXPECT_EQ(calls[0].args, "7");
    EXPECT_EQ(calls[1].args, "7");
  }
}

TEST_F(PlayerUITest, PanicPulsesWithItsSoundsOnceAndStopsOnlyAtOpacityZero) {
  PlayerUI& ui = Ui();
  ui.DoPanic();
  EXPECT_TRUE(Shown(ui.panicHole));
  std::vector<float> alpha;
  // Samples the opacity once per frame, long enough for at least two full pulses.
  for (int f = 0; f < 240; ++f) {
    team.Step();
    alpha.push_back(ui.panicFader()->alpha);
  }
  EXPECT_EQ(team.Plays(0, "GameSounds/Heartbeat").size(), 1u);
  EXPECT_EQ(team.Plays(0, "GameSounds/Player_panick").size(), 1u);
  int pulses = 0;
  // Counts the frames in which the opacity arrives at 1 from below, so staying at 1 is not counted
  // twice: 0.9, 1, 1, 0.9, 1 gives 2.
  for (size_t k = 1; k < alpha.size(); ++k) pulses += alpha[k] == 1.0f && alpha[k - 1] < 1.0f;
  EXPECT_GE(pulses, 2) << "it keeps pulsing";
  EXPECT_GE(*std::min_element(alpha.begin(), alpha.end()), 0.0f);
  EXPECT_LE(*std::max_element(alpha.begin(), alpha.end()), 1.0f);

  // Stop partway up a fade-in: silence at once, the pulse runs on down to 0 and ends there.
  while (!(ui.panicFader()->alpha > 0.3f && ui.panicFader()->alpha < 0.9f)) team.Step();
  // The loop above picked a frame with the opacity between 0.3 and 0.9, so a stop that cut the
  // pulse off would show as zero after the next frame.
  ui.StopPanic();
  EXPECT_EQ(team.app(0).log().Count("Stop panic"), 1);
  EXPECT_FALSE(ui.camera->GetComponent<AudioSource>()->isPlaying());
  team.Step();
  EXPECT_GT(ui.panicFader()->alpha, 0.0f) << "not cut off mid pulse";
  // Caps the wait at 300 frames, so a pulse that does not end fails the check below instead of
  // hanging the test.
  int frames = 0;
  while (ui.isPanicking() && frames++ < 300) team.Step();
  EXPECT_FALSE(ui.isPanicking());
  EXPECT_EQ(ui.panicFader()->alpha, 0.0f);
  // Another second shows that no new pulse begins after the last one has faded out.
  team.RunFor(1.0);
  EXPECT_EQ(ui.panicFader()->alpha, 0.0f);
  EXPECT_TRUE(Shown(ui.panicHole)) << "the vignette stays up, transparent";
}

TEST_F(PlayerUITest, StoppingAPanicThatNeverShowedOnlySilences) {
  PlayerUI& ui = Ui();
  // Called with no panic before it. The stop is still logged, but the vignette must stay hidden,
  // unlike after a real panic, where it remains up and transparent.
  ui.StopPanic();
  EXPECT_FALSE(ui.isPanicking());
  EXPECT_FALSE(Shown(ui.panicHole));
  EXPECT_EQ(team.app(0).log().Count("Stop panic"), 1);
}

}  // namespace
}  // namespace sv::game::test
