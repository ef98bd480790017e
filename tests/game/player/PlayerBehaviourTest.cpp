/*
 * Plays out a team of three and checks that what one member says, carries or suffers reaches the
 * copies of that player the others hold. A test acts on a member's own player, got from
 * `LocalPlayer(i)`, or feeds input to `app(i)`, then lets frames run so that the calls and moves
 * arrive. It then reads the copies through `PlayerOf(i, k)`, which is member i's copy of member
 * k's player. Member 0 is the master client, so the listeners that stand in for the ghost sit on
 * its copies. Checks made before enough frames have run would still see the old state.
 */
#include "game/player/PlayerBehaviour.h"

#include <gtest/gtest.h>

#include "LocationFixture.h"
#include "engine/render/Animator.h"
#include "engine/render/Renderer.h"
#include "game/ghost/ScreamerScene.h"
#include "game/persistence/SkinDataBase.h"
#include "game/player/HandPoint.h"
#include "game/player/PhraseContainer.h"

namespace sv::game::test {
namespace {

constexpr int32_t kEmf = 15;

class PlayerBehaviourTest : public ::testing::Test {
 protected:
  void SetUp() override { team.Start(); }
  void TearDown() override {
    if (HasFailure()) team.DumpLogs();
  }
  // The press has to be accepted, so a panel still blocked by an earlier phrase fails here. The
  // assertions return from this helper alone: the calling test runs on after such a failure.
  void Say(int member, Phrase phrase) {
    PhraseButton* b = team.LocalPlayer(member)->phraseContainer->ButtonFor(phrase);
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(b->button->Press());
  }
  // The ghost's part: what the master client's copies of the players report.
  struct Heard {
    int32_t actor;
    Phrase phrase;
    Vector3 where;
  };
  // Hooks a listener to each player found in the master client's game. Phrases gather in `heard`
  // as later frames run, so call this after the team has started and before anyone speaks.
  std::vector<Heard> ListenAsGhost() {
    std::vector<Heard>* out = &heard;
    for (PlayerBehaviour* p : team.app(0).FindObjectsOfType<PlayerBehaviour>()) {
      // Taken by value into the listener, so an entry names the copy that raised the event and a
      // phrase credited to the wrong player shows up.
      int32_t actor = p->ownerActor();
      p->onPlayerSaidPhrase.AddListener([out, actor](Phrase ph, Vector3 at) {
        out->push_back({actor, ph, at});
      });
    }
    return {};
  }
  // Stands before `team` because members are destroyed in reverse order: the players, whose
  // listeners hold a pointer to this vector, go first.
  std::vector<Heard> heard;
  LocationFixture team{{.members = 3}};
};

TEST_F(PlayerBehaviourTest, EachMembersPhraseReachesTheGhostOnTheMasterThroughTheTwoCalls) {
  ListenAsGhost();
  for (int speaker = 0; speaker < 3; ++speaker) {
    SCOPED_TRACE("speaker " + std::to_string(speaker));
    // Emptied per speaker, so that the size of 1 below counts this round's phrase and no earlier
    // one.
    heard.clear();
    // Speaker 1 says something else than 0 and 2, so a handler that passed on a fixed or stale
    // phrase would fail.
    Phrase phrase = speaker == 1 ? Phrase::AreYouAngry : Phrase::GiveMeASign;
    Say(speaker, phrase);
    team.Step(3);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].actor, team.client(speaker).LocalActorNumber());
    EXPECT_EQ(heard[0].phrase, phrase);
    // The reported place is compared with the master's own copy of the speaker, not with the
    // speaker's machine, since the event is raised on that copy.
    EXPECT_LT(Vector3::Distance(heard[0].where, team.PlayerOf(0, speaker)->transform().position()), 1e-4f);
    team.RunFor(1.5);  // past the panel's block
  }
  // One OnSyncSaidPhrase per phrase everywhere; SaidPhraseToMasterGhost only on the master client.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(team.CountReceived(i, "OnSyncSaidPhrase"), 3) << "member " << i;
  // Three speakers make three calls here, the master client's own phrase included: it takes the
  // same route as the others' phrases.
  EXPECT_EQ(team.CountReceived(0, "SaidPhraseToMasterGhost"), 3);
  EXPECT_EQ(team.CountReceived(1, "SaidPhraseToMasterGhost"), 0);
  EXPECT_EQ(team.CountReceived(2, "SaidPhraseToMasterGhost"), 0);
}

TEST_F(PlayerBehaviourTest, ASpeakerHearsTheirOwnVoiceOnceAndTheOthersHearItFromTheAvatar) {
  // Member 1 speaks in the "Female" voice (its skin's, and its own property).
  Say(1, Phrase::GiveMeASign);
  team.Step(3);
  const std::string clip = "PhrasesSound/Female/GiveMeASign";
  // The speaker's machine must play the clip a single time, from the camera. A second play would
  // mean that the speaker's own call, coming back, was voiced again.
  auto own = team.Plays(1, clip);
  ASSERT_EQ(own.size(), 1u);
  EXPECT_EQ(own[0].source, "Camera");
  for (int i : {0, 2}) {
    auto plays = team.Plays(i, clip);
    ASSERT_EQ(plays.size(), 1u) << "member " << i;
    SkinData* skin = team.PlayerOf(i, 1)->skin->GetComponent<SkinData>();
    // On the other machines the sound hangs on the head of the speaker's skin. With a spatial
    // blend of 1 it is fully positional, so its loudness depends on where that head is.
    EXPECT_EQ(plays[0].sourceObject, skin->head().gameObject().instanceId()) << "member " << i;
    EXPECT_FLOAT_EQ(plays[0].params.spatialBlend, 1);
    EXPECT_FLOAT_EQ(plays[0].params.minDistance, 0.5f);
    EXPECT_FLOAT_EQ(plays[0].params.maxDistance, 2);
  }
  // The panel blocks every phrase button for 1.25 s after any press.
  PhraseContainer* panel = team.LocalPlayer(1)->phraseContainer.Get();
  // Just three frames have passed since the press, and another phrase is tried, which shows that
  // the block covers the whole panel and not the pressed button alone. The 1.3 s that follow
  // outlast the 1.25 s block.
  EXPECT_FALSE(panel->ButtonFor(Phrase::AreYouAngry)->button->Press());
  team.RunFor(1.3);
  EXPECT_TRUE(panel->ButtonFor(Phrase::AreYouAngry)->button->Press());
}

TEST_F(PlayerBehaviourTest, APhraseCannotBePutInAnotherPlayersMouth) {
  ListenAsGhost();
  // Member 2 sends on its own view, naming member 1's player.
  PlayerBehaviour* self = team.LocalPlayer(2);
  // The call travels on member 2's view while its argument carries the view id of member 1's
  // player. Receivers have to compare the two and drop the call: neither the ghost's listener nor
  // member 1's speakers may get anything from it.
  self->networkView->RPC("OnSyncSaidPhrase", net::RemoteTarget::All, Phrase::GiveMeASign,
                         team.PlayerOf(2, 1)->networkView->viewId);
  team.Step(3);
  EXPECT_TRUE(heard.empty());
  EXPECT_TRUE(team.Plays(1, "PhrasesSound/Female/GiveMeASign").empty());
}

TEST_F(PlayerBehaviourTest, AvatarsCarryTheOwnersSkinAndHandAndKeepNoneOfTheFirstPersonParts) {
  // Loaded from the same content as the game's, so the expected skin names follow the data instead
  // of being repeated here.
  SkinDataBase skins(team.app(0));
  skins.LoadSkins();
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 3; ++k) {
      SCOPED_TRACE("member " + std::to_string(i) + "'s copy of " + std::to_string(k));
      PlayerBehaviour* p = team.PlayerOf(i, k);
      ASSERT_NE(p, nullptr);
      // Of the nine pairs, the three with i == k are a member's own player: it has the HUD, camera
      // and flash light and no skin. The other six are avatars, for which the reverse holds.
      if (i == k) {
        EXPECT_NE(p->playerUI(), nullptr);
        EXPECT_NE(p->camera.Get(), nullptr);
        EXPECT_TRUE(p->flashLight->activeSelf()) << "the set-up switches the flash light on once";
        EXPECT_EQ(p->skin.Get(), nullptr);
        continue;
      }
      EXPECT_EQ(p->playerUI(), nullptr);
      EXPECT_EQ(p->camera.Get(), nullptr);
      EXPECT_EQ(p->currentPlayer.Get(), nullptr);
      EXPECT_EQ(p->flashLight.Get(), nullptr);
      EXPECT_EQ(p->headLight.Get(), nullptr);
      EXPECT_EQ(p->cucumber.Get(), nullptr);
      for (Canvas* c : p->gameObject().GetComponentsInChildren<Canvas>(true))
        EXPECT_EQ(c->renderMode, RenderMode::WorldSpace)
            << "the HUD's canvas is gone; only the name tag's stays";
      ASSERT_NE(p->skin.Get(), nullptr);
      EXPECT_EQ(p->skin->name(), skins.GetSkinByID(LocationFixture::SkinIdOf(k))->root.value("name", ""));
      EXPECT_EQ(p->skin->parent()->name(), "PlayerSkin");
      // Members 0 and 2 come out as Male and member 1 as Female, which is why member 1's phrases
      // are looked for under the Female folder in the voice test.
      EXPECT_EQ(p->playerSex(), k % 2 == 0 ? "Male" : "Female");
      EXPECT_NE(p->inventory->hand()->GetComponentInParent<HandPoint>(), nullptr);
    }
}

TEST_F(PlayerBehaviourTest, AvatarsAnimateFromTheSynchronisedMoves) {
  // This is the animator on member 0's copy of member 1, while the input goes to member 1's game.
  // It can change only through what arrives over the network.
  Animator* a = team.PlayerOf(0, 1)->animator.Get();
  ASSERT_NE(a, nullptr);
  // Lets the avatar settle after the start, so that the idle state is established before the stick
  // moves.
  team.RunFor(0.3);
  EXPECT_FALSE(a->GetBool("IsWalking"));
  team.app(1).input().SetJoystick({0, 1});
  team.RunFor(0.6);
  EXPECT_TRUE(a->GetBool("IsWalking"));
  EXPECT_FALSE(a->GetBool("HasTool"));
  team.app(1).input().SetJoystick({0, 0});
  // A tool has to be handed over as the copy belonging to the same member's game, hence
  // `ToolById(1, ...)` for member 1's inventory.
  ASSERT_TRUE(team.LocalPlayer(1)->inventory->TryPickUp(team.ToolById(1, kEmf)));
  team.RunFor(0.6);
  EXPECT_FALSE(a->GetBool("IsWalking"));
  EXPECT_TRUE(a->GetBool("HasTool"));
  // The held tool shows in the avatar's hand.
  EXPECT_NE(team.ToolById(0, kEmf)->gameObject().GetComponentInParent<HandPoint>(), nullptr);
}

TEST_F(PlayerBehaviourTest, PanicOnlyForTheLivingInsideTheHouse) {
  PlayerBehaviour* p = team.LocalPlayer(0);
  p->TryDoPanic();
  EXPECT_TRUE(p->playerUI()->isPanicking()) << "the spawn points lie inside the house";
  p->StopPanic();
  // Stopping does not clear the panic at once: the running pulse first fades to zero, and two
  // seconds leave room for that.
  team.RunFor(2.0);
  EXPECT_FALSE(p->playerUI()->isPanicking());

  p->currentPlayer->mover()->SetEnabled(false);
  // No frame runs between this and the check, so `TryDoPanic` has to judge by the position as it
  // stands at the call.
  p->transform().SetPosition({20, 0, 20});
  p->TryDoPanic();
  EXPECT_FALSE(p->playerUI()->isPanicking()) << "outside every room";

  p->transform().SetPosition({0, 0, 2});
  // Set last, because the earlier calls need a living player. Nothing in this test brings the
  // player back.
  p->isDead = true;
  p->TryDoPanic();
  EXPECT_FALSE(p->playerUI()->isPanicking()) << "the dead do not panic";
}

TEST_F(PlayerBehaviourTest, TheLocalDeathScaresThenLeavesAGreyFogSpectatorWhileOthersSeeTheBodyFall) {
  // Member 1 dies holding a tool, as the ghost's kill call does it on every member.
  ASSERT_TRUE(team.LocalPlayer(1)->inventory->TryPickUp(team.ToolById(1, kEmf)));
  team.RunFor(0.5);
  // Noted before the death, as the spot against which the body is measured on all three machines,
  // even after the spectator has walked off.
  Vector3 where = team.LocalPlayer(1)->transform().position();
  for (int i = 0; i < 3; ++i) {
    PlayerBehaviour* victim = team.PlayerOf(i, 1);
    // The flag is raised before either death call, on all copies. The victim's own machine then
    // takes the local path with the scare, the others the path that makes the avatar fall.
    victim->isDead = true;
    if (i == 1)
      victim->LocalDeath();
    else
      victim->SyncDeath();
  }
  PlayerBehaviour* dead = team.LocalPlayer(1);
  EXPECT_FALSE(dead->camera->activeSelf()) << "the scare's stage camera has the view";
  EXPECT_FALSE(dead->playerUI()->playerUI->activeSelf());
  ASSERT_NE(dead->playerDeadSkin(), nullptr);
  EXPECT_LT(Vector3::Distance(dead->playerDeadSkin()->transform().position(), where), 1e-4f);
  Animator* body = dead->playerDeadSkin()->GetComponentInChildren<Animator>(true);
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body->currentState(), "Death");

  // Waits out the pause before the scare and the scare itself, plus half a second, since the view
  // and the HUD come back only afterwards.
  team.RunFor(ScreamerScene::kScream + ScreamerScene::kBeforeScream + 0.5);
  EXPECT_TRUE(dead->camera->activeSelf());
  PlayerUI* ui = dead->playerUI();
  EXPECT_TRUE(ui->playerUI->activeSelf());
  for (auto* hidden :
       {&ui->dashBoardButton, &ui->flashLightButton, &ui->actionButton, &ui->useButton, &ui->dropButton})
    EXPECT_FALSE((*hidden)->gameObject().activeSelf()) << (*hidden)->gameObject().name();
  EXPECT_FALSE(ui->phraseContainer->activeSelf());
  EXPECT_FALSE(ui->cursor->activeSelf());
  EXPECT_FALSE(ui->cursorBlocked->activeSelf());
  // The settings and the joystick stay, because a dead player goes on walking as a spectator. What
  // acts on the house or its tools is hidden.
  EXPECT_TRUE(ui->settingsButton->gameObject().activeSelf());
  EXPECT_TRUE(ui->joystick->activeSelf());
  EXPECT_FALSE(dead->flashLight->activeSelf());
  const FogSettings& fog = Renderer::Of(team.app(1)).fog();
  EXPECT_TRUE(fog.enabled);
  EXPECT_EQ(fog.color, Color(0.5f, 0.5f, 0.5f, 1));
  EXPECT_FLOAT_EQ(fog.endDistance, 10);
  EXPECT_FLOAT_EQ(fog.density, 0.15f);
  EXPECT_EQ(dead->gameObject().layer(), PlayerBehaviour::kDeadLayer);

  // The held tool fell out of the hand for everyone.
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(team.PlayerOf(i, 1)->inventory->hasTool()) << "member " << i;

  // The spectator still walks; on the others' machines the body stays where the player fell.
  team.app(1).input().SetJoystick({0, 1});
  team.RunFor(1.0);
  EXPECT_GT(dead->transform().position().z - where.z, 1.0f);
  for (int i : {0, 2}) {
    PlayerBehaviour* avatar = team.PlayerOf(i, 1);
    ASSERT_NE(avatar->skin.Get(), nullptr);
    // Having no parent is what keeps the body in place: a skin still under the player object would
    // be carried along by the spectator's synchronised moves. The two distances below show both
    // sides, under 0.1 for the body and over 0.5 for the player object.
    EXPECT_EQ(avatar->skin->parent(), nullptr) << "member " << i;
    EXPECT_LT(Vector3::Distance(avatar->skin->transform().position(), where), 0.1f) << "member " << i;
    EXPECT_EQ(avatar->animator->currentState(), "Death");
    EXPECT_GT(avatar->transform().position().z - where.z, 0.5f) << "the bare player object goes on moving";
  }
  // A dead player's HUD offers no tool buttons, whatever happens.
  ASSERT_TRUE(dead->inventory->TryPickUp(team.ToolById(1, kEmf)));
  // The hand is filled and the buttons are asked for outright, so an empty hand cannot be what
  // hides them. The `hasTool` check confirms this before the buttons are looked at.
  ui->SetButtons(true);
  team.Step(2);
  ASSERT_TRUE(dead->inventory->hasTool());
  EXPECT_FALSE(ui->useButton->gameObject().activeSelf());
  EXPECT_FALSE(ui->dropButton->gameObject().activeSelf());
}

}  // namespace
}  // namespace sv::game::test
