/*
 * Checks what tools share through the base class: the lock and its name, uses that the master
 * client has to approve, forced drops, and the link to the ghost's evidence. The team tests act on
 * one member's copy, step two frames so that the calls travel, and then compare the copies on
 * every member. Received calls are counted from the start of the team, so later expectations in a
 * test build on earlier ones. One test adds a tool through content files alone, and the last needs
 * only a bare App without a team.
 */
#include "game/tools/ToolItem.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "../player/LocationFixture.h"
#include "game/ghost/GhostPresenter.h"
#include "support/TempContent.h"

namespace sv::game::test {
namespace {

// View ids follow the order of the tool templates, starting at 15, so a template added ahead of
// these two would shift them.
constexpr int32_t kEmf = 15;
constexpr int32_t kIncense = 16;

class ToolItemTest : public ::testing::Test {
 protected:
  void SetUp() override { team.Start(); }
  void TearDown() override {
    if (HasFailure()) team.DumpLogs();
  }
  // A fresh team for each test. Member 0 is the master client, so members 1 and 2 show that
  // something works from an ordinary member too.
  LocationFixture team{{.members = 3}};
};

TEST_F(ToolItemTest, TheLockChangesTheNameAtOnce) {
  ToolItem* emf = team.ToolById(0, kEmf);
  EXPECT_EQ(emf->objectName(), "EMF detector");
  EXPECT_EQ(emf->toolEvidence(), EvidenceType::EMFReader);
  // No frame is stepped before the name is read, so it has to change within the call itself.
  emf->SetLock(true);
  EXPECT_TRUE(emf->isLocked());
  EXPECT_EQ(emf->objectName(), "EMF detector locked");
  emf->SetLock(false);
  EXPECT_FALSE(emf->isLocked());
  EXPECT_EQ(emf->objectName(), "EMF detector");
}

// The holder's use passes the master client's check and reaches every member once; a use from a member
// who does not hold the tool (the master included) is refused and changes nothing anywhere.
TEST_F(ToolItemTest, AUseFromTheHolderReachesEveryMemberOnceAndFromAnyoneElseNowhere) {
  ASSERT_TRUE(team.LocalPlayer(2)->inventory->TryPickUp(team.ToolById(2, kEmf)));
  team.Step(2);
  // Called on the holder's own copy. The two frames after it leave time for the request to reach
  // the master client and for the approved Use to come back to everyone.
  team.ToolById(2, kEmf)->SyncUse();
  team.Step(2);
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(team.ToolById(i, kEmf)->isUsed) << "member " << i;
    EXPECT_EQ(team.CountReceived(i, "Use"), 1) << "member " << i;
  }
  // Covers the master client as well as an ordinary member. The count includes the holder's use
  // above, so staying at 1 means that no second Use arrived.
  for (int sender : {0, 1}) {
    team.ToolById(sender, kEmf)->SyncUse();
    team.Step(2);
    for (int i = 0; i < 3; ++i) {
      EXPECT_TRUE(team.ToolById(i, kEmf)->isUsed) << "member " << i << ", use from " << sender;
      EXPECT_EQ(team.CountReceived(i, "Use"), 1) << "member " << i << ", use from " << sender;
    }
  }
  // The refusal is looked for in member 0's log because the master client makes the check; the
  // line names the actor who asked.
  EXPECT_TRUE(team.app(0).log().Contains("EMFReader.Use on view 15 from actor " +
                                         std::to_string(team.client(1).LocalActorNumber()) +
                                         " refused: its player does not hold \"EMFReader\""));
}

TEST_F(ToolItemTest, IncenseLocksForGoodOnceUsed) {
  ToolItem* incense = team.ToolById(1, kIncense);
  EXPECT_EQ(incense->objectName(), "Incense");
  ASSERT_TRUE(team.LocalPlayer(1)->inventory->TryPickUp(incense));
  team.Step(2);
  // The test never calls SetLock here: the use alone has to lock the incense, on the copies of
  // members who did not hold it as well.
  incense->SyncUse();
  team.Step(2);
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(team.ToolById(i, kIncense)->isLocked()) << "member " << i;
    EXPECT_EQ(team.ToolById(i, kIncense)->objectName(), "Incense locked");
  }
}

TEST_F(ToolItemTest, ForceDropActsOnlyOnTheHoldersOwnMachine) {
  ToolItem* lying = team.ToolById(0, kEmf);
  lying->ForceDrop();  // nobody holds it
  team.Step(2);
  // Besides showing that a lying tool sends nothing, this fixes the starting count at zero for the
  // check after the real drop.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(team.CountReceived(i, "SyncTryDrop"), 0);

  ASSERT_TRUE(team.LocalPlayer(1)->inventory->TryPickUp(team.ToolById(1, kEmf)));
  team.Step(2);
  // Every member's copy asks; only member 1's hand is its own.
  for (int i = 0; i < 3; ++i) team.ToolById(i, kEmf)->ForceDrop();
  team.Step(2);
  for (int i = 0; i < 3; ++i) {
    // Three copies asked and one call arrived. If each copy sent its own, the count would be 3.
    EXPECT_EQ(team.CountReceived(i, "SyncTryDrop"), 1) << "member " << i;
    EXPECT_FALSE(team.PlayerOf(i, 1)->inventory->hasTool()) << "member " << i;
  }
  // The former holder's screen has to follow the drop too, or the button would offer to drop an
  // empty hand.
  EXPECT_FALSE(team.LocalPlayer(1)->playerUI()->dropButton->gameObject().activeSelf());
}

// A new tool is content: a template in the tool folder (a made-up lantern on the base class, which goes
// out once used) joins the set-up on every member with its fixed view id in the templates' order, and is
// taken and used as the shipped ones are.
TEST(ToolItemContent, AToolAddedToTheToolFolderIsPlacedTakenAndUsedOnEveryMember) {
  // Declared before the team and so destroyed after it: the folder stays in place for as long as
  // the team may read from it.
  sv::test::TempContent content;
  // Works on a full copy, so that the shipped tools are there beside the new one and their own
  // folder is not written to.
  std::filesystem::copy(SV_CONTENT_DIR, content.dir(), std::filesystem::copy_options::recursive);
  content.Write("ToolItemsSkins/Lantern.prefab.json", R"({"name": "Lantern", "components": [
      {"type": "NetworkView"}, {"type": "NetworkTransform"},
      {"type": "BoxCollider", "size": [0.1, 0.2, 0.1], "navigationStatic": false},
      {"type": "ToolItem", "displayName": "Lantern", "lockedDisplayName": "Lantern out", "lockWhenUsed": true}]})");
  // Nine points for eight shipped templates and the lantern; with ids from 15, the last tool gets
  // 15 + 9 - 1 = 23.
  LocationFixture team{{.members = 2, .toolPoints = 9, .contentRoot = content.dir()}};
  team.Start();
  // This test does not use the fixture class, so it has to start the team and print the logs
  // itself.
  if (::testing::Test::HasFailure()) team.DumpLogs();
  constexpr int32_t kLantern = 17;  // EMFReader, Incense, Lantern, ...: the third template
  for (int i = 0; i < 2; ++i) {
    ToolItem* lantern = team.ToolById(i, kLantern);
    ASSERT_NE(lantern, nullptr) << "member " << i;
    EXPECT_EQ(lantern->gameObject().name(), "Lantern");
    ASSERT_NE(team.ToolById(i, 23), nullptr) << "member " << i << ": every template has its place";
  }
  ToolItem* held = team.ToolById(1, kLantern);
  ASSERT_TRUE(team.LocalPlayer(1)->inventory->TryPickUp(held));
  team.Step(2);
  held->SyncUse();
  team.Step(2);
  for (int i = 0; i < 2; ++i)
    EXPECT_EQ(team.ToolById(i, kLantern)->objectName(), "Lantern out") << "member " << i;
}

TEST(ToolItemEvidence, ToolsKnowWhetherTheMissionsGhostLeavesTheirEvidence) {
  App app;
  RegisterGame(app);
  GameObject& body = app.CreateObject("GhostBody");
  // The presenter has to exist before the tools, because a tool looks it up when it is made.
  GhostPresenter& presenter = body.AddComponent<GhostPresenter>();
  auto evidence = std::make_shared<Evidence>();
  evidence->_evidenceType = EvidenceType::EMFReader;
  GhostProfile kind;
  kind.evidences.push_back({"emf", Asset<Evidence>(evidence), 100});

  auto tool = [&](EvidenceType type) -> ToolItem& {
    GameObject& o = app.CreateObject("Tool");
    ToolItem& t = o.AddComponent<ToolItem>();
    // Set after the component has been added, so the answer has to come from the field as it
    // stands when asked.
    t.targetEvidence = type;
    return t;
  };
  ToolItem& emf = tool(EvidenceType::EMFReader);
  ToolItem& radio = tool(EvidenceType::Radio);
  EXPECT_EQ(emf.ghostPresenter.Get(), &presenter) << "found when the tool is made";
  EXPECT_FALSE(emf.ghostHasEvidence()) << "no kind before the ghost is set up";
  // The tools are not told of this change. They answer differently afterwards because they read
  // the evidence list through the presenter on each question, and a presenter without a list
  // counts as no evidence.
  presenter.evidences = &kind.evidences;
  EXPECT_TRUE(emf.ghostHasEvidence());
  // The list is there now but holds only the EMF entry, so a tool for another evidence still gets
  // no.
  EXPECT_FALSE(radio.ghostHasEvidence());
}

}  // namespace
}  // namespace sv::game::test
