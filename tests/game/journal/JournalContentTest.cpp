// Content checks over the shipped folder (window templates, ghost kinds against the camera's wheels, the
// catalogue), the catalogue's paging, and the ghost photo collection on the start screen.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../composition/FlowDevice.h"
#include "engine/App.h"
#include "game/Registration.h"
#include "game/core/GhostProfileList.h"
#include "game/journal/GhostPhotosGenerator.h"
#include "game/journal/WindowChecks.h"
#include "game/loot/ObjectsInfoGenerator.h"
#include "support/TempContent.h"

namespace sv::game::test {
namespace {

namespace fs = std::filesystem;

// Puts each problem on a line of its own, so an empty list becomes "" and a failed comparison with
// "" prints the problems themselves.
std::string Joined(const std::vector<std::string>& lines) {
  std::string out;
  for (auto& l : lines) out += l + "\n";
  return out;
}

// The window kinds the game's code opens by name: every `Open(WindowType::X)` in the sources.
std::set<std::string> KindsOpenedByCode() {
  std::set<std::string> out;
  // Matches a call where the kind is written out in the parentheses; a kind passed in a variable
  // is not found. \s* also takes a line break, which is why each file is read whole below and not
  // line by line.
  std::regex call(R"(Open\(\s*WindowType::(\w+))");
  // The sources are looked for in src beside the content folder, so this test needs the source
  // tree where it runs; the iterator throws when the folder is absent.
  for (auto& e : fs::recursive_directory_iterator(fs::path(SV_CONTENT_DIR).parent_path() / "src")) {
    if (e.path().extension() != ".cpp" && e.path().extension() != ".h") continue;
    std::ifstream in(e.path());
    std::stringstream text;
    text << in.rdbuf();
    std::string s = text.str();
    for (std::sregex_iterator it(s.begin(), s.end(), call), end; it != end; ++it) out.insert((*it)[1]);
  }
  return out;
}

// Lists the files directly in Windows without their double extension: Dashboard.prefab.json gives
// "Dashboard". The walk does not go into subfolders, so the templates in Windows/Parts are not
// taken for windows.
std::set<std::string> ShippedWindowTemplates(const fs::path& content) {
  std::set<std::string> out;
  for (auto& e : fs::directory_iterator(content / "Windows")) {
    std::string name = e.path().filename().string();
    const std::string ext = ".prefab.json";
    if (e.is_regular_file() && name.size() > ext.size() && name.ends_with(ext))
      out.insert(name.substr(0, name.size() - ext.size()));
  }
  return out;
}

// Tries each value from 0 up to ReconnectToTeam, so that must stay the last kind: one added after
// it would come back as nullopt and be reported as naming no kind. A value without a name is
// passed over.
std::optional<WindowType> KindNamed(const std::string& name) {
  for (int i = 0; i <= static_cast<int>(WindowType::ReconnectToTeam); ++i)
    if (const char* n = EnumName(static_cast<WindowType>(i)); n && name == n)
      return static_cast<WindowType>(i);
  return std::nullopt;
}

std::unique_ptr<App> DeviceOn(const fs::path& content) {
  AppConfig cfg;
  cfg.contentRoot = content;
  auto app = std::make_unique<App>(cfg);
  RegisterGame(*app);
  return app;
}

TEST(WindowContent, EveryWindowTheCodeOpensHasACompleteTemplateThatFitsEachScreen) {
  std::set<std::string> opened = KindsOpenedByCode();
  // Without this a scan that matched nothing would pass quietly, since the loop would then go
  // through the shipped names alone.
  ASSERT_TRUE(opened.count("Gallery") && opened.count("Dashboard")) << "the source scan found nothing";
  std::set<std::string> shipped = ShippedWindowTemplates(SV_CONTENT_DIR);
  auto app = DeviceOn(SV_CONTENT_DIR);
  std::set<std::string> all = opened;
  // The union catches a mismatch from both sides: a kind opened without a template, and a template
  // whose name is no kind.
  all.insert(shipped.begin(), shipped.end());
  for (const std::string& name : all) {
    SCOPED_TRACE(name);
    std::optional<WindowType> kind = KindNamed(name);
    ASSERT_TRUE(kind) << "Windows/" << name << " names no window kind";
    EXPECT_TRUE(shipped.count(name)) << "the code opens " << name << " but no template ships";
    EXPECT_EQ(Joined(WindowTemplateProblems(*app, *kind)), "");
  }
}

TEST(WindowContent, TheCheckNamesAMissingPartABrokenPartTemplateAndAnOffScreenLayout) {
  FlowContent content;
  auto edit = [&](const std::string& relative, const std::string& from, const std::string& to) {
    fs::path p = content.dir() / relative;
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    std::string text = s.str();
    auto at = text.find(from);
    // This ends the lambda but not the test. It also keeps npos from reaching replace, which would
    // throw, and it names the text that was looked for if a template is reworded.
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
    content.Write(relative, text);
  };
  // The trailing comma goes with the key, so the file stays valid JSON and the fault is the
  // missing part, not a parse error.
  edit("Windows/Dashboard.prefab.json", "\"tasksManager\": \"#page1\",", "");
  edit("Windows/Gallery.prefab.json", "\"Windows/Parts/PhotoFrame\"", "\"Windows/Parts/ResultLine\"");
  {  // the camera window's panel pushed half off the left edge
    fs::path p = content.dir() / "Windows/CameraConfig.prefab.json";
    std::ifstream in(p);
    Json tree = Json::parse(in);
    // The reference matters: the edit has to land in tree, which is written back below. The
    // panel's anchorMin is expected in its first component.
    for (auto& child : tree["children"])
      if (child["name"] == "Panel") child["components"][0]["anchorMin"][0] = -0.3;
    content.Write("Windows/CameraConfig.prefab.json", tree.dump(1));
  }
  fs::remove(content.dir() / "Windows/TutorialRevive.prefab.json");  // a window whose template is missing
  auto app = DeviceOn(content.dir());
  EXPECT_NE(Joined(WindowTemplateProblems(*app, WindowType::Dashboard)).find("\"tasksManager\" is missing"),
            std::string::npos);
  EXPECT_NE(Joined(WindowTemplateProblems(*app, WindowType::Gallery)).find("has no PhotoFrame"),
            std::string::npos);
  std::string camera = Joined(WindowTemplateProblems(*app, WindowType::CameraConfig));
  EXPECT_NE(camera.find("\"Panel\" reaches off the screen at 1280x720"), std::string::npos) << camera;
  EXPECT_NE(Joined(WindowTemplateProblems(*app, WindowType::TutorialRevive)).find("Windows/TutorialRevive"),
            std::string::npos);

  // A ghost list laid out for fewer kinds than ship.
  fs::copy_file(fs::path(SV_CONTENT_DIR) / "Windows/Dashboard.prefab.json",
                content.dir() / "Windows/Dashboard.prefab.json", fs::copy_options::overwrite_existing);
  // The whole template was copied back first because the earlier edit had taken tasksManager out.
  // Halving the rows leaves too few places, and the seventh slot must be among those named.
  edit("Windows/Dashboard.prefab.json", "\"rows\": 6", "\"rows\": 3");
  // The app has already loaded the dashboard, and without clearing the cache it could check that
  // earlier copy instead of the file just changed.
  app->resources().ClearCache();
  std::string dashboard = Joined(WindowTemplateProblems(*app, WindowType::Dashboard));
  EXPECT_NE(dashboard.find("the ghost kind slot 7 of"), std::string::npos) << dashboard;
}

TEST(GhostKindContent, EveryKindCanBeDialledOnTheWheelsAndHasItsCatalogueEntry) {
  auto app = DeviceOn(SV_CONTENT_DIR);
  GhostProfileList kinds = LoadGhostProfiles(*app);
  ASSERT_GE(kinds.size(), 8u);
  EXPECT_EQ(Joined(CameraWheelProblems(kinds)), "");
  std::set<std::string> described;
  for (auto& e : app->resources().LoadAll<ObjectsInfo>("GameInfo/Ghosts/")) described.insert(e->objectName);
  for (auto& k : kinds) EXPECT_TRUE(described.count(k->name)) << k->name << " has no entry in the journal";

  // A kind off the wheel's stops is named, for each value that is off.
  auto odd = std::make_shared<GhostProfile>(*kinds[0]);
  odd->name = "Odd One";
  // 42 falls between the stops 40 and 45. 105 is a multiple of five and still has to be refused,
  // so the check covers the range as well as the step.
  odd->amplitude = 42;
  odd->frequency = 105;
  std::vector<std::string> problems = CameraWheelProblems({kinds[1], odd});
  ASSERT_EQ(problems.size(), 2u) << Joined(problems);
  EXPECT_NE(problems[0].find("\"Odd One\": its amplitude 42"), std::string::npos) << problems[0];
  EXPECT_NE(problems[1].find("\"Odd One\": its frequency 105"), std::string::npos) << problems[1];
}

// A catalogue page over a folder of n entries, built in code on a small screen.
class Catalogue : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    // The pieces join into one JSON object for each file, entry 0 with objectName N0 and
    // objectDescription D0. With the counts used here the numbers have one digit, so order by name
    // and order by number agree.
    for (int i = 0; i < GetParam(); ++i)
      content.Write("GameInfo/Test/Entry" + std::to_string(i) + ".asset.json",
                    R"({"type": "ObjectsInfo", "fields": {"objectName": "N)" + std::to_string(i) +
                        R"(", "objectDescription": "D)" + std::to_string(i) + R"("}})");
    app = DeviceOn(content.dir());
    GameObject& page = app->CreateObject("Page");
    gen = &page.AddComponent<ObjectsInfoGenerator>();
    gen->objectsPath = "Test";
    auto button = [&](const char* name) { return &app->CreateObject(name, &page).AddComponent<Button>(); };
    auto label = [&](const char* name) { return &app->CreateObject(name, &page).AddComponent<Text>(); };
    gen->lastPageButton.Reset(button("Last"));
    gen->nextPageButton.Reset(button("Next"));
    gen->firstObjectName.Reset(label("FirstName"));
    gen->firstObjectDescription.Reset(label("FirstDescription"));
    gen->secondObjectName.Reset(label("SecondName"));
    gen->secondObjectDescription.Reset(label("SecondDescription"));
    // Called by hand once the references are set, since it fills the first page through them. No
    // icons are set, so the generator has to do without them here.
    gen->Init();
  }
  // "first|second" names shown, then which buttons are up.
  std::string Shown() const {
    return gen->firstObjectName->text + "|" + gen->secondObjectName->text +
           (Up(gen->lastPageButton) ? " <" : "") + (Up(gen->nextPageButton) ? " >" : "");
  }
  static bool Up(const Ref<Button>& b) { return b->gameObject().activeSelf(); }
  void Press(const Ref<Button>& b) { ASSERT_TRUE(b->Press()); }

  // Declared before app because members are destroyed in reverse order: the app goes first, while
  // its content folder still exists. The app owns the page that gen points to.
  sv::test::TempContent content;
  std::unique_ptr<App> app;
  ObjectsInfoGenerator* gen = nullptr;
};

TEST_P(Catalogue, TurnsPagesOfTwoEntries) {
  int n = GetParam();
  std::vector<std::string> seen{Shown()};
  // Walks to the last page and back. The size limits stop a button that never hides from looping
  // for good; the surplus entries then fail the comparison below. The longest walk here, over five
  // entries, records five pages.
  while (Up(gen->nextPageButton) && seen.size() < 10) {
    Press(gen->nextPageButton);
    seen.push_back(Shown());
  }
  while (Up(gen->lastPageButton) && seen.size() < 20) {
    Press(gen->lastPageButton);
    seen.push_back(Shown());
  }
  std::vector<std::string> expected;
  // A count added to the suite needs a case here: without one expected stays empty, while seen
  // holds at least the opening page.
  switch (n) {
    case 0:
      expected = {"|"};
      break;
    case 2:
      expected = {"N0|N1"};
      break;
    case 3:
      expected = {"N0|N1 >", "N2| <", "N0|N1 >"};
      break;
    case 4:
      expected = {"N0|N1 >", "N2|N3 <", "N0|N1 >"};
      break;
    case 5:
      expected = {"N0|N1 >", "N2|N3 < >", "N4| <", "N2|N3 < >", "N0|N1 >"};
      break;
  }
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(gen->secondObjectDescription->text, n >= 2 ? "D1" : "");
}

INSTANTIATE_TEST_SUITE_P(EntryCounts, Catalogue, ::testing::Values(0, 2, 3, 4, 5),
                         [](const auto& info) { return std::to_string(info.param) + "Entries"; });

// The shipped catalogue pages of tools, evidence and ghost kinds: every entry shows an icon of its own,
// and a page's empty second place hides its icon instead of keeping the previous page's.
TEST(CatalogueIcons, EveryToolEvidenceAndGhostEntryShowsItsOwnIcon) {
  auto app = DeviceOn(SV_CONTENT_DIR);
  for (const char* folder : {"Tools", "Evidence", "Ghosts"}) {
    SCOPED_TRACE(folder);
    GameObject& page = app->CreateObject(folder);
    auto& gen = page.AddComponent<ObjectsInfoGenerator>();
    gen.objectsPath = folder;
    gen.nextPageButton.Reset(&app->CreateObject("Next", &page).AddComponent<Button>());
    gen.firstObjectName.Reset(&app->CreateObject("FirstName", &page).AddComponent<Text>());
    gen.secondObjectName.Reset(&app->CreateObject("SecondName", &page).AddComponent<Text>());
    gen.firstObjectIcon.Reset(&app->CreateObject("FirstIcon", &page).AddComponent<Image>());
    gen.secondObjectIcon.Reset(&app->CreateObject("SecondIcon", &page).AddComponent<Image>());
    gen.Init();
    std::vector<std::shared_ptr<const Resource>> icons;
    // Two places a page. With three entries the places run 0, 1, then after NextPage 2 and 3, and
    // place 3 must be hidden.
    for (size_t shown = 0; shown < gen.objectsInfoList.size(); shown += 2) {
      if (shown > 0) gen.NextPage();
      for (auto* icon : {gen.firstObjectIcon.Get(), gen.secondObjectIcon.Get()}) {
        // icons grows by one for each filled place, so its size is both the number of entries seen
        // and the index of the one due here.
        bool there = icons.size() < gen.objectsInfoList.size();
        EXPECT_EQ(icon->gameObject().activeSelf(), there) << "place " << icons.size();
        if (!there) continue;
        ASSERT_NE(icon->picture, nullptr) << gen.objectsInfoList[icons.size()]->objectName;
        for (auto& earlier : icons) EXPECT_NE(earlier, icon->picture) << "an icon shared by two entries";
        icons.push_back(icon->picture);
      }
    }
  }
}

// The collection page of the start screen, reached as a player reaches it.
TEST(GhostCollection, CardsGoEasiestFirstWithKeptPhotoOwnFigureOrItsShadowAndEndComingSoon) {
  FlowContent content;
  FlowDevice d(content);
  d.StorePlayer({"Mira", 0, Difficulty::Easy, "Female", false});
  auto kinds = LoadGhostProfiles(*d.app);
  // Every Easy kind photographed but one, which unlocks nothing yet; then that one too, unlocking Normal.
  std::vector<std::string> easy;
  for (auto& k : kinds)
    if (k->difficulty == Difficulty::Easy && !k->isTutorial) easy.push_back(k->name);
  ASSERT_GE(easy.size(), 2u);
  Texture photo(4, 4);
  std::fill(photo.mutablePixels().begin(), photo.mutablePixels().end(), uint8_t{200});
  // With a photo of each Easy kind saved, Normal opens; the colour check further down relies on
  // this being the highest difficulty unlocked.
  for (auto& name : easy) d.save().SetGhostPhoto(name, &photo);
  ASSERT_EQ(d.save().GetUnlockedDifficulty(), Difficulty::Normal);

  GameIniter::InitGame(*d.app);
  d.Run(7.2);
  d.Press(d.FindButton("GhostsButton"));
  auto* page = d.app->FindObjectOfType<GhostPhotosGenerator>();
  ASSERT_NE(page, nullptr) << "the ghost page opens";
  ASSERT_EQ(page->cards.size(), kinds.size() + 1);
  Difficulty last = Difficulty::Easy;
  for (size_t i = 0; i < kinds.size(); ++i) {
    GhostPhoto* card = page->cards[i];
    const GhostProfile* kind = nullptr;
    for (auto& k : kinds)
      if (k->name == card->nameText->text) kind = k.get();
    ASSERT_NE(kind, nullptr) << card->nameText->text;
    SCOPED_TRACE(kind->name);
    EXPECT_GE(kind->difficulty, last) << "sorted by difficulty";
    last = kind->difficulty;
    EXPECT_EQ(card->difficultyText->text, EnumName(kind->difficulty));
    auto shown = std::dynamic_pointer_cast<const Texture>(card->ghostPhoto->picture);
    bool kept = std::find(easy.begin(), easy.end(), kind->name) != easy.end();
    ASSERT_NE(kind->picture.shared(), nullptr) << "every shipped kind has its own figure";
    if (kept) {
      ASSERT_NE(shown, nullptr);
      // Pixels, not pointers: the photo went through the save and comes back as a different
      // texture.
      EXPECT_EQ(shown->pixels(), photo.pixels()) << "the kept photo";
      EXPECT_EQ(card->ghostPhoto->color, Color::White());
    } else {
      EXPECT_EQ(shown, kind->picture.shared()) << "the kind's own figure";
      EXPECT_EQ(card->ghostPhoto->color,
                kind->difficulty <= Difficulty::Normal ? Color::White() : GhostPhoto::kShadow)
          << "shown in full once its difficulty is unlocked, a shadow before";
    }
  }
  // Each kind is drawn as itself, and the unknown card's shroud is none of them.
  std::vector<std::shared_ptr<const Texture>> figures;
  for (auto& k : kinds) figures.push_back(k->picture.shared());
  auto unknown = d.app->resources().Load<Texture>("UI/Ghosts/Unknown");
  ASSERT_NE(unknown, nullptr);
  figures.push_back(unknown);
  // Pixels are compared because two files holding the same drawing would still load as different
  // textures. Starting j at i + 1 takes each pair once.
  for (size_t i = 0; i < figures.size(); ++i)
    for (size_t j = i + 1; j < figures.size(); ++j)
      EXPECT_NE(figures[i]->pixels(), figures[j]->pixels()) << i << " and " << j << " are the same picture";
  EXPECT_EQ(page->cards.back()->nameText->text, "coming soon");
  EXPECT_EQ(page->cards.back()->difficultyText->text, "coming soon");
  // Shown again, the page is rebuilt, not doubled.
  d.Press(d.FindButton("CloseButton"));
  // Closing hides the page without destroying it, so the page pointer stays good for the second
  // opening.
  EXPECT_FALSE(page->gameObject().activeSelf());
  d.Press(d.FindButton("GhostsButton"));
  d.app->Step();
  EXPECT_EQ(page->cards.size(), kinds.size() + 1);
}

TEST(GhostCollection, AKeptPhotoThatCannotBeReadShowsTheKindsFigureAndIsKeptAside) {
  FlowContent content;
  FlowDevice d(content);
  d.StorePlayer({"Mira", 0, Difficulty::Easy, "Female", false});
  std::string easy;
  for (auto& k : LoadGhostProfiles(*d.app))
    if (k->difficulty == Difficulty::Easy && !k->isTutorial) easy = k->name;
  ASSERT_FALSE(easy.empty());
  // The text parses as JSON and names a real kind; it is the photo inside that cannot be decoded.
  // So the damage lies in one entry, not in the form of the save.
  const std::string damaged = R"({")" + easy + R"(": {"photoString": "not a photo at all"}})";
  // Written straight to the store, since SetGhostPhoto takes a texture, and before InitGame so
  // that it is there when the game starts.
  d.app->store().SetString("GhostSaves", damaged);
  GameIniter::InitGame(*d.app);
  d.Run(7.2);
  d.Press(d.FindButton("GhostsButton"));
  auto* page = d.app->FindObjectOfType<GhostPhotosGenerator>();
  ASSERT_NE(page, nullptr);
  GhostPhoto* card = nullptr;
  for (GhostPhoto* c : page->cards)
    if (c->nameText->text == easy) card = c;
  ASSERT_NE(card, nullptr);
  for (auto& k : LoadGhostProfiles(*d.app))
    if (k->name == easy) {
      // A pointer comparison, which counts on the app handing out the same loaded texture when the
      // kinds are read again.
      EXPECT_EQ(card->ghostPhoto->picture, k->picture.shared());
    }
  // The damaged text must be found word for word under a numbered key of its own, apart from the
  // live save.
  EXPECT_EQ(d.app->store().GetString("GhostSaves.damaged.1"), damaged);
}

}  // namespace
}  // namespace sv::game::test
