#include "client/Meshes.h"

#include <cmath>
#include <numbers>

namespace sv::client {

namespace {

void Vertex(MeshData& m, float px, float py, float pz, float nx, float ny, float nz, float u, float v) {
  m.vertices.insert(m.vertices.end(), {px, py, pz, nx, ny, nz, u, v});
}

void Face(MeshData& m, const float c[3], const float a[3], const float b[3], const float n[3]) {
  // Four corners c - a - b, c + a - b, c + a + b, c - a + b. Every primitive winds its triangles the same
  // way seen from outside (cross(p1 - p0, p2 - p0) points inwards), so the renderer can cull back faces.
  auto base = static_cast<unsigned>(m.vertices.size() / 8);
  const float su[4] = {-1, 1, 1, -1}, sv[4] = {-1, -1, 1, 1};
  for (int i = 0; i < 4; ++i)
    Vertex(m, c[0] + su[i] * a[0] + sv[i] * b[0], c[1] + su[i] * a[1] + sv[i] * b[1],
           c[2] + su[i] * a[2] + sv[i] * b[2], n[0], n[1], n[2], (su[i] + 1) * 0.5f, (1 - sv[i]) * 0.5f);
  m.indices.insert(m.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
}

void Cube(MeshData& m) {
  const float h = 0.5f;
  struct F {
    float c[3], a[3], b[3], n[3];
  };
  const F faces[] = {
      {{0, 0, h}, {-h, 0, 0}, {0, h, 0}, {0, 0, 1}}, {{0, 0, -h}, {h, 0, 0}, {0, h, 0}, {0, 0, -1}},
      {{h, 0, 0}, {0, 0, h}, {0, h, 0}, {1, 0, 0}},  {{-h, 0, 0}, {0, 0, -h}, {0, h, 0}, {-1, 0, 0}},
      {{0, h, 0}, {h, 0, 0}, {0, 0, h}, {0, 1, 0}},  {{0, -h, 0}, {h, 0, 0}, {0, 0, -h}, {0, -1, 0}},
  };
  for (auto& f : faces) Face(m, f.c, f.a, f.b, f.n);
}

// A sphere of radius r whose upper half is raised by `lift` and lower half lowered by it: a sphere for
// lift 0, a capsule otherwise.
void Rounded(MeshData& m, float r, float lift) {
  const int rings = 16, segments = 24;
  for (int i = 0; i <= rings; ++i) {
    float theta = std::numbers::pi_v<float> * static_cast<float>(i) / rings;  // 0 at the top
    float y = std::cos(theta), s = std::sin(theta);
    float offset = y >= 0 ? lift : -lift;
    for (int j = 0; j <= segments; ++j) {
      float phi = 2 * std::numbers::pi_v<float> * static_cast<float>(j) / segments;
      float x = s * std::cos(phi), z = s * std::sin(phi);
      Vertex(m, r * x, r * y + offset, r * z, x, y, z, static_cast<float>(j) / segments,
             static_cast<float>(i) / rings);
    }
  }
  for (int i = 0; i < rings; ++i)
    for (int j = 0; j < segments; ++j) {
      auto a = static_cast<unsigned>(i * (segments + 1) + j), b = a + segments + 1;
      m.indices.insert(m.indices.end(), {a, b, a + 1, a + 1, b, b + 1});
    }
}

}  // namespace

bool BuildPrimitive(std::string_view name, MeshData& out) {
  out = {};
  if (name == "Cube") {
    Cube(out);
  } else if (name == "Quad") {
    const float c[3] = {0, 0, 0}, a[3] = {0.5f, 0, 0}, b[3] = {0, 0.5f, 0}, n[3] = {0, 0, -1};
    Face(out, c, a, b, n);
  } else if (name == "Plane") {
    const float c[3] = {0, 0, 0}, a[3] = {5, 0, 0}, b[3] = {0, 0, 5}, n[3] = {0, 1, 0};
    Face(out, c, a, b, n);
  } else if (name == "Sphere") {
    Rounded(out, 0.5f, 0);
  } else if (name == "Capsule") {
    Rounded(out, 0.5f, 0.5f);
  } else {
    return false;
  }
  return true;
}

}  // namespace sv::client
