/*
 * Feeds script text to ParseScript and checks either the parsed actions or the error that comes
 * back, then checks CollectScriptNames, which gathers the object and button names a script may use
 * from a location's content. ScriptNames joins the two halves: CollectScriptNames fills it and
 * ParseScript checks a script's names against it. The parser tests pass a small hand-made list and
 * a team of two, while the name tests read the shipped location and tiny scenes written to a
 * temporary folder.
 */
#include "Script.h"

#include <gtest/gtest.h>

#include "Runner.h"
#include "support/TempContent.h"

namespace sv::runner {
namespace {

// The parser accepts just these names in the tests below, so "Attic" and "JumpButton" fail there
// because they are left out here. Adding either would break the error cases.
ScriptNames Names() {
  ScriptNames n;
  n.objects = {"TruckPanel", "EMFReader", "Wardrobe", "ghost"};
  n.buttons = {"ActionButton", "GiveMeASign"};
  return n;
}

TEST(Script, ReadsEveryActionWithItsLineAndMember) {
  const char* text = R"(# a comment line

0     1    look TruckPanel   # trailing comment
0.5   all  walk 9.6 0 -11.6
0.5   0    walk EMFReader
1     0    press ActionButton
1     0    key Q
2.25  1    say GiveMeASign until hunt
3     all  say AreYouAngry
3     0    wait 1.5
4     1    wait hunt
)";
  Script s;
  ScriptError e;
  ASSERT_TRUE(ParseScript(text, Names(), 2, s, e)) << e.ToString();
  ASSERT_EQ(s.actions.size(), 9u);
  const ScriptLine& look = s.actions[0];
  // Comment lines and blank lines yield no action but still count, so the number matches what an
  // editor shows.
  EXPECT_EQ(look.line, 3);
  EXPECT_EQ(look.member, 1);
  ASSERT_TRUE(std::holds_alternative<play::Look>(look.action));
  EXPECT_EQ(std::get<play::Look>(look.action).at, "TruckPanel");
  // "all" is stored as member -1, not expanded into one action per member; that is why nine script
  // lines give nine actions.
  EXPECT_EQ(s.actions[1].member, -1);
  const auto& toPoint = std::get<play::Walk>(s.actions[1].action);
  ASSERT_TRUE(toPoint.point.has_value());
  // Compared exactly as floats: the parsed 9.6 must round to the same float as the literal 9.6f.
  EXPECT_EQ(*toPoint.point, Vector3(9.6f, 0, -11.6f));
  const auto& toObject = std::get<play::Walk>(s.actions[2].action);
  EXPECT_EQ(toObject.to, "EMFReader");
  // A walk has either a point or an object name, and an empty point is how the two forms are told
  // apart.
  EXPECT_FALSE(toObject.point.has_value());
  EXPECT_EQ(std::get<play::Press>(s.actions[3].action).button, "ActionButton");
  EXPECT_EQ(std::get<play::Key>(s.actions[4].action).key, KeyCode::Q);
  EXPECT_EQ(std::get<play::Say>(s.actions[5].action).phrase, game::Phrase::GiveMeASign);
  EXPECT_TRUE(std::get<play::Say>(s.actions[5].action).untilHunt);
  EXPECT_DOUBLE_EQ(s.actions[5].time, 2.25);
  EXPECT_FALSE(std::get<play::Say>(s.actions[6].action).untilHunt);
  EXPECT_DOUBLE_EQ(std::get<play::Wait>(s.actions[7].action).seconds, 1.5);
  EXPECT_TRUE(std::get<play::Wait>(s.actions[8].action).untilHunt);
  // The event log names each action as the line wrote it.
  EXPECT_EQ(Describe(s.actions[0].action), (nlohmann::json{{"action", "look"}, {"target", "TruckPanel"}}));
  // The event log holds 9.6 as a double. Widening the stored float would give about 9.6000004 and
  // fail this comparison.
  EXPECT_EQ(Describe(s.actions[1].action),
            (nlohmann::json{{"action", "walk"}, {"point", {9.6, 0.0, -11.6}}}));
  // The "until hunt" suffix does not appear in the description, although the action itself carries
  // it.
  EXPECT_EQ(Describe(s.actions[5].action), (nlohmann::json{{"action", "say"}, {"target", "GiveMeASign"}}));
  // The lines for "all" hold -1 and do not raise this; member 1 is the highest index written out.
  EXPECT_EQ(s.HighestMember(), 1);
}

// One faulty script and the error it must give.
struct BadLine {
  // Becomes the test's name through the generator at the end of the list, so it must be unique and
  // hold only letters and digits.
  const char* label;
  const char* text;
  // Counted from 1; 0 means the fault belongs to no single line, as with a script that holds no
  // actions.
  int line;
  // A part of the message, not the whole, so the wording around it can change freely.
  const char* says;
};

class ScriptErrors : public ::testing::TestWithParam<BadLine> {};

// The team size is 2, so the valid indices are 0 and 1 and "0 2 key F" is the first one out of
// range.
TEST_P(ScriptErrors, StopBeforeTheRunNamingTheLineAndWhatWasExpected) {
  Script s;
  ScriptError e;
  ASSERT_FALSE(ParseScript(GetParam().text, Names(), 2, s, e));
  EXPECT_EQ(e.line, GetParam().line);
  EXPECT_NE(e.message.find(GetParam().says), std::string::npos) << e.ToString();
  if (e.line > 0) {
    EXPECT_EQ(e.ToString().rfind("line " + std::to_string(e.line) + ": ", 0), 0u);
  }
}

// Some limits the list pins down: time order holds across members, since 1.5 for member 1 fails
// after 2 for member 0; 1e39 is a valid double but exceeds the largest float, about 3.4e38; "nan"
// and "inf" parse as numbers in many readers, yet are refused; each control byte is shown as one
// "?", so a message cannot move the terminal's cursor or clear its screen.
INSTANTIATE_TEST_SUITE_P(
    Lines, ScriptErrors,
    ::testing::Values(
        BadLine{"UnknownAction", "0 0 jump\n", 1, "unknown action \"jump\"; expected one of walk, look"},
        BadLine{"MissingField", "0 0 look TruckPanel\n1 0\n", 2, "expected TIME WHO ACTION"},
        BadLine{"MissingArgument", "0 0 look\n", 1, "look expects one object name"},
        BadLine{"UnknownObject", "0 0 walk Attic\n", 1, "no object named \"Attic\""},
        BadLine{"UnknownButton", "0 0 press JumpButton\n", 1,
                "no HUD button named \"JumpButton\"; expected one of"},
        BadLine{"TimeGoesBackwards", "2 0 key F\n1.5 1 key F\n", 2, "is earlier than 2 on line 1"},
        BadLine{"NotATime", "soon 0 key F\n", 1, "expected a time in seconds"},
        BadLine{"NegativeTime", "-1 0 key F\n", 1, "expected a time in seconds"},
        BadLine{"MemberOutsideTheTeam", "0 2 key F\n", 1, "member 2 is not in a team of 2"},
        BadLine{"BadMember", "0 first key F\n", 1, "expected a member index"},
        BadLine{"BadKey", "0 0 key E\n", 1, "key expects F or Q"},
        BadLine{"BadPhrase", "0 0 say Hello\n", 1, "say expects a phrase"},
        BadLine{"BadPhraseSuffix", "0 0 say GiveMeASign forever\n", 1,
                "optionally followed by \"until hunt\""},
        BadLine{"WalkHalfAPoint", "0 0 walk 1 2\n", 1, "walk expects X Y Z"},
        BadLine{"WalkNotANumber", "0 0 walk 1 2 x\n", 1, "walk expects X Y Z"},
        BadLine{"WaitForWhat", "0 0 wait later\n", 1, "wait expects a number of seconds"},
        BadLine{"UseWhat", "0 0 use EMFReader\n", 1, "use takes no arguments"},
        BadLine{"TossNowhere", "0 0 toss Attic\n", 1, "no object named \"Attic\""},
        BadLine{"TossHalfAPoint", "0 0 toss 1 2\n", 1, "toss expects X Y Z"},
        BadLine{"TakeWhat", "0 0 take\n", 1, "take expects one object name"},
        BadLine{"HubWhat", "0 0 hub start\n", 1, "hub expects add-bots"},
        BadLine{"LocationAfterAnAction", "0 0 key F\nlocation Tutorial\n", 2,
                "comes once, before the first action"},
        BadLine{"WalkBeyondAFloat", "0 0 walk 1e39 0 0\n", 1, "three numbers a float can hold"},
        BadLine{"WalkToInfinity", "0 0 walk 0 -inf 0\n", 1, "three numbers a float can hold"},
        BadLine{"WalkToNaN", "0 0 walk 0 0 nan\n", 1, "three numbers a float can hold"},
        BadLine{"TimeNaN", "nan 0 key F\n", 1, "expected a time in seconds"},
        BadLine{"WaitForever", "0 0 wait inf\n", 1, "wait expects a number of seconds"},
        BadLine{"ControlBytesShownPlainly", "0 0 jump\x01\x1b[2J\n", 1, "unknown action \"jump??[2J\""},
        BadLine{"Empty", "# nothing but a comment\n\n", 0, "holds no actions"}),
    [](const auto& info) { return std::string(info.param.label); });

// A huge line is cut in the message at a character's boundary, not echoed whole.
TEST(ScriptErrors, AVeryLongLineIsQuotedShort) {
  std::string word = "\xC3\xA9" + std::string(200000, 'x');  // starts with a two-byte character
  // The long word stands in turn as the action, as the whole line and as the argument of walk,
  // because each position leads to a different error message.
  for (const std::string& text : {"0 0 " + word + "\n", word + "\n", "0 0 walk " + word + "\n"}) {
    Script s;
    ScriptError e;
    ASSERT_FALSE(ParseScript(text, Names(), 2, s, e));
    EXPECT_LT(e.message.size(), 300u) << e.message.substr(0, 300);
  }
  // The limit is in bytes. Three bytes would end inside the second two-byte character, so the cut
  // falls back to two bytes before the dots are added.
  EXPECT_EQ(Quoted("\xC3\xA9\xC3\xA9", 3), "\"\xC3\xA9...\"") << "never half a character";
  EXPECT_EQ(Quoted("short"), "\"short\"");
}

TEST(ScriptNames, TheLocationNamesItsObjectsToolsAndHudButtons) {
  ScriptNames names;
  std::string error;
  ASSERT_TRUE(CollectScriptNames({}, "ShadowVORN", names, error)) << error;
  for (const char* o : {"TruckPanel", "FrontDoor", "Wardrobe", "WardrobeDoorLeft", "EMFReader", "UVLamp",
                        "Statue", "ghost", "ItemCart", "CartSellButton", "Loot100", "Loot117"})
    EXPECT_TRUE(names.objects.count(o)) << o;
  // Numbering starts at Loot100, so eighteen pieces end at 100 + 18 - 1 = Loot117.
  EXPECT_FALSE(names.objects.count("Loot118")) << "the set-up makes eighteen pieces";
  for (const char* b : {"ActionButton", "UseButton", "DropButton", "FlashLightButton", "SettingsButton",
                        "DashboardButton", "PhraseSwitchButton", "GiveMeASign", "AreYouAngry"})
    EXPECT_TRUE(names.buttons.count(b)) << b;
  EXPECT_FALSE(names.objects.count("Attic"));
  EXPECT_FALSE(CollectScriptNames({}, "NoSuchPlace", names, error));
  EXPECT_NE(error.find("no scene \"NoSuchPlace\""), std::string::npos);
  EXPECT_FALSE(CollectScriptNames({}, "StartScreen", names, error));
  EXPECT_NE(error.find("not a location"), std::string::npos) << error;

  // Content from --content that is not as the game writes it: a bad input, not a crash.
  test::TempContent other;
  // Valid JSON, but the component's type is a number where a name belongs, so the failure comes
  // from reading the scene and not from parsing the text.
  other.Write("Scenes/Odd.scene.json", R"({"objects": [{"name": "A", "components": [{"type": 5}]}]})");
  // Emptied so that the next check can pass only on a message written by this call.
  error.clear();
  EXPECT_FALSE(CollectScriptNames(other.dir(), "Odd", names, error));
  EXPECT_NE(error.find("cannot be read"), std::string::npos) << error;
}

// The names are those of the objects the game builds: a template placed under a name of its own is that
// name (its file's root name is no object of the location), and an inactive part is still there.
TEST(ScriptNames, AreTheNamesOfTheBuiltObjects) {
  test::TempContent c;
  c.Write("Prefabs/Box.prefab.json", R"({"name": "Box", "children": [{"name": "Lid", "active": false}]})");
  c.Write("Prefabs/Hunter.prefab.json",
          R"({"name": "Hunter", "children": [{"name": "Shout", "components": [{"type": "Button"}]}]})");
  // The player template is reached through LocationIniter and is not listed among the scene's
  // objects, yet its button must be found. The spawn count of 0 is what keeps Loot100 out of the
  // names.
  c.Write("Scenes/Yard.scene.json", R"({"objects": [
    {"name": "Setup", "components": [{"type": "LocationIniter", "playerTemplate": "Prefabs/Hunter",
                                      "numberOfWeightedItemsToSpawn": 0}]},
    {"name": "Crate", "template": "Prefabs/Box"}]})");
  ScriptNames names;
  std::string error;
  ASSERT_TRUE(CollectScriptNames(c.dir(), "Yard", names, error)) << error;
  EXPECT_TRUE(names.objects.count("Crate"));
  EXPECT_TRUE(names.objects.count("Lid"));
  EXPECT_FALSE(names.objects.count("Box"));
  EXPECT_EQ(names.buttons.count("Shout"), 1u);
  EXPECT_FALSE(names.objects.count("Loot100"));

  // A template the scene names but the content lacks is a bad input, said as the builder says it.
  c.Write("Scenes/Yard.scene.json", R"({"objects": [{"name": "Crate", "template": "Prefabs/Barrel"}]})");
  // The new scene replaces the one of the same name. It has no LocationIniter either, but the
  // error must be about the template.
  EXPECT_FALSE(CollectScriptNames(c.dir(), "Yard", names, error));
  EXPECT_NE(error.find("cannot be read"), std::string::npos) << error;
  EXPECT_NE(error.find("Prefabs/Barrel"), std::string::npos) << error;
}

}  // namespace
}  // namespace sv::runner
