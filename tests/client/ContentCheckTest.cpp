// The content check of what the front end draws: the shipped content passes, and a damaged picture, an
// unknown mesh and a damaged font are each named.
#include <gtest/gtest.h>

#include "client/ContentCheck.h"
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

}  // namespace
}  // namespace sv::client
