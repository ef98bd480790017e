// The OpenGL back end drawn off-screen: what a camera sees of a small scene made in code, so that each
// case shows one rule of drawing (visibility, colour, emission, the baked light, fog, spot lights and
// their shadows, lamps, the hotspot's roll-off, the screen's post pass by preset).
#include <gtest/gtest.h>

#include "client/LeakSuppressions.h"
#include "client/OffscreenRendering.h"
#include "engine/App.h"
#include "engine/Registry.h"
#include "engine/camera/Camera.h"
#include "engine/image/Texture.h"
#include "engine/render/GraphicsSettings.h"
#include "engine/render/Light.h"
#include "engine/render/Material.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/Renderer.h"

// Renders a small scene built in code and judges the pictures by averages over blocks of pixels,
// so small differences in shading do not matter. The fixture sets up a camera, a cube and the
// cube's material. A test changes these objects, calls Shoot to draw the current state into a
// fresh Texture, and reads it through Centre or MeanOf. Most comparisons are between two pictures
// with a single change between them, so the order of changes and shots matters. Brightness is on
// the 0 to 255 scale of the pixels.
SV_CLIENT_LEAK_SUPPRESSIONS

namespace sv::client {
namespace {

struct Mean {
  double r = 0, g = 0, b = 0;
  // The weights add up to 1, so a grey keeps its own value: 20, 20, 20 gives 20.
  double luma() const { return 0.299 * r + 0.587 * g + 0.114 * b; }
};

// x1 and y1 are exclusive. The block must hold at least one pixel, because the sums are divided by
// the number of pixels read.
Mean MeanOf(const Texture& t, int x0, int y0, int x1, int y1) {
  Mean m;
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      Color32 c = t.GetPixel(x, y);
      m.r += c.r;
      m.g += c.g;
      m.b += c.b;
      ++n;
    }
  m.r /= n;
  m.g /= n;
  m.b /= n;
  return m;
}

class RendererTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(OffscreenRenderingAvailable()) << "this machine has no off-screen OpenGL";
    InstallOffscreenRendering(app);
    GameObject& camObj = app.CreateObject("Camera");
    camera = &camObj.AddComponent<Camera>();
    camObj.transform().SetPosition({0, 0, -3});
    box = &app.CreateObject("Box");
    renderer = &box->AddComponent<MeshRenderer>();
    renderer->mesh = "Cube";
    material = std::make_shared<Material>();
    material->color = {0.9f, 0.2f, 0.1f, 1};
    renderer->material = Asset<Material>(material);
  }

  Texture Shoot(int w = 64, int h = 48) {
    Texture t(w, h);
    // EXPECT and not ASSERT, which cannot be used in a function that returns a value.
    EXPECT_TRUE(Renderer::Of(app).RenderCameraToImage(*camera, t));
    return t;
  }
  Mean Centre(const Texture& t) {
    // An 8 x 8 block: in the default 64 x 48 picture, columns 28 to 35 and rows 20 to 27.
    return MeanOf(t, t.width() / 2 - 4, t.height() / 2 - 4, t.width() / 2 + 4, t.height() / 2 + 4);
  }

  App app;
  Camera* camera = nullptr;
  GameObject* box = nullptr;
  MeshRenderer* renderer = nullptr;
  std::shared_ptr<Material> material;
};

TEST_F(RendererTest, AnEnabledRendererIsSeenInItsColourAndADisabledOneIsNot) {
  Texture seen = Shoot();
  Mean c = Centre(seen);
  EXPECT_GT(c.r, 60);
  // The material's red is 4.5 times its green (0.9 to 0.2), so asking for twice leaves room for
  // lighting to shift the balance.
  EXPECT_GT(c.r, 2 * c.g) << "the box should be drawn in its material's red";
  Mean corner = MeanOf(seen, 0, 0, 4, 4);
  EXPECT_LT(corner.luma(), 20) << "around the box is the dark background";

  renderer->SetEnabled(false);
  Texture hidden = Shoot();
  EXPECT_LT(Centre(hidden).luma(), 20);
  // Enabled again first, so that only the inactive object can explain the next dark picture.
  renderer->SetEnabled(true);
  box->SetActive(false);
  EXPECT_LT(Centre(Shoot()).luma(), 20) << "an inactive object is not drawn";
}

TEST_F(RendererTest, ImagesTakeTheTargetsSizeAndTopRowFirst) {
  // The box fills the lower half only: moved down, the top rows show background, the bottom ones red.
  box->transform().SetPosition({0, -0.6f, 0});
  // A size other than Shoot's default. With the rows in the opposite order the box would land in
  // the top ones and both colour checks would fail.
  Texture t = Shoot(80, 60);
  ASSERT_EQ(t.width(), 80);
  ASSERT_EQ(t.height(), 60);
  EXPECT_LT(MeanOf(t, 36, 2, 44, 8).r, 20);
  EXPECT_GT(MeanOf(t, 36, 40, 44, 46).r, 60);
}

TEST_F(RendererTest, EmissionShowsOnlyWhileItsKeywordIsOn) {
  material->color = {0.05f, 0.05f, 0.05f, 1};
  // Set before the first picture, so the keyword is the only difference between the two. The base
  // colour gives at most about 13 of green (0.05 x 255), far short of the 100 asked for below.
  material->emissionColor = {0, 0.9f, 0, 1};
  double off = Centre(Shoot()).g;
  Renderer::Of(app).SetKeyword(*material, "_EMISSION", true);
  double on = Centre(Shoot()).g;
  EXPECT_GT(on, off + 100);
}

// A renderer's further materials (the tutorial's highlight) glow over its own surface, and only there.
TEST_F(RendererTest, AnOverlayMaterialGlowsOverItsMeshAlone) {
  auto glow = std::make_shared<Material>();
  glow->color = {1, 0.85f, 0.2f, 0.45f};
  glow->emissionColor = {1, 0.8f, 0.2f, 1};
  glow->keywords = {"_EMISSION"};
  Texture plain = Shoot();
  renderer->overlayMaterials.push_back(Asset<Material>(glow));
  Texture lit = Shoot();
  EXPECT_GT(Centre(lit).g, Centre(plain).g + 30) << "the box takes the overlay's yellow";
  EXPECT_NEAR(MeanOf(lit, 0, 0, 4, 4).luma(), MeanOf(plain, 0, 0, 4, 4).luma(), 1) << "around it, nothing";
}

TEST_F(RendererTest, DarkLightMapsDarkenTheSceneAndFogCoversIt) {
  auto lit = std::make_shared<Texture>(4, 4), dark = std::make_shared<Texture>(4, 4);
  lit->Fill({230, 230, 220, 255});
  dark->Fill({25, 25, 35, 255});
  Renderer& r = Renderer::Of(app);
  r.SetLightmaps({LightmapData{Asset<Texture>(lit), Asset<Texture>(lit)}});
  double bright = Centre(Shoot()).luma();
  r.SetLightmaps({LightmapData{Asset<Texture>(dark), Asset<Texture>(dark)}});
  double dim = Centre(Shoot()).luma();
  // The two maps differ almost ninefold in brightness (about 229 to 26). Only 2.5 is asked for,
  // since the maps need not be the box's only light.
  EXPECT_GT(bright, 2.5 * dim) << "lit " << bright << ", dark " << dim;

  FogSettings fog;
  fog.enabled = true;
  fog.mode = FogMode::Linear;
  fog.startDistance = 0;
  // Linear fog from 0 to 1 m is complete well before the box at 2.5 m, so only the fog's colour is
  // left: 0.5 x 255 is about 128.
  fog.endDistance = 1;
  fog.color = {0.5f, 0.5f, 0.5f, 1};
  r.SetFog(fog);
  Mean grey = Centre(Shoot());
  EXPECT_NEAR(grey.r, 128, 6);
  EXPECT_NEAR(grey.g, 128, 6);
}

TEST_F(RendererTest, ASpotLightBrightensWhatItPointsAtAndAnUltravioletOneRevealsHiddenMarks) {
  auto dark = std::make_shared<Texture>(4, 4);
  dark->Fill({10, 10, 10, 255});
  Renderer::Of(app).SetLightmaps({LightmapData{Asset<Texture>(dark), Asset<Texture>(dark)}});
  material->color = {0.8f, 0.8f, 0.8f, 1};
  double before = Centre(Shoot()).luma();
  // As a child of the camera with no offset, the lamp shines from the eye along the view, straight
  // at the box.
  GameObject& lamp = app.CreateObject("Lamp", &camera->gameObject());
  Light& light = lamp.AddComponent<Light>();
  light.range = 10;
  double lit = Centre(Shoot()).luma();
  EXPECT_GT(lit, before + 60);
  // Pointing away, the spot lights nothing in view.
  lamp.transform().SetLocalEulerAngles({0, 180, 0});
  EXPECT_LT(Centre(Shoot()).luma(), before + 10);
  lamp.transform().SetLocalEulerAngles({0, 0, 0});

  // A mark on the box's face, drawn only under ultraviolet light.
  GameObject& mark = app.CreateObject("Mark");
  // The cube's face is at z = -0.5. The 0.02 m gap keeps the mark in front of it, so the two do
  // not fight over depth.
  mark.transform().SetPosition({0, 0, -0.52f});
  mark.transform().SetLocalScale({0.5f, 0.5f, 1});
  auto& mr = mark.AddComponent<MeshRenderer>();
  mr.mesh = "Quad";
  auto uvMat = std::make_shared<Material>();
  uvMat->shader = "UVReveal";
  uvMat->color = {0.2f, 1, 0.3f, 1};
  mr.material = Asset<Material>(uvMat);
  // The ordinary lamp goes off first, so the ultraviolet one is the only lamp that can make the
  // mark appear.
  light.SetEnabled(false);
  Mean hidden = Centre(Shoot());
  GameObject& uvObj = app.CreateObject("UV", &camera->gameObject());
  Light& uv = uvObj.AddComponent<Light>();
  uv.ultraviolet = true;
  Mean shown = Centre(Shoot());
  EXPECT_GT(shown.g, hidden.g + 60) << "the mark glows under ultraviolet light";
  uv.SetEnabled(false);
  EXPECT_NEAR(Centre(Shoot()).g, hidden.g, 3) << "and vanishes when the lamp goes off";
}

}  // namespace
}  // namespace sv::client

namespace sv::client {
namespace {

TEST_F(RendererTest, EveryPrimitiveIsSeenFromOutsideAndNotFromWithin) {
  for (const char* mesh : {"Cube", "Sphere", "Capsule", "Quad", "Plane"}) {
    SCOPED_TRACE(mesh);
    renderer->mesh = mesh;
    // A plane lies flat: seen from above.
    bool flat = std::string_view(mesh) == "Plane";
    box->transform().SetLocalScale(flat ? Vector3{0.2f, 1, 0.2f} : Vector3{1, 1, 1});
    // Turning -90 degrees about X swings the plane's upper side towards -Z, where the camera
    // stands.
    box->transform().SetEulerAngles(flat ? Vector3{-90, 0, 0} : Vector3{0, 0, 0});
    EXPECT_GT(Centre(Shoot()).r, 60) << "seen from outside";
    // Flat shapes have no inside to look out from.
    if (std::string_view(mesh) == "Quad" || flat) continue;
    camera->transform().SetPosition({0, 0, 0});
    EXPECT_LT(Centre(Shoot()).luma(), 20) << "a camera inside the shape sees through it";
    // Moved back, because the next shape is first looked at from outside.
    camera->transform().SetPosition({0, 0, -3});
  }
}

}  // namespace
}  // namespace sv::client

namespace sv::client {
namespace {

TEST_F(RendererTest, AParticleEffectShowsOnlyWhilePlaying) {
  // With the cube gone, only the effect can change the brightness of the frame.
  renderer->SetEnabled(false);
  GameObject& fx = app.CreateObject("Burst");
  fx.transform().SetPosition({0, -0.4f, -1.8f});  // a metre in front of the camera
  auto& ps = fx.AddComponent<ParticleSystem>();
  app.RunFor(0.5);
  auto lit = [&] {
    Texture t = Shoot(64, 48);
    // Averaged over the whole frame, as the sprites' places are not known. Small sprites move that
    // mean little, hence the margin of only 2.
    return MeanOf(t, 0, 0, 64, 48).luma();
  };
  double idle = lit();
  ps.Play();
  double playing = lit();
  ps.Stop();
  EXPECT_GT(playing, idle + 2) << "sprites are drawn while the effect plays";
  EXPECT_NEAR(lit(), idle, 0.5) << "and none once it stops";
}

}  // namespace
}  // namespace sv::client

namespace sv::client {
namespace {

TEST_F(RendererTest, AnUnknownMeshDrawsAsAPlainCubeWithOneWarning) {
  renderer->mesh = "Meshes/Lost";
  EXPECT_GT(Centre(Shoot()).r, 60) << "a stand-in is drawn";
  // A second picture with the same lost mesh: a warning given per frame would make the count 2.
  Shoot();
  int warnings = 0;
  for (auto& e : app.log().Entries())
    if (e.level == LogLevel::Warning && e.text.find("Meshes/Lost") != std::string::npos) ++warnings;
  EXPECT_EQ(warnings, 1);
}

}  // namespace
}  // namespace sv::client

namespace sv::client {
namespace {

// A floor lit from above by a spot light, with a slab hanging between them: the floor under the slab
// is in its shadow on the presets that draw shadow maps, and lit like the rest on Low, which draws none.
class ShadowTest : public RendererTest {
 protected:
  void SetUp() override {
    RendererTest::SetUp();
    box->transform().SetPosition({0, -0.05f, 0});
    box->transform().SetLocalScale({8, 0.1f, 8});
    material->color = {0.8f, 0.8f, 0.8f, 1};
    auto dark = std::make_shared<Texture>(4, 4);
    dark->Fill({12, 12, 12, 255});
    Renderer::Of(app).SetLightmaps({LightmapData{Asset<Texture>(dark), Asset<Texture>(dark)}});

    GameObject& slab = app.CreateObject("Slab");
    slab.transform().SetPosition({0, 2, 0});
    slab.transform().SetLocalScale({0.8f, 0.1f, 0.8f});
    auto& mr = slab.AddComponent<MeshRenderer>();
    mr.mesh = "Cube";
    mr.material = Asset<Material>(material);

    GameObject& lamp = app.CreateObject("Spot");
    lamp.transform().SetPosition({0, 4, 0});
    lamp.transform().LookAt({0, 0, 0}, {0, 0, 1});
    Light& light = lamp.AddComponent<Light>();
    light.range = 12;
    light.spotAngle = 80;
    light.intensity = 1.5f;

    camera->targetWidth = kW;
    camera->targetHeight = kH;
    camera->transform().SetPosition({0, 1.2f, -4});
    camera->transform().LookAt({0, 0, 0.5f});
  }
  // The picture's luma about where a floor point shows.
  double At(const Texture& t, Vector3 world) {
    Vector3 v = camera->WorldToViewportPoint(world);
    int x = static_cast<int>(v.x * kW), y = static_cast<int>((1 - v.y) * kH);
    return MeanOf(t, x - 3, y - 3, x + 3, y + 3).luma();
  }
  static constexpr int kW = 160, kH = 120;
  const Vector3 under{0, 0, 0}, beside{1.8f, 0, 0};
};

TEST_F(ShadowTest, ASpotLightCastsAShadowExceptOnLow) {
  struct Case {
    GraphicsPreset preset;
    bool shadow;
  };
  for (Case c : {Case{GraphicsPreset::Low, false}, Case{GraphicsPreset::Medium, true},
                 Case{GraphicsPreset::High, true}}) {
    SCOPED_TRACE(GraphicsPresetName(c.preset));
    GraphicsSettings::Of(app).SetPreset(c.preset);
    Texture t = Shoot(kW, kH);
    double lit = At(t, beside), shaded = At(t, under);
    if (c.shadow)
      EXPECT_GT(lit, shaded + 40) << "lit " << lit << ", under the slab " << shaded;
    else
      EXPECT_GT(shaded, lit - 8)
          << "Low draws no shadow map (the floor straight under the light is the brighter)";
  }
}

TEST_F(ShadowTest, WhatCarriesTheLightCastsNoShadowOfIt) {
  // The slab hung on the light's own object (a player carrying a flashlight) no longer shades the floor.
  GraphicsSettings::Of(app).SetPreset(GraphicsPreset::Medium);
  GameObject* slab = app.FindObject("Slab");
  GameObject* spot = app.FindObject("Spot");
  ASSERT_TRUE(slab && spot);
  slab->transform().SetParent(&spot->transform());
  Texture t = Shoot(kW, kH);
  EXPECT_GT(At(t, under), At(t, beside) - 8);
}

// The strongest light close by still leaves the surface's colour: the hotspot rolls off under white.
TEST_F(RendererTest, AHotspotAtArmsLengthKeepsTheSurfacesColour) {
  material->color = {0.9f, 0.6f, 0.4f, 1};
  GameObject& lamp = app.CreateObject("Torch", &camera->gameObject());
  Light& light = lamp.AddComponent<Light>();
  light.range = 10;
  light.intensity = 8;
  camera->transform().SetPosition({0, 0, -1.2f});
  Mean c = Centre(Shoot());
  EXPECT_LT(c.r, 250) << "the hotspot clips to white";
  EXPECT_GT(c.r, c.g + 20) << "and loses its colour";
  EXPECT_GT(c.g, c.b + 10);
}

// A lamp's light follows its glow, as the light manager switches the lamps' material.
TEST_F(RendererTest, ALampShinesWhileItsGlowIsOn) {
  auto dark = std::make_shared<Texture>(4, 4);
  dark->Fill({10, 10, 10, 255});
  Renderer& r = Renderer::Of(app);
  r.SetLightmaps({LightmapData{Asset<Texture>(dark), Asset<Texture>(dark)}});
  material->color = {0.8f, 0.8f, 0.8f, 1};
  auto glow = std::make_shared<Material>();
  glow->keywords = {"_EMISSION"};
  GameObject& bulb = app.CreateObject("Bulb");
  bulb.transform().SetPosition({0, 0, -1.5f});
  Light& light = bulb.AddComponent<Light>();
  light.type = LightType::Point;
  light.range = 5;
  light.glowMaterial = Asset<Material>(glow);
  double on = Centre(Shoot()).luma();
  r.SetKeyword(*glow, "_EMISSION", false);
  double off = Centre(Shoot()).luma();
  EXPECT_GT(on, off + 40) << "on " << on << ", off " << off;
  EXPECT_FALSE(light.isShining(r));
}

// The screen (not a photo) goes through the post pass on Medium and High: darker corners, and the
// hunt's drained red; Low shows the view as drawn.
TEST_F(RendererTest, TheScreensPostPassDarkensTheCornersAndTurnsRedInAHunt) {
  box->transform().SetLocalScale({20, 20, 1});
  material->color = {0.7f, 0.7f, 0.7f, 1};
  auto shot = [&] {
    Texture t(160, 90);
    EXPECT_TRUE(TakeScreenshot(app, t));
    return t;
  };
  auto corners = [](const Texture& t) { return MeanOf(t, 0, 0, 12, 12).luma(); };
  auto middle = [](const Texture& t) { return MeanOf(t, 74, 39, 86, 51); };
  GraphicsSettings::Of(app).SetPreset(GraphicsPreset::Low);
  Texture low = shot();
  EXPECT_NEAR(corners(low), middle(low).luma(), 4) << "Low has no vignette";
  GraphicsSettings::Of(app).SetPreset(GraphicsPreset::Medium);
  Texture medium = shot();
  EXPECT_LT(corners(medium), middle(medium).luma() - 10) << "the corners are darker";
  Renderer::Of(app).SetHuntLook(true);
  Mean hunt = middle(shot());
  EXPECT_GT(hunt.r, hunt.g * 1.4) << "the hunt drains the colour toward red";
  // A photo is the plain view whatever the preset and the hunt.
  Mean photo = Centre(Shoot());
  EXPECT_NEAR(photo.r, photo.g, 3);
}

}  // namespace
}  // namespace sv::client
