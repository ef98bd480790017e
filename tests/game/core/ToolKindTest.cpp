// Each shipped tool names its kind, so that code outside the tools reaches a kind's own fields by asking
// the item (ItemAs) instead of guessing its class.
#include "game/core/ToolKind.h"

#include <gtest/gtest.h>

#include "../tools/ToolMission.h"
#include "game/loot/WeightedItem.h"

namespace sv::game::test {
namespace {

TEST(ToolKinds, EachShippedToolNamesItsKindAndOnlyThatKindIsReachedAsItsClass) {
  ToolMission t(KindWith({}), 1);
  const std::pair<int32_t, ToolKind> shipped[] = {
      {kEMF, ToolKind::EMFReader},         {kIncense, ToolKind::Incense}, {kNote, ToolKind::Note},
      {kCamera, ToolKind::PhotoCamera},    {kRadio, ToolKind::Radio},     {kSedative, ToolKind::Sedative},
      {kTermometr, ToolKind::Thermometer}, {kUVLamp, ToolKind::UVLamp},
  };
  for (auto [view, kind] : shipped) {
    ToolItem& tool = t.tool(0, view);
    SCOPED_TRACE(tool.gameObject().name());
    EXPECT_EQ(tool.kind(), kind);
    EXPECT_EQ(ItemAs<EMFReader>(&tool) != nullptr, kind == ToolKind::EMFReader);
    EXPECT_EQ(ItemAs<Note>(&tool) != nullptr, kind == ToolKind::Note);
    EXPECT_EQ(ItemAs<WeightedItem>(&tool), nullptr);
  }
  // Every piece of loot is loot, whatever its own class (the glass vase is one of its own).
  auto loot = t.app(0).FindObjectsOfType<WeightedItem>(true);
  ASSERT_FALSE(loot.empty());
  for (WeightedItem* item : loot) {
    ToolItem* asTool = item;
    EXPECT_EQ(ItemAs<WeightedItem>(asTool), item) << item->gameObject().name();
  }
  EXPECT_EQ(ItemAs<EMFReader>(static_cast<ToolItem*>(nullptr)), nullptr);
}

}  // namespace
}  // namespace sv::game::test
