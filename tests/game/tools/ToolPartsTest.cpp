// A tool template that lacks its parts still makes a tool that picks up, uses and drops; its creation says
// once which part of which template is missing.
#include <gtest/gtest.h>

#include "ToolMission.h"
#include "engine/physics/Collider.h"

namespace sv::game::test {
namespace {

// Each BareCase pairs a label with a function that adds one tool component to an otherwise plain
// object, and with the part names expected in the log. The parameterised test builds that object
// on both members, counts one complaint for each part on each member, then has member 1 carry the
// tool through pick-up, two uses and a drop. A second test turns the check round on the shipped
// scene, where no complaint may appear.
struct BareCase {
  const char* label;
  std::function<ToolItem&(GameObject&)> add;
  std::vector<std::string> parts;
};

class ToolWithoutParts : public ::testing::TestWithParam<BareCase> {};

TEST_P(ToolWithoutParts, NamesEachMissingPartOnceAndStillPicksUpUsesAndDrops) {
  const BareCase& c = GetParam();
  ToolMission t(TestKind(), 2);
  constexpr int32_t kBare = 60;
  for (int i = 0; i < t.size(); ++i) {
    GameObject& o = t.app(i).CreateObject("Bare" + std::string(c.label));
    o.transform().SetPosition({9, 0.5f, -9});
    // Hold finds each member's copy by this id, so both copies must share it; 60 stays clear of
    // the shipped 15 to 22.
    o.AddComponent<net::NetworkView>().viewId = kBare;
    o.AddComponent<BoxCollider>().size = {0.2f, 0.1f, 0.2f};
    c.add(o);
  }
  for (int i = 0; i < t.size(); ++i)
    for (const std::string& part : c.parts)
      EXPECT_EQ(t.Count(i, "template \"Bare" + std::string(c.label) + "\" has no " + part), 1)
          << part << " on member " << i;
  t.Hold(1, kBare);
  t.hand(1, 1).UseTool();
  t.m.RunFor(1.5);
  t.hand(1, 1).UseTool();
  t.m.RunFor(1.5);
  if (t.hand(1, 1).hasTool()) t.Drop(1);  // the consumables drop themselves
  for (int i = 0; i < t.size(); ++i) EXPECT_FALSE(t.hand(i, 1).hasTool()) << "member " << i;
}

template <class T>
std::function<ToolItem&(GameObject&)> Add() {
  return [](GameObject& o) -> ToolItem& { return o.AddComponent<T>(); };
}

// The label becomes the test's name suffix, so it must be unique and hold only letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Templates, ToolWithoutParts,
    ::testing::Values(
        BareCase{"EMFReader", Add<EMFReader>(), {"arrow", "particlesWhenBroken", "emfBrokenAudioSource"}},
        BareCase{"Termometr", Add<Termometr>(), {"text", "panel"}},
        BareCase{"UVLamp", Add<UVLamp>(), {"light"}}, BareCase{"Radio", Add<Radio>(), {"panel", "hiss clip"}},
        BareCase{"Note", Add<Note>(), {"signs", "bookClose", "bookOpen"}},
        BareCase{"PhotoCamera", Add<PhotoCamera>(), {"resultView", "counter", "camera", "targetCamPos"}},
        BareCase{"Incense", Add<Incense>(), {"smoke"}}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(ToolTemplates, TheShippedTemplatesHaveEveryPart) {
  ToolMission t(TestKind(), 1);
  // Count matches substrings, so this catches a missing part of whichever template.
  EXPECT_EQ(t.Count(0, "has no "), 0) << "a shipped tool template lacks a part";
  for (int32_t view = kEMF; view <= kUVLamp; ++view) EXPECT_NO_THROW(t.tool(0, view)) << view;
  EXPECT_EQ(t.tool(0, kCamera).TypeName(), "PhotoCamera");
  EXPECT_EQ(t.tool(0, kTermometr).TypeName(), "Termometr");
}

}  // namespace
}  // namespace sv::game::test
