/*
 * Produces the renderer's triangle meshes, either computed from formulas or flattened out of a
 * glTF scene. Both routes append to one MeshData, eight floats per vertex, with indices counted
 * from the mesh's first vertex and triangles wound the same way. A glTF load walks the scene's
 * nodes from the roots, multiplies each node's matrix onto its parent's, and bakes every triangle
 * primitive it meets through that matrix, mirroring X on the way out. A failure anywhere in the
 * walk stops it and travels back up as false with the reason in `error`.
 */
#include "client/Meshes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numbers>

// The loader's own image decoding is left out: the renderer takes its pictures from the content's PNGs.
#define TINYGLTF_IMPLEMENTATION
#define TINYGLTF_NO_STB_IMAGE
#define TINYGLTF_NO_STB_IMAGE_WRITE
#define TINYGLTF_NO_EXTERNAL_IMAGE
#include <tiny_gltf.h>

namespace sv::client {

namespace {

// Eight floats in exactly this order make one vertex; vertexCount(), Bounds() and the index bases
// all divide or step by 8, so a new attribute here would have to change them too.
void Vertex(MeshData& m, float px, float py, float pz, float nx, float ny, float nz, float u, float v) {
  m.vertices.insert(m.vertices.end(), {px, py, pz, nx, ny, nz, u, v});
}

// `a` and `b` are half-edges, so the face measures 2a by 2b. The winding follows from their order
// alone and `n` is only stored, so a caller must pick a and b with cross(a, b) opposite to n.
void Face(MeshData& m, const float c[3], const float a[3], const float b[3], const float n[3]) {
  // Four corners c - a - b, c + a - b, c + a + b, c - a + b. Every primitive winds its triangles the same
  // way seen from outside (cross(p1 - p0, p2 - p0) points inwards), so the renderer can cull back faces.
  auto base = static_cast<unsigned>(m.vertices.size() / 8);
  // Texture v runs against b, which puts the picture's top row on the +b edge. For the cube's +Z
  // face, corner 0 is (0.5, -0.5, 0.5) with texture coordinate (0, 1), and corner 2 is (-0.5, 0.5,
  // 0.5) with (1, 0).
  const float su[4] = {-1, 1, 1, -1}, sv[4] = {-1, -1, 1, 1};
  for (int i = 0; i < 4; ++i)
    Vertex(m, c[0] + su[i] * a[0] + sv[i] * b[0], c[1] + su[i] * a[1] + sv[i] * b[1],
           c[2] + su[i] * a[2] + sv[i] * b[2], n[0], n[1], n[2], (su[i] + 1) * 0.5f, (1 - sv[i]) * 0.5f);
  m.indices.insert(m.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
}

// Faces share no corners, giving 24 vertices rather than 8, because each corner needs a different
// normal and texture coordinate on each of its three faces.
void Cube(MeshData& m) {
  const float h = 0.5f;
  struct F {
    float c[3], a[3], b[3], n[3];
  };
  // In each row cross(a, b) points against n: for +Z, (-h, 0, 0) x (0, h, 0) points to -Z.
  // Flipping the sign of one half-edge would turn that face inside out and mirror its picture.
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
    // No extra row is added for a capsule: the band of quads where y changes sign is stretched by
    // twice the lift and becomes its side. With r 0.5 and lift 0.5 the poles land at y = 1 and y =
    // -1, hence 2 high.
    float offset = y >= 0 ? lift : -lift;
    // The last column repeats the first one's positions with u = 1 instead of 0; sharing them
    // would squeeze the whole picture backwards into the final segment.
    for (int j = 0; j <= segments; ++j) {
      float phi = 2 * std::numbers::pi_v<float> * static_cast<float>(j) / segments;
      float x = s * std::cos(phi), z = s * std::sin(phi);
      Vertex(m, r * x, r * y + offset, r * z, x, y, z, static_cast<float>(j) / segments,
             static_cast<float>(i) / rings);
    }
  }
  for (int i = 0; i < rings; ++i)
    for (int j = 0; j < segments; ++j) {
      // A row holds segments + 1 = 25 vertices, so b lies directly below a. The first quad gives
      // (0, 25, 1) and (1, 25, 26), wound like Face. At the poles one triangle of each quad has
      // practically no area.
      auto a = static_cast<unsigned>(i * (segments + 1) + j), b = a + segments + 1;
      m.indices.insert(m.indices.end(), {a, b, a + 1, a + 1, b, b + 1});
    }
}

}  // namespace

// `out` is emptied before the name is looked at, so an unknown name leaves an empty mesh and not
// the previous contents. Names match exactly, including case.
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

void MeshData::Bounds(Vector3& min, Vector3& max) const {
  min = max = Vector3::Zero();
  for (size_t i = 0; i + 2 < vertices.size(); i += 8) {
    Vector3 p{vertices[i], vertices[i + 1], vertices[i + 2]};
    // The box starts from the first vertex, not from zero, otherwise a mesh lying wholly to one
    // side of the origin would get a box stretched to include it.
    if (i == 0) {
      min = max = p;
      continue;
    }
    min = {std::min(min.x, p.x), std::min(min.y, p.y), std::min(min.z, p.z)};
    max = {std::max(max.x, p.x), std::max(max.y, p.y), std::max(max.z, p.z)};
  }
}

namespace {

// Column-major 4 x 4, as glTF writes node matrices.
using Mat = std::array<double, 16>;

Mat Identity() {
  return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}

// The product applies b first and then a, so a parent's matrix belongs on the left.
Mat Multiply(const Mat& a, const Mat& b) {
  Mat r{};
  for (int c = 0; c < 4; ++c)
    for (int row = 0; row < 4; ++row) {
      double v = 0;
      for (int k = 0; k < 4; ++k) v += a[k * 4 + row] * b[c * 4 + k];
      r[c * 4 + row] = v;
    }
  return r;
}

// A full matrix wins over separate translation, rotation and scale. Otherwise the result is T * R
// * S, with each part left at its neutral value if its array has the wrong length.
Mat NodeMatrix(const tinygltf::Node& n) {
  if (n.matrix.size() == 16) {
    Mat m{};
    std::copy(n.matrix.begin(), n.matrix.end(), m.begin());
    return m;
  }
  double t[3] = {0, 0, 0}, q[4] = {0, 0, 0, 1}, s[3] = {1, 1, 1};
  if (n.translation.size() == 3) std::copy(n.translation.begin(), n.translation.end(), t);
  if (n.rotation.size() == 4) std::copy(n.rotation.begin(), n.rotation.end(), q);
  if (n.scale.size() == 3) std::copy(n.scale.begin(), n.scale.end(), s);
  double x = q[0], y = q[1], z = q[2], w = q[3];
  // Written column by column, and correct only for a unit quaternion, as nothing normalises it
  // here. A quarter turn about Z, (0, 0, 0.7071, 0.7071), gives the first column (0, 1, 0): X goes
  // to Y.
  const double rot[9] = {1 - 2 * (y * y + z * z), 2 * (x * y + z * w),     2 * (x * z - y * w),
                         2 * (x * y - z * w),     1 - 2 * (x * x + z * z), 2 * (y * z + x * w),
                         2 * (x * z + y * w),     2 * (y * z - x * w),     1 - 2 * (x * x + y * y)};
  Mat m = Identity();
  for (int c = 0; c < 3; ++c)
    for (int row = 0; row < 3; ++row) m[c * 4 + row] = rot[c * 3 + row] * s[c];
  m[12] = t[0];
  m[13] = t[1];
  m[14] = t[2];
  return m;
}

// One element of an accessor as up to four doubles (normalised integers mapped to 0..1); false when the
// accessor's data does not reach that far.
bool ReadElement(const tinygltf::Model& model, const tinygltf::Accessor& acc, size_t index, double out[4]) {
  if (acc.bufferView < 0 || static_cast<size_t>(acc.bufferView) >= model.bufferViews.size()) return false;
  const tinygltf::BufferView& view = model.bufferViews[static_cast<size_t>(acc.bufferView)];
  if (view.buffer < 0 || static_cast<size_t>(view.buffer) >= model.buffers.size()) return false;
  const std::vector<unsigned char>& data = model.buffers[static_cast<size_t>(view.buffer)].data;
  int components = tinygltf::GetNumComponentsInType(static_cast<uint32_t>(acc.type));
  int size = tinygltf::GetComponentSizeInBytes(static_cast<uint32_t>(acc.componentType));
  if (components <= 0 || components > 4 || size <= 0) return false;
  // A stride of 0 means tightly packed. Element 2 of a float triple then starts 24 bytes in and
  // ends at 36; with a stride of 32 it spans 64 to 76.
  size_t stride = view.byteStride ? view.byteStride : static_cast<size_t>(components * size);
  size_t at = view.byteOffset + acc.byteOffset + index * stride;
  size_t end = at + static_cast<size_t>(components * size);
  // The element must end inside both the buffer and its view, and this has to come before the
  // reads below, which index the raw bytes unchecked.
  if (end > data.size() || end > view.byteOffset + view.byteLength) return false;
  // Components the accessor lacks keep 0, 0, 0, 1, so an RGB colour comes out opaque.
  for (int c = 0; c < 4; ++c) out[c] = c == 3 ? 1 : 0;
  for (int c = 0; c < components; ++c) {
    const unsigned char* p = data.data() + at + static_cast<size_t>(c * size);
    double v = 0;
    switch (acc.componentType) {
      case TINYGLTF_COMPONENT_TYPE_FLOAT: {
        float f;
        // Copied bytewise because the offset comes from the file and need not be aligned for a
        // float.
        std::memcpy(&f, p, 4);
        v = f;
        break;
      }
      case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
        v = acc.normalized ? *p / 255.0 : *p;
        break;
      case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
        uint16_t u;
        std::memcpy(&u, p, 2);
        v = acc.normalized ? u / 65535.0 : u;
        break;
      }
      case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: {
        uint32_t u;
        std::memcpy(&u, p, 4);
        v = u;
        break;
      }
      // Signed integer and double components end here and are refused.
      default:
        return false;
    }
    out[c] = v;
  }
  return true;
}

bool AppendPrimitive(const tinygltf::Model& model, const tinygltf::Primitive& prim, const Mat& m,
                     MeshData& out, std::string& error) {
  // Null stands both for an absent attribute and for an index outside the model, so a bad optional
  // attribute falls back to its default while a bad POSITION fails the primitive.
  auto attribute = [&](const char* name) -> const tinygltf::Accessor* {
    auto it = prim.attributes.find(name);
    if (it == prim.attributes.end() || it->second < 0 ||
        static_cast<size_t>(it->second) >= model.accessors.size())
      return nullptr;
    return &model.accessors[static_cast<size_t>(it->second)];
  };
  const tinygltf::Accessor* position = attribute("POSITION");
  if (!position) {
    error = "a primitive has no positions";
    return false;
  }
  const tinygltf::Accessor *normal = attribute("NORMAL"), *uv = attribute("TEXCOORD_0"),
                           *color = attribute("COLOR_0");
  double factor[4] = {1, 1, 1, 1};
  if (prim.material >= 0 && static_cast<size_t>(prim.material) < model.materials.size()) {
    auto& f = model.materials[static_cast<size_t>(prim.material)].pbrMetallicRoughness.baseColorFactor;
    for (size_t c = 0; c < 4 && c < f.size(); ++c) factor[c] = f[c];
  }
  // Normals go through the inverse transpose (the cofactors, up to the determinant's size and sign).
  const double a = m[0], b = m[4], c = m[8], d = m[1], e = m[5], f = m[9], g = m[2], h = m[6], k = m[10];
  // Cofactors need no division, so a flattening matrix with determinant 0 is no special case. For
  // a scale of (2, 1, 1) they are 1, 2, 2 on the diagonal, and a normal along (1, 1, 0) turns to
  // (1, 2, 0), still perpendicular to the stretched surface.
  const double det = a * (e * k - f * h) - b * (d * k - f * g) + c * (d * h - e * g);
  const double cof[9] = {e * k - f * h,    -(d * k - f * g), d * h - e * g,
                         -(b * k - c * h), a * k - c * g,    -(a * h - b * g),
                         b * f - c * e,    -(a * f - c * d), a * e - b * d};
  const double sign = det < 0 ? -1 : 1;
  // Must be taken before any vertex is appended: the file's indices start at 0 for each primitive
  // and are shifted by this amount.
  auto base = static_cast<unsigned>(out.vertexCount());
  bool anyColor =
      !out.colors.empty() || color || factor[0] != 1 || factor[1] != 1 || factor[2] != 1 || factor[3] != 1;
  // Colours are all or nothing for the mesh. When the first coloured primitive arrives after 100
  // plain vertices, those get 400 floats of 1 so that later colours line up with their own
  // vertices.
  if (anyColor && out.colors.empty()) out.colors.assign(out.vertexCount() * 4, 1.f);
  for (size_t i = 0; i < position->count; ++i) {
    double p[4], n[4] = {0, 1, 0, 0}, t[4] = {0, 0, 0, 0}, col[4] = {1, 1, 1, 1};
    if (!ReadElement(model, *position, i, p) || (normal && !ReadElement(model, *normal, i, n)) ||
        (uv && !ReadElement(model, *uv, i, t)) || (color && !ReadElement(model, *color, i, col))) {
      error = "an attribute's data is shorter than its count";
      return false;
    }
    double wp[3], wn[3];
    for (size_t r = 0; r < 3; ++r) {
      wp[r] = m[r] * p[0] + m[4 + r] * p[1] + m[8 + r] * p[2] + m[12 + r];
      wn[r] = sign * (cof[r * 3] * n[0] + cof[r * 3 + 1] * n[1] + cof[r * 3 + 2] * n[2]);
    }
    double len = std::sqrt(wn[0] * wn[0] + wn[1] * wn[1] + wn[2] * wn[2]);
    // A normal that collapsed to zero length stays zero instead of becoming NaN.
    if (len > 0)
      for (double& v : wn) v /= len;
    out.vertices.insert(out.vertices.end(),
                        {static_cast<float>(-wp[0]), static_cast<float>(wp[1]), static_cast<float>(wp[2]),
                         static_cast<float>(-wn[0]), static_cast<float>(wn[1]), static_cast<float>(wn[2]),
                         static_cast<float>(t[0]), static_cast<float>(t[1])});
    if (anyColor)
      for (int ch = 0; ch < 4; ++ch) out.colors.push_back(static_cast<float>(col[ch] * factor[ch]));
  }
  std::vector<unsigned> local;
  if (prim.indices >= 0) {
    if (static_cast<size_t>(prim.indices) >= model.accessors.size()) {
      error = "a primitive's indices are missing";
      return false;
    }
    const tinygltf::Accessor& acc = model.accessors[static_cast<size_t>(prim.indices)];
    for (size_t i = 0; i < acc.count; ++i) {
      double v[4];
      // Checked against this primitive's own count, before the base is added; a later check could
      // not tell a stray index from one belonging to another primitive.
      if (!ReadElement(model, acc, i, v) || v[0] >= static_cast<double>(position->count)) {
        error = "a primitive's indices reach past its vertices";
        return false;
      }
      local.push_back(static_cast<unsigned>(v[0]));
    }
  } else {
    for (size_t i = 0; i < position->count; ++i) local.push_back(static_cast<unsigned>(i));
  }
  // Mirroring X turns glTF's counter-clockwise front faces into the game's; a node that mirrors the
  // model itself turns them back.
  for (size_t i = 0; i + 2 < local.size(); i += 3) {
    unsigned t0 = base + local[i], t1 = base + local[i + 1], t2 = base + local[i + 2];
    // With base 100, local 0, 1, 2 becomes 100, 101, 102, or 100, 102, 101 under a mirroring node.
    if (det < 0) std::swap(t1, t2);
    out.indices.insert(out.indices.end(), {t0, t1, t2});
  }
  return true;
}

// Depth-first, parent before children. A mesh used by several nodes is baked once for each. The
// depth limit also ends a node cycle, which would otherwise recurse without end. Primitives that
// are not triangles, such as lines and points, are skipped without an error.
bool AppendNode(const tinygltf::Model& model, int index, const Mat& parent, int depth, MeshData& out,
                std::string& error) {
  if (index < 0 || static_cast<size_t>(index) >= model.nodes.size() || depth > 64) {
    error = "a node reference is out of range";
    return false;
  }
  const tinygltf::Node& node = model.nodes[static_cast<size_t>(index)];
  Mat m = Multiply(parent, NodeMatrix(node));
  if (node.mesh >= 0) {
    if (static_cast<size_t>(node.mesh) >= model.meshes.size()) {
      error = "a node's mesh is out of range";
      return false;
    }
    for (const tinygltf::Primitive& prim : model.meshes[static_cast<size_t>(node.mesh)].primitives)
      if (prim.mode == TINYGLTF_MODE_TRIANGLES || prim.mode == -1)
        if (!AppendPrimitive(model, prim, m, out, error)) return false;
  }
  for (int child : node.children)
    if (!AppendNode(model, child, m, depth + 1, out, error)) return false;
  return true;
}

// Claims success without decoding anything, since the loader gives up on a file whose image
// callback fails.
bool IgnoreImage(tinygltf::Image*, const int, std::string*, std::string*, int, int, const unsigned char*, int,
                 void*) {
  return true;
}

}  // namespace

// On false, `out` may already hold the parts appended before the failure, so callers should use it
// only after true.
bool LoadGltfMesh(const std::filesystem::path& file, MeshData& out, std::string& error) {
  out = {};
  tinygltf::TinyGLTF loader;
  loader.SetImageLoader(IgnoreImage, nullptr);
  tinygltf::Model model;
  std::string err, warn;
  bool binary = file.extension() == ".glb";
  bool ok = binary ? loader.LoadBinaryFromFile(&model, &err, &warn, file.string())
                   : loader.LoadASCIIFromFile(&model, &err, &warn, file.string());
  if (!ok) {
    // The loader's messages tend to end in line breaks, which are trimmed to leave text that can
    // be embedded in a log line.
    error = err.empty() ? "not a glTF 2.0 file" : err;
    while (!error.empty() && (error.back() == '\n' || error.back() == ' ')) error.pop_back();
    return false;
  }
  // The file's default scene is used if valid, else its first one. With no scene at all there are
  // no roots, and the load ends as "no triangles".
  std::vector<int> roots;
  if (model.defaultScene >= 0 && static_cast<size_t>(model.defaultScene) < model.scenes.size())
    roots = model.scenes[static_cast<size_t>(model.defaultScene)].nodes;
  else if (!model.scenes.empty())
    roots = model.scenes[0].nodes;
  for (int r : roots)
    if (!AppendNode(model, r, Identity(), 0, out, error)) return false;
  if (out.indices.empty()) {
    error = "no triangles";
    return false;
  }
  if (!out.colors.empty()) out.colors.resize(out.vertexCount() * 4, 1.f);
  return true;
}

}  // namespace sv::client
