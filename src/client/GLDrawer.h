// Draws one App's scene and UI with OpenGL into whatever frame buffer is bound: the window's, or an
// off-screen one for an image. Needs a current OpenGL 3.3 core context when made and when used.
//
// What is drawn is read from the scene each time: every enabled mesh renderer with its material (colour,
// main texture, emission when "_EMISSION" is on), the baked light of the Renderer (light maps and probes
// as the light manager switches them), fog, the shining Light components (the nearest spot lights with a
// shadow map each, as the graphics preset allows), then every canvas in sorting order. Nothing here
// decides what is visible; the components do.
//
// The window's view goes through a post pass on the presets that have one (bloom, vignette, grain, the
// hunt's colour); photos never do, so that what the game judges in a photo is the plain view.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "client/Font.h"
#include "engine/App.h"
#include "engine/EventBus.h"
#include "engine/camera/Camera.h"
#include "engine/image/Texture.h"
#include "engine/render/GraphicsSettings.h"
#include "engine/render/Light.h"
#include "engine/render/Renderer.h"

namespace sv {
class Camera;
class Graphic;
class Image;
class MeshRendererBase;
}  // namespace sv

namespace sv::client {

class GLDrawer {
 public:
  explicit GLDrawer(App& app);
  ~GLDrawer();
  GLDrawer(const GLDrawer&) = delete;
  GLDrawer& operator=(const GLDrawer&) = delete;

  // What a w x h screen shows: every camera of the frame by depth, then the UI scaled to the size.
  void DrawScreen(const FrameDescription& frame, int width, int height, unsigned framebuffer = 0);
  // One camera's view into `target` (a framebuffer, 0 the window's); `clear` clears colour as well as
  // depth (the first camera of a screen does).
  void DrawCamera(const FrameDescription& frame, const Camera& camera, int width, int height, bool clear,
                  unsigned target);
  // Every canvas of the App, laid out for the App's screen and stretched over width x height.
  void DrawUI(int width, int height);

  // Draws into an off-screen buffer of the target's size and reads it back: the camera's view, or the
  // whole screen (cameras and UI) when `camera` is null.
  bool RenderImage(const FrameDescription& frame, const Camera* camera, Texture& target);

  // Milliseconds this OpenGL takes to draw a fixed test frame at width x height: lit layers over the
  // whole view with four lights, one shadowed, and the post pass, about what a room costs at Medium.
  // The first launch picks its preset from it (GraphicsSettings::PresetForTestFrame).
  double TimeTestFrame(int width, int height);

 private:
  struct GpuMesh {
    unsigned vao = 0, vbo = 0, ibo = 0, cbo = 0;  // cbo: vertex colours, 0 when the mesh has none
    int count = 0;
    float radius = 0;  // of the sphere about the mesh's origin that holds every vertex
  };
  struct GpuTexture {
    unsigned id = 0;
    uint64_t version = 0;
    std::weak_ptr<const Texture> owner;
    bool tracked = false;  // has an owner whose end frees the copy
  };
  struct UIVertex {
    float x, y, u, v, r, g, b, a;
  };

  const GpuMesh& MeshFor(const std::string& name, const std::string& owner);
  unsigned TextureFor(const Texture* texture, const std::shared_ptr<const Texture>& owner);
  void UpdateLighting(const FrameDescription& frame);
  // The lights of this view into lights_, the shadowed ones first (shadowed_ of them).
  void CollectLights(const Camera& camera, const PresetLook& look);
  void DrawShadowMaps(const std::vector<std::pair<float, MeshRendererBase*>>& casters,
                      const PresetLook& look);
  void FitShadowMaps(int size);
  void SetFrameUniforms(unsigned program, const FrameDescription& frame, const Camera& camera,
                        const Matrix4x4& viewProj);
  // The drawn view (scene_) to the framebuffer at width x height, through bloom and the post pass.
  void PostProcess(const PresetLook& look, int width, int height, unsigned framebuffer);
  void FullScreen(unsigned program, unsigned texture);
  void DrawParticles(const Camera& camera);
  // The world-space labels under `hand` (inHand) or all the others.
  void DrawWorldCanvases(const Matrix4x4& viewProjection, const GameObject* hand, bool inHand);
  // Draws one canvas's tree in its layout's pixels, stretched by sx, sy, through the UI program as set.
  void DrawCanvasTree(const GameObject& root, float sx, float sy);
  void DrawGraphic(const Graphic& g, float sx, float sy);
  void DrawWave(const Image& image, float x0, float y0, float x1, float y1, float scale, Color c);
  void PushRect(float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1, Color c);
  // Ends the batch of quads pushed since the last flush: drawn with `texture` at SubmitUI, in order.
  void FlushUI(unsigned texture, bool alphaTexture);
  // The layout-to-clip transform of the quads flushed from now on.
  void SetUITransform(const Matrix4x4& transform);
  // Uploads the pass's quads at once and draws every flushed batch; the UI program must be in use.
  void SubmitUI();
  // A baked face and its atlas on the GPU.
  struct Face {
    Font font;
    unsigned texture = 0;
  };
  // The face a label names, loaded the first time it is asked for; the UI's own face for an empty name
  // or one that cannot be loaded (warned once), so a label is never lost to a missing file.
  const Face& FaceFor(const std::string& name);
  bool LoadFace(Face& face, const std::vector<std::string>& files, std::string& error);
  void DrawText(const std::string& text, int fontSize, float x0, float y0, float x1, float y1, float scale,
                Color c, bool left, bool outline = false, const std::string& face = {});
  void WarnOnce(const std::string& key, const std::string& text);
  void ForgetFreedTextures();

  App& app_;
  // The hunt's colour follows the game's hunt events (the renderer keeps it, a new scene clears it).
  Subscription huntStarted_, huntEnded_;
  bool es_ = false;  // the context is OpenGL ES (the shaders' prelude follows)
  // By shadowed lights (0 to 2) and soft lookups, made on first use; litProgram_ is the view's.
  unsigned LitProgram(int shadows, bool soft);
  unsigned litPrograms_[3][2] = {};
  unsigned litProgram_ = 0, revealProgram_ = 0, shadowProgram_ = 0, uiProgram_ = 0;
  unsigned brightProgram_ = 0, blurProgram_ = 0, postProgram_ = 0;
  unsigned emptyVao_ = 0;  // full-screen passes make their triangle from the vertex index
  std::map<std::string, GpuMesh, std::less<>> meshes_;
  std::unordered_map<const Texture*, GpuTexture> textures_;
  unsigned white_ = 0;
  unsigned uiVao_ = 0, uiVbo_ = 0;
  std::vector<UIVertex> uiBatch_;
  struct UIDraw {
    unsigned texture;
    bool alphaTexture;
    int transform;  // into uiTransforms_
    int first, count;
  };
  std::vector<UIDraw> uiDraws_;
  std::vector<Matrix4x4> uiTransforms_;
  int uiPending_ = 0;  // the first vertex not yet in a batch
  std::vector<unsigned> uiVbos_;
  size_t uiNextVbo_ = 0;
  Face uiFace_;
  std::map<std::string, Face, std::less<>> faces_;
  uint64_t lightingVersion_ = ~uint64_t{0};
  Color ambient_{0.55f, 0.55f, 0.55f, 1};
  std::map<std::string, bool, std::less<>> warned_;
  // An off-screen framebuffer with a colour texture (and depth), kept and resized as the frames ask.
  struct Target {
    unsigned fbo = 0, color = 0, depth = 0;
    int w = 0, h = 0;
    bool withDepth = true;
    // Made or resized to w x h and bound; false (and nothing bound) where this OpenGL cannot.
    bool Fit(int width, int height);
    void Release();
  };
  Target image_;  // photos and screenshots
  // The window's 3D view drawn at a lower resolution, then stretched over the window under the HUD.
  Target scene_;
  Target bloomA_{.withDepth = false}, bloomB_{.withDepth = false};  // a quarter of scene_'s size
  unsigned shadowTex_ = 0, shadowFbo_ = 0;
  int shadowSize_ = 0;
  std::vector<Light*> lights_;  // the lights of the view being drawn; reused
  int shadowed_ = 0;            // how many of them, from the front, cast shadows
  Matrix4x4 shadowMatrix_[2];   // world to each shadowed light's map
  int64_t screens_ = 0;
  bool drawingWorld_ = false;  // world-space labels take no touches, so they show no pressed look
};

}  // namespace sv::client
