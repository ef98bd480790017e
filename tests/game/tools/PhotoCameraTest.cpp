/*
 * Follows a photo the whole way: the ghosted rule as plain geometry, the JPEG coding and its
 * refusals, the shot in a running team, and the checks on the receiving side. The team tests let
 * the last member of a ToolMission take the camera and shoot, then read every member's copy for
 * what arrived. The headless renderer cannot draw photos, so the test that looks at pixels puts a
 * painting backend on the shooter's device alone. The input tests call SyncSetPhoto directly on a
 * member who did not shoot, with a sender of their own choosing.
 */
#include "game/tools/PhotoCamera.h"

#include <gtest/gtest.h>

#include <cmath>

#include "ToolMission.h"
#include "engine/render/Renderer.h"
#include "game/ghost/GameDataCollector.h"
#include "game/player/PlayerController.h"
#include "game/tools/PhotoJpeg.h"

namespace sv::game::test {
namespace {

// A renderer that can draw images: a picture that depends on where the lens stands and looks, so that a
// photo is neither blank nor uniform and two photos from different places differ.
class PaintingBackend : public HeadlessRenderBackend {
 public:
  // Red rises with x and green with y, so no picture is uniform; blue comes from the lens
  // position. A step of half a unit along x shifts blue by 0.5 * 40 = 20, wrapping at 256.
  bool RenderToImage(const FrameDescription&, const Component& camera, Texture& target) override {
    Vector3 p = camera.transform().position();
    for (int y = 0; y < target.height(); ++y)
      for (int x = 0; x < target.width(); ++x)
        target.SetPixel(
            x, y,
            Color32{static_cast<uint8_t>(x * 255 / target.width()),
                    static_cast<uint8_t>(y * 255 / target.height()),
                    static_cast<uint8_t>(static_cast<int>(std::fabs(p.x * 40 + p.z * 10)) & 255), 255});
    ++drawn;
    return true;
  }
  // Counts the pictures drawn, so that a test can tell a use that was refused before drawing from
  // one whose picture was thrown away later.
  int drawn = 0;
};

// The casts keep the low eight bits, so red and green start again every 256 pixels: x = 300 gives
// red 44. The jumps this makes, and the xor in blue, give the JPEG coder more to do than a smooth
// ramp would.
Texture Gradient(int w, int h) {
  Texture t(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      t.SetPixel(x, y,
                 Color32{static_cast<uint8_t>(x), static_cast<uint8_t>(y), static_cast<uint8_t>(x ^ y), 255});
  return t;
}

// Averages over the entries of pixels(), not over whole pixels. Pictures of different sizes give
// 1e9, which fails every "less than" check here and keeps the loop from indexing past the shorter
// buffer. Both pictures need at least one pixel, or the division is zero by zero.
double MeanDifference(const Texture& a, const Texture& b) {
  if (a.width() != b.width() || a.height() != b.height()) return 1e9;
  double sum = 0;
  for (size_t k = 0; k < a.pixels().size(); ++k) sum += std::abs(a.pixels()[k] - b.pixels()[k]);
  return sum / static_cast<double>(a.pixels().size());
}

// The rows sit on both sides of each limit: 6.99 units is ghosted and exactly 7 is not, 59 degrees
// is and 61 is not. An invisible ghost fails even at 2 units straight ahead, and a visible one
// fails directly behind the lens.
TEST(PhotoCameraGhosted, NearVisibleAndWithinSixtyDegreesOfTheLens) {
  struct Case {
    float distance, degrees;
    bool visible, ghosted;
  } cases[] = {{6.9f, 50, true, true}, {7.0f, 0, true, false}, {6.9f, 61, true, false},
               {6.9f, 59, true, true}, {6.99f, 0, true, true}, {2, 0, false, false},
               {2, 180, true, false},  {7.1f, 30, true, false}};
  // Along the lens's axis the distances are exact in floats, so 7.0 really is 7.
  const Vector3 lens{3, 1.5f, 2};
  // The second yaw turns lens and ghost together, so the answers must stay the same; a rule that
  // measured the angle from world north would fail here.
  for (Quaternion yaw : {Quaternion::Identity(), Quaternion::Euler({0, 90, 0})})
    for (const Case& c : cases) {
      float a = c.degrees * Mathf::kDeg2Rad;
      Vector3 aim = lens + yaw * Vector3{std::sin(a) * c.distance, 0, std::cos(a) * c.distance};
      // IsGhosted is given the ghost's feet, while the table speaks of the point aimed at.
      // Lowering by kAimHeight puts that point level with the lens: at 7 units and 0 degrees with
      // no yaw it is (3, 1.5, 9), so no height difference lengthens the distance.
      Vector3 feet = aim - Vector3{0, PhotoCamera::kAimHeight, 0};
      EXPECT_EQ(PhotoCamera::IsGhosted(lens, yaw, feet, c.visible), c.ghosted)
          << c.distance << " units, " << c.degrees << " degrees, visible " << c.visible;
    }
}

TEST(PhotoJpeg, RoundTripsAPhotoAndRefusesWhatIsNotOne) {
  Texture picture = Gradient(PhotoCamera::kWidth, PhotoCamera::kHeight);
  std::vector<uint8_t> bytes = EncodeJpeg(picture);
  ASSERT_GT(bytes.size(), 100u);
  // The encoder has to stay within the limit the decoder enforces below, or a full-size photo
  // would be refused on arrival.
  ASSERT_LE(bytes.size(), kMaxPhotoBytes);
  Texture back;
  std::string error;
  ASSERT_TRUE(DecodeJpeg(bytes, 800, 600, back, &error)) << error;
  // JPEG loses detail, so the pictures are compared by mean difference and not pixel for pixel.
  EXPECT_LT(MeanDifference(picture, back), 6);

  // One small picture is the target of all the refused decodes; if it is still 2 wide afterwards,
  // the failed call did not resize it.
  Texture untouched(2, 2);
  // The two size rows use the very bytes that decoded above, with the limit one pixel lower. As
  // 800 x 600 was accepted there, the limits are inclusive.
  struct Bad {
    const char* what;
    std::vector<uint8_t> bytes;
    int maxW, maxH;
  } bad[] = {
      {"empty", {}, 800, 600},
      {"text", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}, 800, 600},
      {"a PNG", picture.EncodeToPNG(), 800, 600},
      {"cut short", std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(bytes.size() / 2)),
       800, 600},
      {"too wide for the caller", bytes, 799, 600},
      {"too tall for the caller", bytes, 800, 599},
      {"too many bytes", std::vector<uint8_t>(kMaxPhotoBytes + 1, 0xFF), 800, 600},
  };
  for (auto& b : bad) {
    // Without this, the message of the row before would satisfy the check that the error is not
    // empty.
    error.clear();
    EXPECT_FALSE(DecodeJpeg(b.bytes, b.maxW, b.maxH, untouched, &error)) << b.what;
    EXPECT_FALSE(error.empty()) << b.what;
    EXPECT_EQ(untouched.width(), 2) << b.what << " touched the picture";
  }
}

// The parameter is the number of members. The holder is the last one, so in teams of two or four
// the shooter is not member 0, the master client, and in a team of one it is.
class PhotoCameraTeam : public ::testing::TestWithParam<int> {
 protected:
  // The last member holds the camera, standing in the study and facing the ghost's spot (north).
  void TakeCamera(ToolMission& t) {
    holder = t.size() - 1;
    t.tool<PhotoCamera>(holder, kCamera).mustBeConfigurator = false;
    t.Hold(holder, kCamera);
    t.MovePlayer(holder, {17, 0, 9.5f});
    PlayerBehaviour& p = t.player(holder, holder);
    // Xrotation is the yaw. Setting the current and the target value together leaves the
    // controller no turn to finish, which would swing the lens away from north.
    if (PlayerController* c = p.currentPlayer.Get()) c->Xrotation = c->targetXrotation = 0;
    p.transform().SetEulerAngles({0, 0, 0});
    t.m.RunFor(1.2);  // the pick-up settles the camera into the hand
  }
  // Needs TakeCamera first, since that sets `holder`. The three frames are enough for the photo to
  // reach every member; the ghosted test reads the copies straight after this call.
  void Shoot(ToolMission& t) {
    t.hand(holder, holder).UseTool();
    t.m.Step(3);
  }
  int holder = 0;
};

TEST_P(PhotoCameraTeam, FourPhotosReachEveryMemberAndTheFifthUseDoesNothing) {
  ToolMission t(TestKind(), GetParam());
  TakeCamera(t);
  auto painter = std::make_unique<PaintingBackend>();
  // The renderer takes ownership of the backend on the next line, so the plain pointer is kept for
  // reading `drawn` at the end.
  PaintingBackend* paint = painter.get();
  Renderer::Of(t.app(holder)).SetBackend(std::move(painter));
  std::vector<size_t> shutters;
  // Each member's count so far is the base line, so sounds played before the first photo do not
  // disturb the sum.
  for (int i = 0; i < t.size(); ++i) shutters.push_back(t.Plays(i, "GameSounds/CameraSound").size());

  for (int n = 1; n <= 5; ++n) {
    Shoot(t);
    // Moving half a unit west after each shot gives each photo its own blue. The walk ends at x =
    // 14.5, still inside the study.
    t.MovePlayer(holder, {17 - 0.5f * static_cast<float>(n), 0, 9.5f});
    int expected = std::min(n, PhotoCamera::kMaxPhotos);
    for (int i = 0; i < t.size(); ++i) {
      SCOPED_TRACE("photo " + std::to_string(n) + ", member " + std::to_string(i));
      PhotoCamera& cam = t.tool<PhotoCamera>(i, kCamera);
      // Fatal on purpose: the lines below call back() on this list, which must not be empty.
      ASSERT_EQ(static_cast<int>(cam.photos().size()), expected);
      EXPECT_EQ(cam.counter->text, std::to_string(expected) + "/4");
      EXPECT_EQ(cam.resultView->picture, cam.photos().back().texture) << "the screen shows the last photo";
      EXPECT_EQ(t.Plays(i, "GameSounds/CameraSound").size(),
                shutters[static_cast<size_t>(i)] + static_cast<size_t>(expected))
          << "one shutter per photo, none for the fifth";
    }
  }
  // The fifth use is turned away before anything is drawn; the painter is not called and its
  // result dropped.
  EXPECT_EQ(paint->drawn, 4);
  // Every member holds the holder's pictures, through JPEG: close, not blank, not uniform, each its own.
  const auto& own = PhotoCamera::photos(t.app(holder));
  const Texture& first = *own[0].texture;
  EXPECT_EQ(first.width(), 800);
  EXPECT_EQ(first.height(), 600);
  // As painted, red is 3 at x = 10 and 251 at x = 790, a gap that JPEG loss cannot close.
  EXPECT_NE(first.GetPixel(10, 10), first.GetPixel(790, 590));
  // The first and the fourth photo are taken 1.5 units apart, which moves blue by about 60, modulo
  // 256.
  EXPECT_GT(MeanDifference(*own[0].texture, *own[3].texture), 1) << "photos from two places look alike";
  for (int i = 0; i < t.size(); ++i)
    for (size_t k = 0; k < own.size(); ++k)
      EXPECT_LT(MeanDifference(*PhotoCamera::photos(t.app(i))[k].texture, *own[k].texture), 4)
          << "member " << i << ", photo " << k;
}

TEST_P(PhotoCameraTeam, AGhostedPhotoWithTheKindsSettingsKillsTheGhostForEveryone) {
  auto kind = TestKind();
  kind->amplitude = 60;
  kind->frequency = 35;
  ToolMission t(kind, GetParam());
  TakeCamera(t);
  // Three units north of the holder and 0.2 to the side, about 4 degrees off the axis: well inside
  // both limits, so a miss cannot be blamed on the aim.
  t.PlaceGhost({17.2f, 0, 12.5f});
  t.m.sync(0).SetGhostVisibility(true);
  t.m.Step(2);
  // The settings are changed on the holder's device only, so the shooter's journal has to decide
  // the outcome for the whole team.
  GameDataCollector& journal = *t.app(holder).FindObjectOfType<GameDataCollector>();

  // Ghosted, but the camera is set to other values: the photo stays and the ghost lives.
  journal.ghostAmplitude = 60;
  journal.ghostFrequency = 36;
  Shoot(t);
  for (int i = 0; i < t.size(); ++i) {
    ASSERT_EQ(PhotoCamera::photos(t.app(i)).size(), 1u) << "member " << i;
    EXPECT_TRUE(PhotoCamera::photos(t.app(i)).back().ghosted) << "member " << i;
  }
  // Death need not follow the shot at once, so the ghost is checked after a wait; looking right
  // away could miss one on its way.
  t.m.RunFor(6);
  for (int i = 0; i < t.size(); ++i) EXPECT_FALSE(t.m.sync(i).isDead()) << "member " << i;

  journal.ghostFrequency = 35;
  // The ghost has to be visible at the moment of the shot, and six seconds have passed since it
  // was last shown.
  t.m.sync(0).SetGhostVisibility(true);
  t.m.Step(2);
  Shoot(t);
  ASSERT_TRUE(t.m.StepUntil(
      [&] {
        for (int i = 0; i < t.size(); ++i)
          if (!t.m.sync(i).isDead()) return false;
        return true;
      },
      60 * 8))
      << "the ghost did not die everywhere";
  // One photo told this device that its renderer cannot draw: said once, not per photo.
  EXPECT_EQ(t.Count(holder, "cannot draw photos"), 1);
}

TEST_P(PhotoCameraTeam, AnInvisibleGhostIsNeverInThePicture) {
  auto kind = TestKind();
  kind->amplitude = 50;
  kind->frequency = 50;  // the journal's starting values: a ghosted photo would kill
  ToolMission t(kind, GetParam());
  TakeCamera(t);
  // The same spot as in the test above, where the photo was ghosted, so visibility alone makes the
  // difference.
  t.PlaceGhost({17.2f, 0, 12.5f});
  t.m.sync(0).SetGhostVisibility(false);
  t.m.Step(2);
  Shoot(t);
  t.m.RunFor(6);
  for (int i = 0; i < t.size(); ++i) {
    ASSERT_EQ(PhotoCamera::photos(t.app(i)).size(), 1u);
    EXPECT_FALSE(PhotoCamera::photos(t.app(i)).back().ghosted);
    EXPECT_FALSE(t.m.sync(i).isDead());
  }
}

// GoogleTest wants unique names of letters, digits and underscores; a team of two becomes
// "2Members".
INSTANTIATE_TEST_SUITE_P(Teams, PhotoCameraTeam, ::testing::Values(1, 2, 4),
                         [](const auto& info) { return std::to_string(info.param) + "Members"; });

TEST(PhotoCameraInput, PhotosThatAreNotJpegsTooLargeOrFromANonHolderAreDroppedWithOneLine) {
  ToolMission t(TestKind(), 3);
  t.Hold(0, kCamera);
  // Member 1 is only a receiver: the holder is member 0 and the wrong sender is member 2.
  PhotoCamera& cam = t.tool<PhotoCamera>(1, kCamera);
  net::RpcInfo fromHolder{t.app(0).Service<net::NetworkClient>().LocalActorNumber(), false};
  net::RpcInfo fromOther{t.app(2).Service<net::NetworkClient>().LocalActorNumber(), false};
  std::vector<uint8_t> small = EncodeJpeg(Gradient(64, 48));
  std::vector<uint8_t> wide = EncodeJpeg(Gradient(801, 600));
  std::vector<uint8_t> text = {'n', 'o', 't', ' ', 'a', ' ', 'j', 'p', 'e', 'g'};

  // No frame is stepped between this count and the check, so the three calls alone can add lines.
  int lines = static_cast<int>(t.app(1).log().Entries().size());
  cam.SyncSetPhoto(text, true, fromHolder);
  cam.SyncSetPhoto(wide, true, fromHolder);
  // This picture is valid and small enough, which leaves the sender as the only ground for
  // refusing it.
  cam.SyncSetPhoto(small, true, fromOther);
  EXPECT_TRUE(cam.photos().empty());
  EXPECT_EQ(static_cast<int>(t.app(1).log().Entries().size()) - lines, 3) << "one line for each";
  EXPECT_EQ(t.Count(1, "not a JPEG"), 1);
  EXPECT_EQ(t.Count(1, "larger than 800 x 600"), 1);
  EXPECT_EQ(t.Count(1, "who does not hold the camera"), 1);

  // Over the network too: a member that does not hold the camera sends one.
  t.tool(2, kCamera).networkView->RPC("SyncSetPhoto", net::RemoteTarget::Others, small, true);
  t.m.Step(3);
  EXPECT_TRUE(PhotoCamera::photos(t.app(0)).empty());
  EXPECT_TRUE(cam.photos().empty());
  EXPECT_EQ(t.Count(1, "who does not hold the camera"), 2);

  // The same bytes are accepted from the holder. A picture smaller than 800 x 600 is fine, and the
  // counter at 1/4 shows that the refused ones used up none of the four.
  cam.SyncSetPhoto(small, false, fromHolder);
  ASSERT_EQ(cam.photos().size(), 1u);
  EXPECT_EQ(cam.photos()[0].texture->width(), 64);
  EXPECT_EQ(cam.counter->text, "1/4");
}

// A hunter killed in the moment of the shot lets go of the camera before the picture reaches the others;
// the picture still counts there, until someone else takes the camera up.
TEST(PhotoCameraInput, APictureOnItsWayWhenTheShooterLetsGoStillArrives) {
  ToolMission t(TestKind(), 3);
  t.Hold(0, kCamera);
  PhotoCamera& cam = t.tool<PhotoCamera>(1, kCamera);
  net::RpcInfo fromShooter{t.app(0).Service<net::NetworkClient>().LocalActorNumber(), false};
  net::RpcInfo fromOther{t.app(2).Service<net::NetworkClient>().LocalActorNumber(), false};
  std::vector<uint8_t> small = EncodeJpeg(Gradient(64, 48));
  cam.UseAtPosition(cam.transform().position(), cam.transform().rotation());  // the shot, seen here
  t.Drop(0);
  t.m.RunFor(0.5);
  // With no holder on this copy, the picture accepted below cannot pass merely because its sender
  // holds the camera.
  ASSERT_EQ(cam.holder(), nullptr);
  // The stranger comes first on purpose: being refused must not use up the place kept for the
  // shooter's picture.
  cam.SyncSetPhoto(small, true, fromOther);
  EXPECT_TRUE(cam.photos().empty()) << "only the shooter's picture is on its way";
  cam.SyncSetPhoto(small, true, fromShooter);
  ASSERT_EQ(cam.photos().size(), 1u);
  // Taken up by another hand, the camera takes pictures from that hand only.
  t.Hold(2, kCamera);
  t.m.RunFor(0.5);
  cam.SyncSetPhoto(small, true, fromShooter);
  EXPECT_EQ(cam.photos().size(), 1u);
}

}  // namespace
}  // namespace sv::game::test
