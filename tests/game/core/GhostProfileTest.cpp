/*
 * Checks how ghost kinds are read from asset files, drawn for a team's difficulty and held to the
 * content rules. Most tests write a small profile folder of their own, start an app over it and
 * load the kinds, since loading, rule checks and sorting meet only there; the modifier and
 * single-kind rule tests build profiles in memory instead. The list that comes out is compared by
 * name and order, because its index has to mean the same kind on every device. The last tests run
 * the same functions over a three-member team and over the shipped folder.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "engine/App.h"
#include "engine/Resources.h"
#include "game/Registration.h"
#include "game/core/GhostProfile.h"
#include "game/core/GhostProfileList.h"
#include "game/core/GhostProfileRules.h"
#include "net/NetworkClient.h"
#include "support/TeamFixture.h"
#include "support/TempContent.h"

namespace sv::game {
namespace {

using Mod = GhostProfile::LevelsModifier;

// Each call makes a separate app over the given folder. The game is registered before the app is
// handed out, so callers can load its asset types at once.
std::unique_ptr<App> GameApp(const std::filesystem::path& content) {
  AppConfig cfg;
  cfg.contentRoot = content;
  auto app = std::make_unique<App>(cfg);
  RegisterGame(*app);
  return app;
}

// The four fields hold different numbers, so a wrong pick can't pass by chance. The house decides
// first: a caller flagged as in the room but not in the house still gets {0, 0}.
TEST(GhostProfile, GetModifierPicksByPhraseRoomAndHouse) {
  GhostProfile p;
  p.GiveMeASign = {1, 2};
  p.AreYouAngry = {3, 4};
  p.GiveMeASign_InRoom = {5, 6};
  p.AreYouAngry_InRoom = {7, 8};
  struct Case {
    Phrase phrase;
    bool inRoom, inHouse;
    Mod want;
  } cases[] = {
      {Phrase::GiveMeASign, false, true, {1, 2}},
      {Phrase::AreYouAngry, false, true, {3, 4}},
      {Phrase::GiveMeASign, true, true, {5, 6}},
      {Phrase::AreYouAngry, true, true, {7, 8}},
      {Phrase::GiveMeASign, true, false, {0, 0}},
      {Phrase::AreYouAngry, false, false, {0, 0}},
      // Any value that is not GiveMeASign reads as the other phrase.
      {static_cast<Phrase>(7), true, true, {7, 8}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(testing::Message() << static_cast<int>(c.phrase) << " inRoom " << c.inRoom << " inHouse "
                                    << c.inHouse);
    EXPECT_EQ(p.GetModifier(c.phrase, c.inRoom, c.inHouse), c.want);
  }
}

// Holds a temporary content folder, filled with evidence assets before each test. Tests add their
// kinds with Kind() and only then make the app that loads them.
class ProfileFolder : public ::testing::Test {
 protected:
  // The file name and the evidence type are the same word, which lets Slots() form a path from the
  // type name alone.
  ProfileFolder() {
    for (const char* t : {"EMFReader", "TempBelowZero", "HandPrints", "Sign", "Radio"})
      content.Write(std::string("Evidences/") + t + ".asset.json",
                    std::string(R"({"type": "Evidence", "fields": {"_evidenceType": ")") + t + "\"}}");
  }
  // A kind that meets every rule; `extra` overrides fields (a JSON object body without braces).
  void Kind(const std::string& file, const std::string& name, const std::string& difficulty,
            const std::string& evidence, const std::string& extra = "") {
    // These defaults break no rule, so a test that expects a failure has only its own override or
    // evidence to blame.
    std::string fields = R"("name": ")" + name + R"(", "difficulty": ")" + difficulty + R"(", "speed": 1.5,
      "huntDuration": 20, "amplitude": 40, "frequency": 60, "huntChance": [10, 50], "fearMultipliyer": [1, 2],
      "evidences": [)" + evidence +
                         "]";
    // An override goes after the defaults and may repeat a key: passing "huntChance": [] leaves
    // the key in the object twice. The load tests count on the later value being the one read.
    if (!extra.empty()) fields += ", " + extra;
    content.Write("GhostProfiles/" + file + ".asset.json",
                  R"({"type": "GhostProfile", "fields": {)" + fields + "}}");
  }
  // Builds the inside of the evidences array; Kind() adds the brackets. Slots({"Sign", "Radio"})
  // gives two objects joined by a comma, each with chance 100.
  static std::string Slots(std::initializer_list<const char*> types, int chance = 100) {
    std::string s;
    for (const char* t : types)
      s += (s.empty() ? "" : ", ") + std::string(R"({"evidence": "Evidences/)") + t + R"(", "chance": )" +
           std::to_string(chance) + "}";
    return s;
  }
  // Keeps the list's order, so comparing the result checks the sorting as well as which kinds were
  // let in.
  std::vector<std::string> Names(const GhostProfileList& list) {
    std::vector<std::string> out;
    for (auto& p : list) out.push_back(p->name);
    return out;
  }
  test::TempContent content;
};

// Covers both uses of ContainsEvidence: with the flag true a matching slot must also win a draw
// against its chance, with false the match alone is enough.
TEST_F(ProfileFolder, ContainsEvidenceMatchesTheAssetAndDrawsBelowTheChance) {
  Kind("a", "A", "Easy",
       R"({"evidence": "Evidences/EMFReader", "chance": 0}, {"evidence": "Evidences/Sign", "chance": 100},
          {"evidence": "Evidences/Radio", "chance": 30})");
  auto app = GameApp(content.dir());
  std::string error;
  auto p = app->resources().Load<GhostProfile>("GhostProfiles/a", &error);
  ASSERT_TRUE(p) << error;
  auto emf = app->resources().Load<Evidence>("Evidences/EMFReader");
  auto sign = app->resources().Load<Evidence>("Evidences/Sign");
  auto radio = app->resources().Load<Evidence>("Evidences/Radio");
  auto hand = app->resources().Load<Evidence>("Evidences/HandPrints");
  // The same kind of evidence in another asset object is not the slot's evidence.
  Evidence lookalike;
  lookalike._evidenceType = EvidenceType::Sign;

  // A fixed seed repeats the same draws on each run, so the bounds on the counts below can't fail
  // now and then.
  Random random(42);
  int emfHits = 0, signHits = 0, handHits = 0, radioHits = 0;
  for (int i = 0; i < 2000; ++i) {
    emfHits += p->ContainsEvidence(emf.get(), true, random);
    signHits += p->ContainsEvidence(sign.get(), true, random);
    handHits += p->ContainsEvidence(hand.get(), true, random);
    radioHits += p->ContainsEvidence(radio.get(), true, random);
  }
  // Chances 0 and 100 are the two ends of the draw. A comparison off by one at either end would
  // show up here as a few stray hits or misses among 2000.
  EXPECT_EQ(emfHits, 0);
  EXPECT_EQ(signHits, 2000);
  EXPECT_EQ(handHits, 0);
  // Chance 30 should give about 600 hits in 2000 draws. The bounds are 500 and 700, roughly five
  // standard deviations to each side.
  EXPECT_GT(radioHits, 2000 * 25 / 100);
  EXPECT_LT(radioHits, 2000 * 35 / 100);

  EXPECT_TRUE(p->ContainsEvidence(emf.get(), false, random));  // without the draw, chance 0 still counts
  EXPECT_FALSE(p->ContainsEvidence(hand.get(), false, random));
  EXPECT_FALSE(p->ContainsEvidence(&lookalike, false, random));
  EXPECT_FALSE(p->ContainsEvidence(nullptr, false, random));
  // HasEvidenceType goes by the type and takes no draw, unlike ContainsEvidence, which goes by the
  // asset object and refused the lookalike of this same type above.
  EXPECT_TRUE(p->HasEvidenceType(EvidenceType::Sign));
  EXPECT_FALSE(p->HasEvidenceType(EvidenceType::HandPrints));
}

TEST_F(ProfileFolder, AvailableListFollowsTheLowestMemberAndTheTutorialFlag) {
  Kind("1", "Wisp", "Easy", Slots({"EMFReader", "Sign", "Radio"}));
  Kind("2", "Brute", "Hard", Slots({"EMFReader", "HandPrints", "Radio"}));
  Kind("3", "Mist", "Easy", Slots({"TempBelowZero", "Sign", "Radio"}));
  Kind("4", "Lurker", "Normal", Slots({"HandPrints", "Sign", "Radio"}));
  // A kind with useGhost false still loads, and so counts towards the seven, but it is missing
  // from each list below, even at the highest difficulty.
  Kind("5", "Old One", "Easy", Slots({"EMFReader", "TempBelowZero", "Sign"}), R"("useGhost": false)");
  Kind("6", "Learner", "Easy", Slots({"EMFReader", "Sign"}), R"("isTutorial": true)");
  Kind("7", "apparition", "Easy", Slots({"EMFReader", "TempBelowZero", "Radio"}));  // lower case sorts last
  auto app = GameApp(content.dir());
  GhostProfileList all = LoadGhostProfiles(*app);
  ASSERT_EQ(all.size(), 7u);

  const Difficulty easyAndHard[] = {Difficulty::Hard, Difficulty::Easy};
  // The harder level is given first, so taking the first entry instead of the lowest would fail.
  Difficulty team = LowestDifficulty(easyAndHard);
  EXPECT_EQ(team, Difficulty::Easy);
  // The team's difficulty is an upper limit: Easy drops Brute (Hard) and Lurker (Normal). Learner
  // is left out for being the tutorial kind, and comes back when the flag is true.
  EXPECT_EQ(Names(AvailableGhostProfiles(all, team, false)),
            (std::vector<std::string>{"Mist", "Wisp", "apparition"}));
  EXPECT_EQ(Names(AvailableGhostProfiles(all, team, true)),
            (std::vector<std::string>{"Learner", "Mist", "Wisp", "apparition"}));
  const Difficulty normalAndPro[] = {Difficulty::Professional, Difficulty::Normal};
  EXPECT_EQ(Names(AvailableGhostProfiles(all, LowestDifficulty(normalAndPro), false)),
            (std::vector<std::string>{"Lurker", "Mist", "Wisp", "apparition"}));
  // With no members to compare, the result is the highest level, which limits nothing.
  EXPECT_EQ(LowestDifficulty({}), Difficulty::Professional);
  EXPECT_EQ(Names(AvailableGhostProfiles(all, Difficulty::Professional, false)),
            (std::vector<std::string>{"Brute", "Lurker", "Mist", "Wisp", "apparition"}));

  // A second device builds the same list from its own copy of the folder: the index is the wire form.
  auto other = GameApp(content.dir());
  EXPECT_EQ(Names(AvailableGhostProfiles(LoadGhostProfiles(*other), team, true)),
            Names(AvailableGhostProfiles(all, team, true)));
}

// The files are numbered against the order of the names: file 1 is "B" and file 2 is "A". "A" is
// the one left out, so "first" means first by name, not by file.
TEST_F(ProfileFolder, OnlyTheFirstTutorialKindIsLeftOutOfAMissionList) {
  Kind("1", "B", "Easy", Slots({"EMFReader", "Sign"}), R"("isTutorial": true)");
  Kind("2", "A", "Easy", Slots({"EMFReader", "Radio"}), R"("isTutorial": true)");
  Kind("3", "C", "Easy", Slots({"Sign", "Radio"}));
  auto app = GameApp(content.dir());
  EXPECT_EQ(Names(AvailableGhostProfiles(LoadGhostProfiles(*app), Difficulty::Easy, false)),
            (std::vector<std::string>{"B", "C"}));
}

// Each of the four kinds has one fault that stops its load: an empty band list, an evidence slot
// set to null, or a path to an evidence asset that isn't in the folder. The list comes back empty,
// and each fault is logged as an error exactly once.
TEST_F(ProfileFolder, KindsThatCannotBeReadByFearBandDoNotLoad) {
  Kind("noHunt", "NoHunt", "Easy", Slots({"Sign"}), R"("huntChance": [])");
  Kind("noFear", "NoFear", "Easy", Slots({"Sign"}), R"("fearMultipliyer": [])");
  Kind("noAsset", "NoAsset", "Easy", R"({"evidence": null, "chance": 5})");
  Kind("missing", "Missing", "Easy", R"({"evidence": "Evidences/Ectoplasm", "chance": 5})");
  auto app = GameApp(content.dir());
  EXPECT_TRUE(LoadGhostProfiles(*app).empty());
  EXPECT_EQ(app->log().Count("\"NoHunt\": huntChance", LogLevel::Error), 1);
  EXPECT_EQ(app->log().Count("\"NoFear\": fearMultipliyer", LogLevel::Error), 1);
  EXPECT_EQ(app->log().Count("\"NoAsset\": evidences[0]", LogLevel::Error), 1);
  EXPECT_EQ(app->log().Count("Ectoplasm", LogLevel::Error), 1);
}

TEST(GhostProfileRules, EachBrokenRuleIsNamedWithTheKind) {
  Evidence emf, sign, none;
  emf._evidenceType = EvidenceType::EMFReader;
  sign._evidenceType = EvidenceType::Sign;
  auto slot = [](const Evidence& e, int chance) {
    GhostProfile::EvidenceSlot s;
    // The aliasing constructor with an empty owner gives a pointer that is not null but owns
    // nothing. The evidence objects are locals of the test, so they must outlive each profile that
    // refers to them, and nothing tries to delete them.
    s.evidence = Asset<Evidence>(std::shared_ptr<const Evidence>(std::shared_ptr<void>(), &e));
    s.chance = chance;
    return s;
  };
  // Returns a fresh profile on each call, so one case's edit can't leak into the next.
  auto good = [&] {
    GhostProfile p;
    p.name = "Good";
    p.speed = 1;
    p.huntDuration = 20;
    p.amplitude = 35;
    p.frequency = 100;
    p.huntChance = {10};
    p.fearMultipliyer = {1};
    p.evidences = {slot(emf, 50), slot(sign, 50)};
    return p;
  };
  // The starting profile must have no problems of its own, or the count of exactly one per case
  // below would mean nothing.
  EXPECT_TRUE(GhostProfileProblems(good()).empty());
  // Each edit has to break a single rule. The values sit at the edges: huntDuration 5 fails
  // because the limit is exclusive, and frequency 105 is a multiple of 5 but lies above the range,
  // while the 100 in good() passes.
  struct Case {
    const char* rule;
    std::function<void(GhostProfile&)> edit;
  } cases[] = {
      {"huntDuration must be above 5", [](GhostProfile& p) { p.huntDuration = 5; }},
      {"amplitude must be a multiple of 5", [](GhostProfile& p) { p.amplitude = 52; }},
      {"amplitude must be a multiple of 5", [](GhostProfile& p) { p.amplitude = 0; }},
      {"frequency must be a multiple of 5", [](GhostProfile& p) { p.frequency = 105; }},
      {"frequency must be a multiple of 5", [](GhostProfile& p) { p.frequency = 37.5f; }},
      {"huntChance needs", [](GhostProfile& p) { p.huntChance.clear(); }},
      {"huntChance[1] must be a percentage",
       [](GhostProfile& p) {
         // The first entry is valid, so the message must name index 1, which shows that each band
         // is checked and not just the first.
         p.huntChance = {5, 101};
       }},
      {"fearMultipliyer needs", [](GhostProfile& p) { p.fearMultipliyer.clear(); }},
      {"leaves no evidence", [](GhostProfile& p) { p.evidences.clear(); }},
      {"repeats evidence Sign", [&](GhostProfile& p) { p.evidences.push_back(slot(sign, 10)); }},
      {"is evidence None", [&](GhostProfile& p) { p.evidences.push_back(slot(none, 10)); }},
      {"chance must be a percentage", [](GhostProfile& p) { p.evidences[0].chance = -1; }},
      {"speed must be above 0", [](GhostProfile& p) { p.speed = 0; }},
      {"difficulty 9 is not one of", [](GhostProfile& p) { p.difficulty = static_cast<Difficulty>(9); }},
      {"tutorial kind's amplitude and frequency must be 50 and 50",
       [](GhostProfile& p) { p.isTutorial = true; }},
      {"tutorial kind's evidence must be exactly {EMFReader, Sign}",
       [&](GhostProfile& p) {
         // good() already holds the tutorial's two evidences, so the case before this one fails on
         // amplitude and frequency alone. Here those are set to 50 first, which leaves only the
         // evidence set to complain about.
         p.isTutorial = true;
         p.amplitude = p.frequency = 50;
         p.evidences = {slot(emf, 100)};
       }},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.rule);
    GhostProfile p = good();
    c.edit(p);
    auto problems = GhostProfileProblems(p);
    // An assertion, not an expectation, because the lines after it read problems[0].
    ASSERT_EQ(problems.size(), 1u) << (problems.empty() ? "" : problems[0]);
    EXPECT_NE(problems[0].find("ghost kind \"Good\": "), std::string::npos) << problems[0];
    EXPECT_NE(problems[0].find(c.rule), std::string::npos) << problems[0];
  }
}

// These rules compare kinds with each other, so they are reported by a separate check and don't
// stop a load: all four kinds arrive and are counted as playable.
TEST_F(ProfileFolder, FolderRulesCatchLookalikeKindsAndMissingDifficulties) {
  Kind("1", "Twin A", "Easy", Slots({"EMFReader", "Sign", "Radio"}));
  Kind("2", "Twin B", "Normal", Slots({"Radio", "EMFReader", "Sign"}));  // same set in another order
  Kind("3", "Pro", "Professional", Slots({"HandPrints", "Sign", "Radio"}));
  // Shares the name of the kind before it but not its evidence, so the pair breaks the name rule
  // and not the one on equal evidence.
  Kind("4", "Pro", "Professional", Slots({"TempBelowZero", "Sign", "Radio"}));
  auto app = GameApp(content.dir());
  auto problems = GhostProfileSetProblems(LoadGhostProfiles(*app));
  auto has = [&](const std::string& text) {
    return std::any_of(problems.begin(), problems.end(),
                       [&](auto& p) { return p.find(text) != std::string::npos; });
  };
  EXPECT_TRUE(has("\"Twin B\": has the same evidence {EMFReader, Sign, Radio} as \"Twin A\""));
  EXPECT_TRUE(has("\"Pro\": the name is used by two kinds"));
  EXPECT_TRUE(has("no playable kind of difficulty Hard"));
  EXPECT_TRUE(has("4 playable kinds, fewer than 8"));
  EXPECT_TRUE(has("exactly one tutorial kind (holds 0)"));
  EXPECT_FALSE(has("at or below"));  // Easy exists, so every team has something to draw
}

// Over the in-process hub: every member reads the others' "Difficulty" and builds the same list.
TEST(GhostProfileTeam, AMixedTeamDrawsFromTheLowestDifficultyAlikeOnEveryMember) {
  // The lowest level belongs to member 1, so a member that read only its own property, or only the
  // first member's, would get a different answer.
  const int32_t levels[] = {2, 0, 3};  // Hard, Easy, Professional
  sv::test::TeamFixture team({.members = 3, .prepareApp = [&](App& a, int i) {
                                RegisterGame(a);
                                a.Service<net::NetworkClient>().SetProperties({{"Difficulty", levels[i]}});
                              }});
  std::vector<std::vector<std::string>> lists;
  for (int i = 0; i < team.size(); ++i) {
    EXPECT_EQ(TeamDifficulty(team.client(i)), Difficulty::Easy);
    std::vector<std::string> names;
    for (auto& p : GetAvailableGhosts(team.app(i), false)) {
      EXPECT_EQ(p->difficulty, Difficulty::Easy) << p->name;
      names.push_back(p->name);
    }
    lists.push_back(names);
  }
  ASSERT_FALSE(lists[0].empty());
  EXPECT_EQ(lists[1], lists[0]);
  EXPECT_EQ(lists[2], lists[0]);
  // The tutorial flag adds exactly one kind to what a mission draws from, whichever member asks.
  EXPECT_EQ(GetAvailableGhosts(team.app(1), true).size(), lists[0].size() + 1);

  // The Easy member leaves: the rest play at Hard, and see the harder kinds too.
  team.client(1).LeaveTeam();
  // Member 0 counts the one who left until the news reaches it, so its difficulty is read only
  // after its member list has shrunk to two. The levels left are 2 and 3, and the lower one is
  // Hard.
  ASSERT_TRUE(team.StepUntil([&] { return team.client(0).Members().size() == 2; }));
  EXPECT_EQ(TeamDifficulty(team.client(0)), Difficulty::Hard);
  EXPECT_GT(GetAvailableGhosts(team.app(0), false).size(), lists[0].size());
  // Outside a team the device's own property counts; a value out of range is taken at its nearest end.
  EXPECT_EQ(TeamDifficulty(team.client(1)), Difficulty::Easy);
  // 99 is past the last level, so it is read as Professional, the top of the range.
  team.client(1).SetProperties({{"Difficulty", int32_t{99}}});
  EXPECT_EQ(TeamDifficulty(team.client(1)), Difficulty::Professional);
}

// The shipped ghost kinds: every file loads and every rule holds, so a bad edit names itself here.
TEST(GhostProfileContent, EveryShippedKindMeetsTheRules) {
  auto app = GameApp(SV_CONTENT_DIR);
  std::vector<std::string> files = app->resources().List(kGhostProfilesFolder, DataAsset::kExtension);
  // With an empty folder the loops below would check nothing and the test would pass.
  ASSERT_FALSE(files.empty());
  GhostProfileList all;
  for (auto& f : files) {
    std::string error;
    // Files are loaded one by one instead of through LoadGhostProfiles, so a failure can be
    // reported with its file name and the loader's message.
    auto p = app->resources().Load<GhostProfile>(f, &error);
    EXPECT_TRUE(p) << f << ": " << error;
    // Goes on to the next file, so one run reports every bad file. A kind that failed to load is
    // also missing from the set checks below, which may then complain as well.
    if (!p) continue;
    all.push_back(p);
    for (auto& problem : GhostProfileProblems(*p)) ADD_FAILURE() << f << ": " << problem;
  }
  for (auto& problem : GhostProfileSetProblems(all)) ADD_FAILURE() << problem;
  // The tutorial's location draws from the list with the tutorial kind; missions never see it.
  auto mission = AvailableGhostProfiles(all, Difficulty::Easy, false);
  auto tutorial = AvailableGhostProfiles(all, Difficulty::Easy, true);
  // Easy is the strictest limit, so a tutorial kind that shows up here is open to a team of any
  // level.
  EXPECT_EQ(tutorial.size(), mission.size() + 1);
  EXPECT_TRUE(std::none_of(mission.begin(), mission.end(), [](auto& p) { return p->isTutorial; }));
}

}  // namespace
}  // namespace sv::game
