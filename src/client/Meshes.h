// The built-in primitives as triangle lists, in the sizes a designer expects: a unit cube centred on the
// origin, a unit quad in the XY plane facing -Z, a 10 x 10 plane in XZ facing +Y, a sphere of diameter 1
// and a capsule 2 high and 1 wide along Y.
#pragma once

#include <string_view>
#include <vector>

namespace sv::client {

struct MeshData {
  // Interleaved position (3), normal (3), texture coordinate (2); v = 0 is the picture's top row.
  std::vector<float> vertices;
  std::vector<unsigned> indices;
};

// False for a name that is no primitive.
bool BuildPrimitive(std::string_view name, MeshData& out);

}  // namespace sv::client
