/*
 * Holds the matrix arithmetic and the camera's conversions between world, viewport and screen
 * space. The point and ray conversions work straight from the transform, the field of view and the
 * aspect, while the two matrix getters express the same view for code that wants matrices. Camera
 * space here has +Z forward; only worldToCameraMatrix flips it, to suit what Perspective expects.
 * Viewport coordinates run from 0 to 1 across the view, and screen coordinates are those times the
 * pixel size. Static lookups pick the main camera and list the enabled ones by depth.
 */
#include "engine/camera/Camera.h"

#include <algorithm>
#include <cmath>

#include "engine/App.h"
#include "engine/Reflect.h"
#include "engine/Registry.h"

namespace sv {

// ---- Matrix4x4 ----

Matrix4x4 Matrix4x4::TRS(Vector3 t, Quaternion q, Vector3 s) {
  Matrix4x4 r;
  Vector3 x = q * Vector3::Right() * s.x, y = q * Vector3::Up() * s.y, z = q * Vector3::Forward() * s.z;
  // Each entry is one column: the three scaled axes, then the translation. The bottom row is left
  // as the default matrix has it.
  float cols[4][3] = {{x.x, x.y, x.z}, {y.x, y.y, y.z}, {z.x, z.y, z.z}, {t.x, t.y, t.z}};
  for (int c = 0; c < 4; ++c)
    for (int row = 0; row < 3; ++row) r.at(row, c) = cols[c][row];
  return r;
}

Matrix4x4 Matrix4x4::Perspective(float fovY, float aspect, float n, float f) {
  Matrix4x4 r;
  // At 90 degrees t is 1, so a point as far up as it is ahead lands on the top edge.
  float t = 1.0f / std::tan(fovY * 0.5f * Mathf::kDeg2Rad);
  r.at(0, 0) = aspect > 0 ? t / aspect : t;
  r.at(1, 1) = t;
  // With the -1 below, w becomes -z: a point at z = -n ends at depth -1 and one at z = -f at depth
  // 1.
  r.at(2, 2) = (f + n) / (n - f);
  r.at(2, 3) = 2 * f * n / (n - f);
  r.at(3, 2) = -1;
  r.at(3, 3) = 0;
  return r;
}

Matrix4x4 Matrix4x4::operator*(const Matrix4x4& o) const {
  Matrix4x4 r;
  for (int row = 0; row < 4; ++row)
    for (int c = 0; c < 4; ++c) {
      float s = 0;
      for (int k = 0; k < 4; ++k) s += at(row, k) * o.at(k, c);
      r.at(row, c) = s;
    }
  return r;
}

Vector3 Matrix4x4::MultiplyPoint(Vector3 p) const {
  Vector3 a = MultiplyPoint3x4(p);
  float w = at(3, 0) * p.x + at(3, 1) * p.y + at(3, 2) * p.z + at(3, 3);
  // A w of almost 0 cannot be divided by, so the point is returned undivided.
  return std::fabs(w) > 1e-12f ? a / w : a;
}

Vector3 Matrix4x4::MultiplyPoint3x4(Vector3 p) const {
  return {at(0, 0) * p.x + at(0, 1) * p.y + at(0, 2) * p.z + at(0, 3),
          at(1, 0) * p.x + at(1, 1) * p.y + at(1, 2) * p.z + at(1, 3),
          at(2, 0) * p.x + at(2, 1) * p.y + at(2, 2) * p.z + at(2, 3)};
}

Vector3 Matrix4x4::MultiplyVector(Vector3 v) const {
  return {at(0, 0) * v.x + at(0, 1) * v.y + at(0, 2) * v.z, at(1, 0) * v.x + at(1, 1) * v.y + at(1, 2) * v.z,
          at(2, 0) * v.x + at(2, 1) * v.y + at(2, 2) * v.z};
}

// ---- Camera ----

void Camera::Reflect(Reflector& r) {
  Super::Reflect(r);
  r.Field("fieldOfView", fieldOfView);
  r.Field("nearClipPlane", nearClipPlane);
  r.Field("farClipPlane", farClipPlane);
  r.Field("depth", depth);
  r.Field("targetWidth", targetWidth);
  r.Field("targetHeight", targetHeight);
  r.Field("handRoot", handRoot);
}

int Camera::pixelWidth() const {
  // A target size of 0 or less means the app's screen size.
  return targetWidth > 0 ? targetWidth : app().screenWidth();
}
int Camera::pixelHeight() const {
  return targetHeight > 0 ? targetHeight : app().screenHeight();
}

float Camera::aspect() const {
  int h = pixelHeight();
  return h > 0 ? static_cast<float>(pixelWidth()) / static_cast<float>(h) : 1.0f;
}

Ray Camera::ViewportPointToRay(Vector2 v) const {
  float t = std::tan(fieldOfView * 0.5f * Mathf::kDeg2Rad);
  // The point on the plane one unit ahead. With a 90 degree view and aspect 2, viewport (1, 0.5)
  // gives (2, 0, 1).
  Vector3 local{(2 * v.x - 1) * t * aspect(), (2 * v.y - 1) * t, 1};
  Quaternion q = transform().rotation();
  Vector3 dir = (q * local).Normalized();
  // The offset uses the unnormalized local, whose z is 1, so the ray starts exactly on the near
  // plane, also away from the centre.
  return {transform().position() + q * local * nearClipPlane, dir};
}

Ray Camera::ScreenPointToRay(Vector2 p) const {
  // At least 1, so that a zero-sized screen does not divide by zero.
  float w = static_cast<float>(std::max(1, pixelWidth())), h = static_cast<float>(std::max(1, pixelHeight()));
  return ViewportPointToRay({p.x / w, p.y / h});
}

Vector3 Camera::WorldToViewportPoint(Vector3 world) const {
  Vector3 local = transform().rotation().Inverse() * (world - transform().position());
  float t = std::tan(fieldOfView * 0.5f * Mathf::kDeg2Rad);
  // A point level with the camera has no projection; it is reported at the centre.
  if (std::fabs(local.z) < 1e-12f) return {0.5f, 0.5f, local.z};
  float nx = local.x / (local.z * t * aspect()), ny = local.y / (local.z * t);
  // z is the distance along the camera's forward axis and is negative behind it. Callers must
  // check it, since x and y still come out as numbers there, mirrored.
  return {(nx + 1) * 0.5f, (ny + 1) * 0.5f, local.z};
}

Vector3 Camera::WorldToScreenPoint(Vector3 world) const {
  Vector3 v = WorldToViewportPoint(world);
  return {v.x * static_cast<float>(pixelWidth()), v.y * static_cast<float>(pixelHeight()), v.z};
}

Vector3 Camera::ScreenToWorldPoint(Vector3 s) const {
  float w = static_cast<float>(std::max(1, pixelWidth())), h = static_cast<float>(std::max(1, pixelHeight()));
  float t = std::tan(fieldOfView * 0.5f * Mathf::kDeg2Rad);
  // s.z is depth along forward, not distance along the ray, which makes this the inverse of
  // WorldToScreenPoint. The screen's centre with z = 5 is the point 5 units straight ahead.
  Vector3 local{(2 * s.x / w - 1) * t * aspect() * s.z, (2 * s.y / h - 1) * t * s.z, s.z};
  return transform().position() + transform().rotation() * local;
}

Matrix4x4 Camera::worldToCameraMatrix() const {
  // Inverse of the camera's rotation and position, then Z flipped so that forward becomes -Z.
  Quaternion inv = transform().rotation().Inverse();
  Matrix4x4 r = Matrix4x4::TRS({}, inv, Vector3::One());
  // The position has to be turned by the inverse rotation as well, so it is set here and not
  // passed to TRS.
  Vector3 t = inv * -transform().position();
  r.at(0, 3) = t.x;
  r.at(1, 3) = t.y;
  r.at(2, 3) = t.z;
  // Flips the whole row, translation included: a point 5 units ahead gets z = -5.
  for (int c = 0; c < 4; ++c) r.at(2, c) = -r.at(2, c);
  return r;
}

Matrix4x4 Camera::projectionMatrix() const {
  return Matrix4x4::Perspective(fieldOfView, aspect(), nearClipPlane, farClipPlane);
}

Camera* Camera::main(App& app) {
  Camera* first = nullptr;
  for (Camera* c : app.FindObjectsOfType<Camera>()) {
    if (!c->enabled()) continue;
    if (c->gameObject().tag() == "MainCamera") return c;
    // Kept as the fallback when no enabled camera has the tag; null if none is enabled.
    if (!first) first = c;
  }
  return first;
}

void Camera::AllCameras(App& app, std::vector<Camera*>& out) {
  out.clear();
  for (Camera* c : app.FindObjectsOfType<Camera>())
    if (c->enabled()) out.push_back(c);
  // Stable, so cameras of equal depth keep the order in which they were found.
  std::stable_sort(out.begin(), out.end(),
                   [](const Camera* a, const Camera* b) { return a->depth < b->depth; });
}

void RegisterCameraComponents(ComponentRegistry& r) {
  r.Add<Camera>();
}

}  // namespace sv
