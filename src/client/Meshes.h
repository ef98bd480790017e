// Triangle meshes for the renderer: the built-in primitives, in the sizes a designer expects (a unit cube
// centred on the origin, a unit quad in the XY plane facing -Z, a 10 x 10 plane in XZ facing +Y, a sphere
// of diameter 1 and a capsule 2 high and 1 wide along Y), and models read from glTF 2.0 files.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Math.h"

namespace sv::client {

struct MeshData {
  // Interleaved position (3), normal (3), texture coordinate (2); v = 0 is the picture's top row.
  std::vector<float> vertices;
  std::vector<unsigned> indices;
  // A colour (r, g, b, a) per vertex, or empty for white throughout.
  std::vector<float> colors;

  size_t vertexCount() const { return vertices.size() / 8; }
  // The box around every vertex, in the mesh's own units; both zero for an empty mesh.
  void Bounds(Vector3& min, Vector3& max) const;
};

// False for a name that is no primitive.
bool BuildPrimitive(std::string_view name, MeshData& out);

// Reads a glTF 2.0 model (.gltf with its buffers inline or beside it, or .glb) into one triangle list in
// the game's frame: every node's triangles with the node's transform applied, and each primitive's base
// colour factor multiplied into its vertex colours. glTF is right-handed with +Z the model's front; the
// game is left-handed with +Z forward, so X is mirrored and the winding kept as seen from outside.
// Textures are not read. False, with `error` saying why, for a file that cannot be read or has no
// triangles.
bool LoadGltfMesh(const std::filesystem::path& file, MeshData& out, std::string& error);

}  // namespace sv::client
