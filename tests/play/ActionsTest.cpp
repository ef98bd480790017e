// A member's typed actions in the shipped house, played through the controls, and what each came to.
#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "engine/navigation/NavMesh.h"
#include "game/journal/Dashboard.h"
#include "game/player/PlayerBehaviour.h"
#include "play/HouseMember.h"

namespace sv::play {
namespace {

using test::HouseMember;

// Dereferences LocalPlayer unchecked, so a test must first assert that it is not null, as the walk
// test does.
Vector3 Standing(HouseMember& h) {
  return LocalPlayer(h.member())->transform().position();
}

// Leaves height out, so a walker's origin and a floor point can be compared: (9.6, 3, -1.5) and
// (9.6, 0, -1.5) are 0 apart.
float Flat(Vector3 a, Vector3 b) {
  return Vector3(a.x - b.x, 0, a.z - b.z).Magnitude();
}

TEST(Actions, AWalkEndsWhereItWasAskedOrSaysItCannotWithTheNearestPointThatCan) {
  HouseMember h;
  ASSERT_NE(LocalPlayer(h.member()), nullptr);
  // The hunter starts in the shut truck: its panel opens the back.
  h.Play(Look{"TruckPanel"});
  // The key goes to what the member looks at, so the look has to come first; Play returns only
  // once that look is over or its time has run out.
  h.Play(Key{KeyCode::F});
  h.Play(Wait{3});
  struct Case {
    const char* label;
    Vector3 to;
    WalkEnd end;
  } cases[] = {
      {"out of the truck", {9.6f, 0, -11.6f}, WalkEnd::Arrived},
      {"into the front yard", {9.6f, 0, -1.5f}, WalkEnd::Arrived},
      {"far beyond the grounds", {200, 0, 200}, WalkEnd::Unreachable},
      {"up in the air over the yard", {9.6f, 3, -1.5f}, WalkEnd::Unreachable},
  };
  // The cases share one member and their order matters: each walk starts where the one before it
  // ended, so the yard is reached from just outside the truck.
  for (auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Allows 95 seconds of play instead of the default 30. If the walk is still running then, no
    // outcome carries its line number and Last() gives null.
    h.Play(Walk{"", c.to}, 95);
    ASSERT_NE(h.Last(), nullptr) << "the walk never ended";
    // An unreachable goal still reports Walked, with its end set to Unreachable; a Failed outcome
    // would make this pointer null.
    const auto* walked = std::get_if<Walked>(h.Last());
    ASSERT_NE(walked, nullptr);
    EXPECT_EQ(walked->end, c.end) << ToString(walked->end);
    EXPECT_LT(Flat(walked->position, Standing(h)), 0.05f) << "it reports where the walker stands";
    if (c.end == WalkEnd::Arrived) {
      EXPECT_LT(Flat(walked->position, c.to), 0.5f);
      EXPECT_FALSE(walked->nearest.has_value());
      continue;
    }
    ASSERT_TRUE(walked->nearest.has_value()) << "an unreachable point names the nearest one that is not";
    Vector3 onMesh;
    // Looks for the mesh within 0.5 of the reported point; the flat check after it then allows
    // only 0.1 of sideways shift.
    ASSERT_TRUE(h.app().scene().Service<NavMesh>().SamplePosition(*walked->nearest, 0.5f, onMesh));
    EXPECT_LT(Flat(onMesh, *walked->nearest), 0.1f) << "the nearest point lies on the floor anyone walks";
    EXPECT_LT(Flat(walked->position, *walked->nearest), 1.0f) << "and the walker got there";
  }
}

TEST(Actions, WhatCannotBeDoneSaysWhyAndLeavesTheMemberFree) {
  HouseMember h;
  struct Case {
    const char* label;
    Action action;
    const char* why;
  } cases[] = {
      {"a walk to nothing", Walk{"Nowhere"}, "no object \"Nowhere\" here now"},
      {"a look at nothing", Look{"Nowhere"}, "no object \"Nowhere\" here now"},
      {"a take of nothing", Take{"Loot999"}, "no object \"Loot999\" here now"},
      {"a toss at nothing", Toss{"Nowhere"}, "no object \"Nowhere\" here now"},
      {"a button the HUD lacks", Press{"NoSuchButton"}, "no button \"NoSuchButton\" on this HUD"},
      {"a use with an empty hand", Use{}, "the hand is empty"},
      {"a drop with an empty hand", Drop{}, "the hand is empty"},
      {"the journal's close, shut", CloseJournal{}, "the journal is not open"},
      {"a mark, the journal shut", MarkEvidence{game::EvidenceType::Sign}, "the journal is not open"},
      {"a wheel, no tuning window", DialCamera{CameraWheel::Amplitude, 20},
       "the camera's tuning window is not open"},
      {"the gallery, not open", CloseWindow{JournalWindow::Gallery}, "the gallery is not open"},
      {"a tutorial window here", CloseTutorialWindow{"Welcome"}, "this location is not the tutorial"},
      {"a picture, no pictures", Screenshot{"here.png"}, "this build draws no pictures"},
      {"the hub's button, in the house", AddBots{}, "there is no add-bots button"},
  };
  // One member runs all the rows, so a refused action must change nothing: the hand has to stay
  // empty and the journal shut for the later rows to get their reasons.
  for (auto& c : cases) {
    SCOPED_TRACE(c.label);
    h.Play(c.action);
    // Play also returns when its time runs out, so this tells an action that ended from one still
    // going.
    EXPECT_EQ(h.member().running, nullptr);
    ASSERT_NE(h.Last(), nullptr);
    const auto* failed = std::get_if<Failed>(h.Last());
    ASSERT_NE(failed, nullptr) << "it did not fail";
    // The whole text is compared, so rewording a reason in the play library means changing its row
    // here too.
    EXPECT_EQ(failed->why, c.why);
  }
}

TEST(Actions, AWaitHoldsTheMemberAndTheJournalIsWorkedThroughItsButtons) {
  HouseMember h;
  double from = h.PlayTime();
  h.Play(Wait{0.5});
  ASSERT_NE(h.Last(), nullptr);
  EXPECT_TRUE(std::holds_alternative<Done>(*h.Last()));
  EXPECT_GE(h.PlayTime() - from, 0.5);
  // Time advances by whole frames, so the wait may overshoot 0.5 a little, but by less than 0.1.
  EXPECT_LT(h.PlayTime() - from, 0.6) << "and no longer";

  // The HUD's journal button, tapped: the journal opens in the next frame, takes a mark, and closes.
  h.Play(OpenJournal{});
  EXPECT_TRUE(std::holds_alternative<Done>(*h.Last()));
  h.Play(Wait{0.2});
  ASSERT_NE(h.app().FindObjectOfType<game::Dashboard>(), nullptr) << "the journal did not open";
  // Needs the journal open: with it shut, the same action fails with "the journal is not open".
  h.Play(MarkEvidence{game::EvidenceType::Sign});
  EXPECT_TRUE(std::holds_alternative<Done>(*h.Last()));
  h.Play(CloseJournal{});
  EXPECT_TRUE(std::holds_alternative<Done>(*h.Last()));
  h.Play(Wait{0.2});
  EXPECT_EQ(h.app().FindObjectOfType<game::Dashboard>(), nullptr) << "the journal did not close";
}

}  // namespace
}  // namespace sv::play
