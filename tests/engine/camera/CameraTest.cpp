/*
 * Checks that a camera's separate ways of relating screen and world agree with one another. Points
 * are sent out along a ray and projected back, the matrices are compared with the viewport rays,
 * and the choice of main camera is followed while cameras are switched off and on. Screen
 * coordinates start at the bottom left, so a larger y is higher up. Without a target size, the
 * App's screen sets the pixel range, 1920 x 1080 at the start.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/App.h"
#include "engine/camera/Camera.h"

namespace sv {
namespace {

Camera& MakeCamera(App& app, const std::string& name, Vector3 pos, Vector3 euler,
                   const std::string& tag = "") {
  GameObject& o = app.CreateObject(name);
  o.transform().SetPosition(pos);
  o.transform().SetEulerAngles(euler);
  o.SetTag(tag);
  return o.AddComponent<Camera>();
}

TEST(CameraRays, ScreenPointsAndWorldPointsMapBackAndForth) {
  App app;
  Camera& cam = MakeCamera(app, "Cam", {1, 2, 3}, {20, -35, 0});
  cam.fieldOfView = 70;
  for (Vector2 px : {Vector2{960, 540}, Vector2{0, 0}, Vector2{1919, 1079}, Vector2{300, 900}}) {
    Ray ray = cam.ScreenPointToRay(px);
    EXPECT_NEAR(ray.direction.Magnitude(), 1, 1e-5f);
    Vector3 world = ray.GetPoint(7);
    Vector3 back = cam.WorldToScreenPoint(world);
    EXPECT_NEAR(back.x, px.x, 0.05f);
    EXPECT_NEAR(back.y, px.y, 0.05f);
    // The point from WorldToScreenPoint carries its depth in z, and that is what lets the way back
    // find one point on the ray rather than just a direction.
    Vector3 again = cam.ScreenToWorldPoint(back);
    EXPECT_NEAR(Vector3::Distance(again, world), 0, 1e-3f);
  }
  // The centre pixel looks straight ahead; the top edge is half the field of view up.
  Ray centre = cam.ScreenPointToRay({960, 540});
  EXPECT_NEAR(Vector3::Distance(centre.direction, cam.transform().forward()), 0, 1e-5f);
  Ray top = cam.ScreenPointToRay({960, 1080});
  EXPECT_NEAR(Vector3::Angle(top.direction, centre.direction), 35, 1e-2f);
  EXPECT_GT(Vector3::Dot(top.direction, cam.transform().up()), 0);
  // Behind the camera the depth is negative.
  EXPECT_LT(cam.WorldToScreenPoint(cam.transform().position() - cam.transform().forward()).z, 0);
}

TEST(CameraRays, AspectFollowsTheScreenOrTheTarget) {
  App app;
  Camera& cam = MakeCamera(app, "Cam", {}, {});
  EXPECT_FLOAT_EQ(cam.aspect(), 1920.0f / 1080.0f);
  app.SetScreenSize(1000, 1000);
  EXPECT_FLOAT_EQ(cam.aspect(), 1);
  // With a square screen the right edge is as far out as the top edge.
  EXPECT_NEAR(Vector3::Angle(cam.ScreenPointToRay({1000, 500}).direction, Vector3::Forward()), 30, 1e-2f);
  // A target size takes the place of the screen: 640 / 320 gives 2, and a point straight ahead
  // lands at x = 320, half of the target's width.
  cam.targetWidth = 640;
  cam.targetHeight = 320;
  EXPECT_FLOAT_EQ(cam.aspect(), 2);
  EXPECT_NEAR(cam.WorldToScreenPoint({0, 0, 5}).x, 320, 1e-3f);
}

TEST(CameraMatrices, ViewAndProjectionAgreeWithTheViewportMapping) {
  App app;
  Camera& cam = MakeCamera(app, "Cam", {-3, 1.5f, 2}, {10, 120, 0});
  cam.nearClipPlane = 0.5f;
  cam.farClipPlane = 50;
  Matrix4x4 vp = cam.projectionMatrix() * cam.worldToCameraMatrix();
  for (Vector2 v : {Vector2{0.5f, 0.5f}, Vector2{0.1f, 0.8f}, Vector2{0.95f, 0.05f}}) {
    // A distance of 6 keeps the points between the near plane at 0.5 and the far plane at 50, so
    // their depth must fall strictly inside -1 to 1.
    Vector3 p = cam.ViewportPointToRay(v).GetPoint(6);
    Vector3 ndc = vp.MultiplyPoint(p);
    // Device coordinates run from -1 to 1 and viewport coordinates from 0 to 1, so -0.8
    // corresponds to 0.1.
    EXPECT_NEAR((ndc.x + 1) / 2, v.x, 1e-4f);
    EXPECT_NEAR((ndc.y + 1) / 2, v.y, 1e-4f);
    EXPECT_GT(ndc.z, -1);
    EXPECT_LT(ndc.z, 1);
  }
  // Depth runs from -1 at the near plane to +1 at the far plane, straight ahead.
  Vector3 f = cam.transform().forward(), o = cam.transform().position();
  EXPECT_NEAR(vp.MultiplyPoint(o + f * 0.5f).z, -1, 1e-4f);
  EXPECT_NEAR(vp.MultiplyPoint(o + f * 50).z, 1, 1e-3f);
  // The view matrix puts the camera at the origin looking down -Z.
  Matrix4x4 view = cam.worldToCameraMatrix();
  EXPECT_NEAR(Vector3::Distance(view.MultiplyPoint(o), {}), 0, 1e-5f);
  EXPECT_NEAR(view.MultiplyPoint(o + f * 2).z, -2, 1e-5f);
}

TEST(MainCamera, IsTheFirstEnabledTaggedCameraOrElseTheFirstEnabled) {
  App app;
  EXPECT_EQ(Camera::main(app), nullptr);
  Camera& a = MakeCamera(app, "A", {}, {});
  Camera& b = MakeCamera(app, "B", {}, {}, "MainCamera");
  Camera& c = MakeCamera(app, "C", {}, {}, "MainCamera");
  EXPECT_EQ(Camera::main(app), &b);
  b.SetEnabled(false);
  EXPECT_EQ(Camera::main(app), &c);
  c.gameObject().SetActive(false);
  // With one tagged camera disabled and the other on an inactive object, the choice falls back to
  // the untagged one.
  EXPECT_EQ(Camera::main(app), &a);
  a.depth = 2;
  b.SetEnabled(true);
  b.depth = 1;
  std::vector<Camera*> all;
  Camera::AllCameras(app, all);
  // Sorted by depth, lowest first, so b at 1 comes before a at 2 although a was created first. The
  // camera on the inactive object is left out.
  EXPECT_EQ(all, (std::vector<Camera*>{&b, &a}));
}

}  // namespace
}  // namespace sv
