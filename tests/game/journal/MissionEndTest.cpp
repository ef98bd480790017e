// The end of a mission over the shipped windows: the gallery that the end of the game opens, the photo it
// keeps, the results it leads to, the difficulty unlock and the way out of the location.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../composition/FlowDevice.h"
#include "../ghost/HouseMission.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "game/ghost/GameDataCollector.h"
#include "game/journal/Gallery.h"
#include "game/journal/MissionResults.h"
#include "game/player/Inventory.h"
#include "game/tools/PhotoCamera.h"

namespace sv::game::test {
namespace {

using E = EvidenceType;

// The order of the slots matters: the results list the evidence in this order, whatever order the
// journal collected it in. The name is both the answer the journal must give and the key the ghost
// photo is stored under.
std::shared_ptr<GhostProfile> ThreeEvidenceKind(Difficulty difficulty) {
  auto kind = TestKind();
  kind->name = "Tester";
  kind->difficulty = difficulty;
  kind->amplitude = 45;
  kind->frequency = 80;
  kind->evidences = {Slot(E::HandPrints, 100), Slot(E::EMFReader, 0), Slot(E::Radio, 50)};
  return kind;
}

// Every byte gets the same shade, so two pictures differ in their pixels exactly when their shades
// differ.
std::shared_ptr<Texture> Picture(uint8_t shade) {
  auto t = std::make_shared<Texture>(8, 6);
  std::fill(t->mutablePixels().begin(), t->mutablePixels().end(), shade);
  return t;
}

// Presses a button inside a frame, as a tap does, so a scene load waits for the frame's end.
void TapInFrame(App& app, Button* button) {
  ASSERT_NE(button, nullptr);
  bool pressed = false;
  // The flag keeps the hook from pressing again once a press has gone through. The hook captures
  // locals by reference, so it is taken off before the last assertion can leave the function.
  ListenerHandle h = app.AddPhaseHook(FramePhase::Input, [&] {
    if (!pressed) pressed = button->Press();
  });
  app.Step();
  app.RemovePhaseHook(FramePhase::Input, h);
  ASSERT_TRUE(pressed);
}

// Gives null when the window has no such button; TapInFrame checks for that before it presses.
Button* CloseButtonOf(Component& window) {
  for (Button* b : window.gameObject().GetComponentsInChildren<Button>())
    if (b->gameObject().name() == "CloseButton") return b;
  return nullptr;
}

class MissionEnd : public ::testing::Test {
 protected:
  // May be called several times in one test. The mission comes first because the player's record
  // is written into that mission's own app. The stored difficulty is the player's level and is
  // independent of the ghost kind's.
  void Start(std::shared_ptr<GhostProfile> kind, Difficulty stored) {
    kind_ = kind;
    m = std::make_unique<HouseMission>(kind, HouseMissionOptions{.members = 1});
    SaveManager(app()).SetPlayerData({"Mira", 0, stored, "Female", true}, true);
    record = app().FindObjectOfType<GameDataCollector>();
    ASSERT_NE(record, nullptr);
  }
  App& app() { return m->app(0); }
  // The player, camera in hand, photographs the ghost from beside it: the master client lets a kill by
  // only from there.
  void KillGhost() {
    PhotoCamera* camera = app().FindObjectOfType<PhotoCamera>();
    ASSERT_NE(camera, nullptr);
    camera->mustBeConfigurator = false;
    Inventory& hand = *m->player(0, 0).inventory;
    ASSERT_TRUE(hand.TryPickUp(camera));
    // Picking up is not enough: the camera has to be the tool in hand before the kill, and that
    // can take some frames.
    ASSERT_TRUE(m->StepUntil([&] { return hand.currentTool() == camera; }, 60));
    // The ghost's position is read at the last moment, after the wait for the camera, since it may
    // have moved meanwhile.
    m->MovePlayer(0, m->presenter(0).position() + Vector3{1, 0, 0});
    m->sync(0).KillGhost();
    // The kill is a request that takes time to come through, so the test waits for the dead state
    // and does not assume it.
    ASSERT_TRUE(m->StepUntil([&] { return m->sync(0).isDead(); }, 60 * 10));
  }
  // Ends the game as a last death or a sold cart does, and waits for the gallery.
  Gallery* EndGame() {
    // The gallery opens some time after the end of the game. A timeout is recorded with EXPECT, as
    // ASSERT cannot be used in a function that returns a value, and the result is then null.
    m->sync(0).EndGame();
    EXPECT_TRUE(m->StepUntil([&] { return app().FindObjectOfType<Gallery>() != nullptr; }, 60 * 8));
    return app().FindObjectOfType<Gallery>();
  }
  // Checks the hand-over on the way: after the tap and one more frame the gallery is gone and the
  // results are the only window open.
  MissionResults* CloseGallery(Gallery* g) {
    TapInFrame(app(), CloseButtonOf(*g));
    m->Step();
    EXPECT_EQ(app().FindObjectOfType<Gallery>(), nullptr);
    EXPECT_EQ(m->Windows(0), std::vector<std::string>{"MissionResults"});
    return app().FindObjectOfType<MissionResults>();
  }
  // A plain copy of a results line. The defaulted comparison lets a test check the whole list,
  // order included, in one go.
  struct Line {
    std::string title, description;
    bool complete;
    bool operator==(const Line&) const = default;
  };
  static std::vector<Line> Lines(MissionResults* r) {
    std::vector<Line> out;
    for (ResultLine* l : r->lines) {
      EXPECT_NE(l->complete->activeSelf(), l->notComplete->activeSelf()) << "exactly one of tick and cross";
      out.push_back({l->titleText->text, l->titleDesriptionText->text, l->isComplete()});
    }
    return out;
  }

  std::shared_ptr<GhostProfile> kind_;
  std::unique_ptr<HouseMission> m;
  // Belongs to the mission's app; each Start looks it up afresh.
  GameDataCollector* record = nullptr;
};

TEST_F(MissionEnd, NoPhotosShowsNoneOfFourAndFourEmptyFramesAndStoresNothing) {
  Start(ThreeEvidenceKind(Difficulty::Easy), Difficulty::Easy);
  // The camera's list is emptied first so that the count starts from nothing.
  PhotoCamera::photos(app()).clear();
  Gallery* g = EndGame();
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->photosCountField->text, "0/4");
  ASSERT_EQ(g->frames.size(), 4u);
  for (PhotoFrame* f : g->frames) EXPECT_TRUE(f->empty());
  CloseGallery(g);
  std::shared_ptr<Texture> kept;
  EXPECT_FALSE(SaveManager(app()).TryGetGhostPhoto("Tester", kept));
}

TEST_F(MissionEnd, ClosingKeepsTheFirstGhostedPhotoUnderTheKindsName) {
  Start(ThreeEvidenceKind(Difficulty::Easy), Difficulty::Easy);
  auto& photos = PhotoCamera::photos(app());
  photos.clear();
  // Photos 0 to 3 get the shades 40, 80, 120 and 160, with the ghost on 1 and 3. The kept photo
  // must therefore be the one of shade 80; 40 would mean the first of all, 160 the last ghosted.
  for (int i = 0; i < 4; ++i)
    photos.push_back({i == 1 || i == 3, Picture(static_cast<uint8_t>(40 * (i + 1)))});
  Gallery* g = EndGame();
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->photosCountField->text, "4/4");
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(g->frames[i]->photo->picture, photos[i].texture) << i;
  CloseGallery(g);
  std::shared_ptr<Texture> kept;
  ASSERT_TRUE(SaveManager(app()).TryGetGhostPhoto("Tester", kept));
  // Compares pixels, not pointers, because this texture comes back from the save, whereas the
  // frames above share the camera's own textures.
  EXPECT_EQ(kept->pixels(), photos[1].texture->pixels()) << "photo 1, the first ghosted one";
  EXPECT_EQ(photos.size(), 4u) << "the gallery leaves the camera's list alone";
}

// The results and the unlock, case by case: each mission ends through the gallery and the results'
// close leads out of the location.
TEST_F(MissionEnd, ResultsLinesAndTheOneStepUnlock) {
  // The level rises by one step only when the case is solved, killing included, on a kind of the
  // player's own level: Normal with Normal gives Hard, Normal with Easy stays Normal. Professional
  // is the top and has no next step.
  struct Case {
    const char* what;
    Difficulty stored, kind;
    bool killed;
    Difficulty after;
    const char* unlock;  // what the results say a solved case unlocks
  } cases[] = {
      {"solved on the player's own difficulty", Difficulty::Normal, Difficulty::Normal, true,
       Difficulty::Hard, "Unlocked: Hard ghosts"},
      {"solved on an easier kind", Difficulty::Normal, Difficulty::Easy, true, Difficulty::Normal,
       "Solve a case of your level (Normal) to unlock Hard ghosts"},
      {"solved at Hard reaches the top", Difficulty::Hard, Difficulty::Hard, true, Difficulty::Professional,
       "Unlocked: Professional ghosts"},
      {"Professional stays", Difficulty::Professional, Difficulty::Professional, true,
       Difficulty::Professional, "Every difficulty is unlocked"},
      {"right answers but the ghost lives", Difficulty::Normal, Difficulty::Normal, false, Difficulty::Normal,
       "Solve a case of your level (Normal) to unlock Hard ghosts"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Start(ThreeEvidenceKind(c.kind), c.stored);
    // Collected in another order than the kind's slots, to show that the lines follow the kind and
    // not the journal.
    record->Collect(E::Radio);
    record->Collect(E::HandPrints);
    record->Collect(E::EMFReader);
    record->Collect(std::string("Tester"));
    // The kill also decides the photo line, so one flag drives both the last line and the ending
    // below.
    if (c.killed) KillGhost();
    Gallery* g = EndGame();
    ASSERT_NE(g, nullptr);
    MissionResults* r = CloseGallery(g);
    ASSERT_NE(r, nullptr);
    std::vector<Line> expected{{"Evidence 1:", "Fingerprints", true},
                               {"Evidence 2:", "EMF Red", true},
                               {"Evidence 3:", "Spirit Box", true},
                               {"Ghost type: ", "Tester", true},
                               {"Ghost photo: ", c.killed ? "Taken" : "Not taken", c.killed}};
    EXPECT_EQ(Lines(r), expected);
    EXPECT_EQ(r->endingText->text, c.killed ? "Case solved: the ghost is gone and the journal named it"
                                            : "You drove away with the ghost still in the house");
    EXPECT_EQ(r->unlockText->text, c.unlock);
    TapInFrame(app(), CloseButtonOf(*r));
    EXPECT_EQ(SaveManager(app()).GetPlayerData().difficulty, c.after);
    EXPECT_EQ(SaveManager(app()).GetPlayerData().nickName, "Mira") << "the rest of the record is kept";
    EXPECT_EQ(app().scene().name(), "MultiplayerHub") << "a team mission goes back to the team hub";
    // Ends this mission before the next Start: an assignment there would build the new one while
    // the old still lived. The window pointers and the record of this case are dead from here on.
    m.reset();
  }
}

TEST_F(MissionEnd, AJournalThatMissedShowsCrossesAndUnlocksNothing) {
  Start(ThreeEvidenceKind(Difficulty::Easy), Difficulty::Easy);
  record->Collect(E::HandPrints);
  // The kind has no such evidence, so it gets no line of its own; the EMF slot, never collected,
  // shows a cross.
  record->Collect(E::Sign);  // not the kind's: not listed, and it spoils the case
  record->Collect(E::Radio);
  record->Collect(std::string("Someone else"));
  KillGhost();
  MissionResults* r = CloseGallery(EndGame());
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(Lines(r), (std::vector<Line>{{"Evidence 1:", "Fingerprints", true},
                                         {"Evidence 2:", "EMF Red", false},
                                         {"Evidence 3:", "Spirit Box", true},
                                         {"Ghost type: ", "Tester", false},
                                         {"Ghost photo: ", "Taken", true}}));
  EXPECT_EQ(r->endingText->text, "The ghost is gone, but the journal named the wrong kind");
  TapInFrame(app(), CloseButtonOf(*r));
  // The kind was of the player's level and the ghost was killed, so the wrong journal alone is
  // what holds the unlock back.
  EXPECT_EQ(SaveManager(app()).GetPlayerData().difficulty, Difficulty::Easy);
}

TEST_F(MissionEnd, EveryHunterDeadIsSaidAsTheEnding) {
  Start(ThreeEvidenceKind(Difficulty::Easy), Difficulty::Easy);
  // The mission has a single member, so one dead player is already every hunter.
  m->player(0, 0).isDead = true;
  MissionResults* r = CloseGallery(EndGame());
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->endingText->text, "Nobody made it out: the ghost caught every hunter");
}

// The gallery's empty frames say so, and its opening silences what still sounds in the house: the
// truck's engine and a tool's beeps, even those the tool goes on to play.
TEST_F(MissionEnd, EmptyFramesSayNoPhotoAndTheHouseFallsSilent) {
  Start(ThreeEvidenceKind(Difficulty::Easy), Difficulty::Easy);
  auto& photos = PhotoCamera::photos(app());
  photos.clear();
  // A photo without the ghost still fills a frame. It takes frame 0 and leaves 1 to 3 empty.
  photos.push_back({false, Picture(90)});
  GameObject& engine = app().CreateObject("Engine");
  auto& loud = engine.AddComponent<AudioSource>();
  // A fully spatial source stands for a sound in the house. The second source keeps the default
  // blend, and that difference is what decides which of the two is muted.
  loud.spatialBlend = 1;
  // The clip holds 8000 samples at 8000 a second, one second in all. Without the loop it could end
  // by itself before the gallery opens, and the silence would prove nothing.
  loud.loop = true;
  auto hum = std::make_shared<AudioClip>();
  hum->SetData(1, 8000, std::vector<int16_t>(8000, 100));
  loud.SetClip(hum);
  loud.Play();
  GameObject& menu = app().CreateObject("MenuClick");
  auto& flat = menu.AddComponent<AudioSource>();
  ASSERT_TRUE(loud.isPlaying());
  Gallery* g = EndGame();
  ASSERT_NE(g, nullptr);
  ASSERT_EQ(g->frames.size(), 4u);
  EXPECT_TRUE(g->frames[0]->photo->gameObject().activeSelf());
  EXPECT_FALSE(g->frames[0]->emptyLabel->activeSelf());
  for (size_t i = 1; i < 4; ++i) {
    EXPECT_FALSE(g->frames[i]->photo->gameObject().activeSelf()) << "no white slab in frame " << i;
    EXPECT_TRUE(g->frames[i]->emptyLabel->activeSelf());
    EXPECT_EQ(g->frames[i]->emptyLabel->GetComponentInChildren<Text>()->text, "No photo");
  }
  EXPECT_FALSE(loud.isPlaying());
  EXPECT_TRUE(loud.mute) << "a beep played after the opening is not heard";
  EXPECT_FALSE(flat.mute) << "the windows' own sounds go on";
}

// Single play, as a player plays it: the start screen, an offline team, the location, the end of the
// game, the gallery, the results and back to the start screen.
TEST(SinglePlayEnd, TheResultsLeadBackToTheStartScreen) {
  FlowContent content;
  FlowDevice d(content);
  d.StorePlayer({"Solo", 0, Difficulty::Easy, "Female", false});
  GameIniter::InitGame(*d.app);
  d.Run(7.2);
  d.Press(d.FindButton("SinglePlayButton"));
  ASSERT_EQ(d.scene(), "ShadowVORN");
  ASSERT_TRUE(d.net().IsOffline());
  // Waits until the location's initer exists and has finished its setup, for at most 1800 frames;
  // the ghost and its profile are needed right after.
  for (int i = 0; i < 60 * 30 && !(d.app->FindObjectOfType<LocationIniter>() &&
                                   d.app->FindObjectOfType<LocationIniter>()->setupFinished());
       ++i)
    d.app->Step();
  GhostSync* sync = d.app->FindObjectOfType<GhostSync>();
  ASSERT_NE(sync, nullptr);
  ASSERT_TRUE(sync->currentProfile);
  sync->EndGame();
  for (int i = 0; i < 60 * 8 && !d.app->FindObjectOfType<Gallery>(); ++i) d.app->Step();
  Gallery* g = d.app->FindObjectOfType<Gallery>();
  ASSERT_NE(g, nullptr) << "the end of the game opens the shipped gallery";
  d.Press(CloseButtonOf(*g));
  MissionResults* r = d.app->FindObjectOfType<MissionResults>();
  ASSERT_NE(r, nullptr);
  // One line for each evidence plus the ghost type and the ghost photo: three evidences would give
  // five lines. The profile is read here, before closing the results leaves the location.
  EXPECT_EQ(r->lines.size(), sync->currentProfile->evidences.size() + 2);
  d.Press(CloseButtonOf(*r));
  EXPECT_EQ(d.scene(), "StartScreen");
  // Nothing was collected and the ghost was not killed, so the level stays where it was.
  EXPECT_EQ(d.save().GetPlayerData().difficulty, Difficulty::Easy);
}

}  // namespace
}  // namespace sv::game::test
