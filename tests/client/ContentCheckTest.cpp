// The content check of what the front end draws: the shipped content passes, and a damaged picture, an
// unknown mesh, a damaged model, a thing drawn at another size than it collides as and a damaged font are
// each named. And the glTF reader puts a model into the game's frame.
#include <gtest/gtest.h>

#include <cstring>
#include <nlohmann/json.hpp>

#include "client/ContentCheck.h"
#include "client/Meshes.h"
#include "support/TempContent.h"

namespace sv::client {
namespace {

TEST(ContentCheckTest, TheShippedContentDrawsWhole) {
  auto problems = CheckContentLooks(SV_CONTENT_DIR);
  for (auto& p : problems) ADD_FAILURE() << p;
  EXPECT_EQ(CheckFont(SV_FONT_FILE), "");
}

TEST(ContentCheckTest, DamagedPicturesMeshesAndFontsAreNamed) {
  sv::test::TempContent tmp;
  tmp.Write("Textures/Cut.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
  tmp.Write(
      "Prefabs/Odd.prefab.json",
      R"({"name": "Odd", "children": [{"name": "Leg", "components": [{"type": "MeshRenderer", "mesh": "Teapot"}]}]})");
  tmp.Write("Prefabs/Fine.prefab.json",
            R"({"name": "Fine", "components": [{"type": "MeshRenderer", "mesh": "Sphere"}]})");
  auto problems = CheckContentLooks(tmp.dir());
  ASSERT_EQ(problems.size(), 2u);
  EXPECT_EQ(problems[0].rfind("Prefabs/Odd.prefab.json: mesh \"Teapot\"", 0), 0u) << problems[0];
  EXPECT_EQ(problems[1].rfind("Textures/Cut.png: ", 0), 0u) << problems[1];

  auto font = tmp.Write("Broken.ttf", "not a font at all");
  EXPECT_NE(CheckFont(font.string()).find("damaged"), std::string::npos);
  EXPECT_NE(CheckFont((tmp.dir() / "Missing.ttf").string()).find("cannot read"), std::string::npos);
}

// A face a label names must be a font file that bakes; a damaged file or a name without one is named.
TEST(ContentCheckTest, EveryFaceALabelNamesIsAFontFileThatLoads) {
  sv::test::TempContent tmp;
  std::filesystem::copy_file(SV_FONT_FILE, tmp.dir() / "Fine.ttf");
  tmp.Write("Bad.otf", "not a font at all");
  auto label = [](const std::string& font) {
    return R"({"name": "Page", "children": [{"name": "Label", "components": [{"type": "Text", "font": )" +
           font + "}]}]}";
  };
  tmp.Write("A.prefab.json", label(R"("Fine")"));
  tmp.Write("B.prefab.json", label(R"("Nowhere")"));
  tmp.Write("C.prefab.json", label(R"("Bad")"));
  tmp.Write("D.prefab.json", label("7"));
  auto problems = CheckContentLooks(tmp.dir());
  ASSERT_EQ(problems.size(), 3u);
  EXPECT_EQ(problems[0], "B.prefab.json: a label's face \"Nowhere\" is no font file");
  EXPECT_EQ(problems[1].rfind("Bad.otf: the font", 0), 0u) << problems[1];
  EXPECT_EQ(problems[2], "D.prefab.json: a label's face 7 is no font file");
}

// A glTF document with one triangle in the XY plane facing +Z (counter-clockwise seen from +Z, as glTF
// wants its front faces), inline, under a node with `node` fields and a material of `factor`.
std::string Triangle(const nlohmann::json& node, const std::vector<float>& factor) {
  const float data[] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 1, 0, 0, 1};  // positions, normals
  std::string bytes(reinterpret_cast<const char*>(data), sizeof data);
  static const char* kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string b64;
  for (size_t i = 0; i < bytes.size(); i += 3) {  // 72 bytes: whole groups, no padding
    uint32_t v = (static_cast<uint32_t>(static_cast<uint8_t>(bytes[i])) << 16) |
                 (static_cast<uint32_t>(static_cast<uint8_t>(bytes[i + 1])) << 8) |
                 static_cast<uint8_t>(bytes[i + 2]);
    for (int k = 0; k < 4; ++k) b64 += kAlphabet[(v >> (18 - 6 * k)) & 63];
  }
  nlohmann::json n = node;
  n["mesh"] = 0;
  auto doc = nlohmann::json::parse(R"({
    "asset": {"version": "2.0"}, "scene": 0, "scenes": [{"nodes": [0]}],
    "meshes": [{"primitives": [{"attributes": {"POSITION": 0, "NORMAL": 1}, "material": 0}]}],
    "accessors": [
      {"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3", "min": [0, 0, 0], "max": [1, 1, 0]},
      {"bufferView": 1, "componentType": 5126, "count": 3, "type": "VEC3"}],
    "bufferViews": [{"buffer": 0, "byteOffset": 0, "byteLength": 36}, {"buffer": 0, "byteOffset": 36, "byteLength": 36}]
  })");
  doc["nodes"] = nlohmann::json::array({n});
  doc["materials"] = nlohmann::json::array({{{"pbrMetallicRoughness", {{"baseColorFactor", factor}}}}});
  doc["buffers"] =
      nlohmann::json::array({{{"byteLength", 72}, {"uri", "data:application/octet-stream;base64," + b64}}});
  return doc.dump();
}

TEST(ContentCheckTest, AModelIsReadIntoTheGamesFrame) {
  sv::test::TempContent tmp;
  auto file = tmp.Write("Meshes/Tri.gltf",
                        Triangle({{"translation", {1, 2, 3}}, {"scale", {2, 2, 2}}}, {0.5f, 1, 1, 1}));
  MeshData m;
  std::string error;
  ASSERT_TRUE(LoadGltfMesh(file, m, error)) << error;
  ASSERT_EQ(m.vertexCount(), 3u);
  ASSERT_EQ(m.indices.size(), 3u);
  auto at = [&](unsigned i) {
    return Vector3(m.vertices[i * 8], m.vertices[i * 8 + 1], m.vertices[i * 8 + 2]);
  };
  // The node's place and scale applied, then X mirrored: glTF's +X is the game's -X.
  EXPECT_NEAR(at(0).x, -1, 1e-5);
  EXPECT_NEAR(at(1).x, -3, 1e-5);
  EXPECT_NEAR(at(2).y, 4, 1e-5);
  EXPECT_NEAR(at(2).z, 3, 1e-5);
  // The front still faces +Z, and the winding is the primitives' own: cross(p1 - p0, p2 - p0) inwards.
  EXPECT_NEAR(m.vertices[5], 1, 1e-5);
  Vector3 p0 = at(m.indices[0]), p1 = at(m.indices[1]), p2 = at(m.indices[2]);
  EXPECT_LT(Vector3::Cross(p1 - p0, p2 - p0).z, 0);
  MeshData cube;
  ASSERT_TRUE(BuildPrimitive("Cube", cube));
  Vector3 c0 = {cube.vertices[0], cube.vertices[1], cube.vertices[2]},
          c1 = {cube.vertices[8], cube.vertices[9], cube.vertices[10]},
          c2 = {cube.vertices[16], cube.vertices[17], cube.vertices[18]};
  Vector3 cubeNormal{cube.vertices[3], cube.vertices[4], cube.vertices[5]};
  EXPECT_LT(Vector3::Dot(Vector3::Cross(c1 - c0, c2 - c0), cubeNormal), 0) << "the cube winds the other way";
  // The material's colour is carried by the vertices.
  ASSERT_EQ(m.colors.size(), 12u);
  EXPECT_FLOAT_EQ(m.colors[0], 0.5f);
  EXPECT_FLOAT_EQ(m.colors[1], 1.f);

  // A node that mirrors the model turns its winding back.
  auto flipped = tmp.Write("Meshes/Flip.gltf", Triangle({{"scale", {-1, 1, 1}}}, {1, 1, 1, 1}));
  ASSERT_TRUE(LoadGltfMesh(flipped, m, error)) << error;
  p0 = at(m.indices[0]), p1 = at(m.indices[1]), p2 = at(m.indices[2]);
  EXPECT_LT(Vector3::Cross(p1 - p0, p2 - p0).z, 0);

  EXPECT_FALSE(LoadGltfMesh(tmp.Write("Meshes/Junk.gltf", "{\"asset\": 1"), m, error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(LoadGltfMesh(tmp.dir() / "Meshes/Missing.gltf", m, error));
}

// The fault this guards against: a tool's template drew a unit cube on an object with no scale, so the
// truck's table showed one 1 m block while the real pick-up targets were small boxes inside it.
TEST(ContentCheckTest, ThingsToPickUpAreDrawnAtTheSizeTheyCollideAs) {
  struct Case {
    const char* what;
    std::string templ;
    const char* problem;  // the start of the problem after the file's name, or empty when fine
  };
  auto tool = [](const std::string& collider, const std::string& children) {
    return R"({"name": "T", "components": [{"type": "BoxCollider", "size": )" + collider +
           R"(}], "children": )" + children + "}";
  };
  const Case cases[] = {
      {"a unit cube on an unscaled child",
       tool("[0.08, 0.03, 0.16]",
            R"([{"name": "M", "components": [{"type": "MeshRenderer", "mesh": "Cube"}]}])"),
       "drawn 1.000 x 1.000 x 1.000 m"},
      {"a cube scaled to the collider",
       tool(
           "[0.08, 0.03, 0.16]",
           R"([{"name": "M", "scale": [0.08, 0.03, 0.16], "components": [{"type": "MeshRenderer", "mesh": "Cube"}]}])"),
       ""},
      {"a model file at its size",
       tool(
           "[2, 2, 0.001]",
           R"([{"name": "M", "scale": [2, 2, 1], "position": [1, -1, 0], "components": [{"type": "MeshRenderer", "mesh": "Meshes/Tri"}]}])"),
       ""},
      {"a model drawn off-centre",
       tool(
           "[0.1, 0.1, 0.1]",
           R"([{"name": "M", "position": [0, 0.05, 0], "scale": [0.1, 0.1, 0.1], "components": [{"type": "MeshRenderer", "mesh": "Cube"}]}])"),
       "drawn 0.100 x 0.100 x 0.100 m about (0.000, 0.050, 0.000)"},
      {"a lit part switched off reaching out",
       tool(
           "[0.1, 0.1, 0.1]",
           R"([{"name": "M", "scale": [0.1, 0.1, 0.1], "components": [{"type": "MeshRenderer", "mesh": "Cube"}]}, {"name": "Glow", "active": false, "position": [0, 0, 0.2], "scale": [0.05, 0.05, 0.05], "components": [{"type": "MeshRenderer", "mesh": "Cube"}]}])"),
       "a part switched on in play reaches outside"},
      {"a model file that is missing",
       tool("[0.1, 0.1, 0.1]",
            R"([{"name": "M", "components": [{"type": "MeshRenderer", "mesh": "Meshes/Gone"}]}])"),
       "mesh \"Meshes/Gone\" is not one the renderer can build, and no model file"},
      {"nothing drawn", tool("[0.1, 0.1, 0.1]", "[]"), "nothing is drawn"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sv::test::TempContent tmp;
    tmp.Write("Meshes/Tri.gltf", Triangle({{"translation", {0, 0, 0}}}, {1, 1, 1, 1}));
    tmp.Write("ToolItemsSkins/T.prefab.json", c.templ);
    // The same template elsewhere is no thing to pick up and is not held to its collider.
    tmp.Write("Prefabs/House/T.prefab.json", c.templ);
    auto problems = CheckContentLooks(tmp.dir());
    if (std::string(c.problem).empty()) {
      EXPECT_TRUE(problems.empty()) << problems.front();
      continue;
    }
    bool missingModel = std::string(c.problem).rfind("mesh", 0) == 0;
    ASSERT_EQ(problems.size(), missingModel ? 3u : 1u) << problems.front();
    std::string want = std::string("ToolItemsSkins/T.prefab.json: ") + c.problem;
    bool named = false;
    for (auto& p : problems) named = named || p.rfind(want, 0) == 0;
    EXPECT_TRUE(named) << problems.front();
  }
  sv::test::TempContent tmp;
  tmp.Write("Meshes/Bad.gltf", "not json");
  tmp.Write("Prefabs/Loot/L.prefab.json",
            tool("[0.1, 0.1, 0.1]",
                 R"([{"name": "M", "components": [{"type": "MeshRenderer", "mesh": "Meshes/Bad"}]}])"));
  auto problems = CheckContentLooks(tmp.dir());
  ASSERT_FALSE(problems.empty());
  EXPECT_EQ(problems[0].rfind("Prefabs/Loot/L.prefab.json: mesh \"Meshes/Bad\" cannot be read: ", 0), 0u)
      << problems[0];
}

}  // namespace
}  // namespace sv::client
