// Cameras: where the view is, how wide it looks, and the mapping between screen pixels and world rays
// that the HUD's centre ray, touch picking and the renderers use.
//
// Screen coordinates are pixels with the origin at the bottom left, as touches are (engine/Input.h);
// viewport coordinates run from (0, 0) at the bottom left to (1, 1) at the top right. The camera looks
// along its transform's forward (+Z) with +Y up; its scale is ignored.
#pragma once

#include <vector>

#include "engine/Math.h"
#include "engine/Object.h"
#include "engine/physics/Physics.h"

namespace sv {

class App;

// A 4x4 matrix stored column by column (m[column * 4 + row]), as OpenGL takes it.
struct Matrix4x4 {
  float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

  float& at(int row, int column) { return m[column * 4 + row]; }
  float at(int row, int column) const { return m[column * 4 + row]; }
  const float* data() const { return m; }

  static Matrix4x4 Identity() { return {}; }
  static Matrix4x4 TRS(Vector3 translation, Quaternion rotation, Vector3 scale);
  // OpenGL-style perspective projection: looks down -Z, depth mapped to -1..1. Degrees, world units.
  static Matrix4x4 Perspective(float fovYDegrees, float aspect, float nearPlane, float farPlane);

  Matrix4x4 operator*(const Matrix4x4& o) const;
  // Full transform with the perspective divide.
  Vector3 MultiplyPoint(Vector3 p) const;
  // Affine transform (no divide).
  Vector3 MultiplyPoint3x4(Vector3 p) const;
  Vector3 MultiplyVector(Vector3 v) const;
};

class Camera : public Component {
  SV_COMPONENT(Camera, Component)
 public:
  float fieldOfView = 60.0f;   // vertical, degrees
  float nearClipPlane = 0.3f;  // world units
  float farClipPlane = 1000.0f;
  float depth = 0;  // drawing order: lower first
  // Size of an off-screen target in pixels; 0 uses the App's screen.
  int targetWidth = 0;
  int targetHeight = 0;
  // What the camera's owner holds (a first-person hand): drawn after the rest of the view, over it, so
  // a held thing never sinks into a wall just ahead. Null draws everything alike.
  Ref<GameObject> handRoot;

  void Reflect(Reflector& r) override;

  int pixelWidth() const;
  int pixelHeight() const;
  // Width over height of the screen or target, as it is now.
  float aspect() const;

  // The ray from the near plane through a screen pixel, for the present screen size.
  Ray ScreenPointToRay(Vector2 pixel) const;
  Ray ViewportPointToRay(Vector2 viewport) const;
  // x and y in pixels (viewport units); z is the distance in front of the camera along its forward,
  // negative for points behind it.
  Vector3 WorldToScreenPoint(Vector3 world) const;
  Vector3 WorldToViewportPoint(Vector3 world) const;
  // The inverse: a pixel and a distance in front of the camera to a world point.
  Vector3 ScreenToWorldPoint(Vector3 screen) const;

  // What a renderer needs: the world-to-camera (view) matrix in OpenGL's convention (the camera looks
  // down -Z) and the projection matrix.
  Matrix4x4 worldToCameraMatrix() const;
  Matrix4x4 projectionMatrix() const;

  // The first enabled camera tagged "MainCamera" on an active object, or else the first enabled camera,
  // in enumeration order; null when there is none.
  static Camera* main(App& app);
  // Every enabled camera on an active object, lowest depth first, then in enumeration order.
  static void AllCameras(App& app, std::vector<Camera*>& out);
};

void RegisterCameraComponents(class ComponentRegistry& registry);

}  // namespace sv
