#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "engine/App.h"
#include "engine/KeyValueStore.h"
#include "engine/image/Base64.h"
#include "engine/ui/UI.h"
#include "game/Registration.h"
#include "game/persistence/SaveManager.h"
#include "game/persistence/SkinDataBase.h"
#include "game/player/SaveWarning.h"
#include "net/NetworkClient.h"
#include "net/core/Hub.h"
#include "support/TempContent.h"

#include <sys/mount.h>
#include <unistd.h>

namespace sv::game {
namespace {

// One installation of the game: an app with its store, and a SaveManager over it. Without a store
// path two Devices share no records; giving both the same path, one after the other, stands for a
// restart.
struct Device {
  explicit Device(const std::filesystem::path& content = SV_CONTENT_DIR,
                  const std::filesystem::path& store = {}) {
    AppConfig cfg;
    cfg.contentRoot = content;
    cfg.storePath = store;
    app = std::make_unique<App>(cfg);
    RegisterGame(*app);
    save = std::make_unique<SaveManager>(*app);
  }
  net::NetworkClient& net() { return app->Service<net::NetworkClient>(); }
  // Declared before `save`, so the SaveManager is destroyed first, while the app it was built on
  // still exists.
  std::unique_ptr<App> app;
  std::unique_ptr<SaveManager> save;
};

// Difficulty::Hard is stored and published as the number 2, which the tests below compare with.
PlayerData Anna() {
  return {"Anna", 2, Difficulty::Hard, "Female", false};
}

TEST(SaveManager, AFreshInstallHasNoPlayerAndASavedOneReadsBack) {
  Device d;
  EXPECT_FALSE(d.save->playerDataExists());
  EXPECT_EQ(d.save->GetSensitivity(), 5);
  PlayerData fresh{"Boris", 1, Difficulty::Easy, "Male", false};  // as the character menu saves it
  // The second argument decides whether the record is also stored; the next test passes false and
  // finds nothing in the store.
  d.save->SetPlayerData(fresh, true);
  EXPECT_TRUE(d.save->playerDataExists());
  EXPECT_EQ(d.save->GetPlayerData(), fresh);
  // Compared as text, so the order of the members, the lack of spaces and the difficulty as a
  // number are all part of the form.
  EXPECT_EQ(d.app->store().GetString("PlayerData"),
            R"({"nickName":"Boris","skinID":1,"difficulty":0,"sex":"Male","isInGame":false})");
  d.save->SaveSensitivity(8);
  EXPECT_EQ(d.save->GetSensitivity(), 8);
}

TEST(SaveManager, ApplyingPublishesTheNicknameAndPropertiesAndStoresOnlyWhenAsked) {
  Device d;
  d.save->SetPlayerData(Anna(), false);
  EXPECT_EQ(d.net().NickName(), "Anna");
  // The whole map is compared, so a property too many fails as well as one too few. The numbers
  // are typed int32_t because the values are variants and the type counts in the comparison.
  const net::Properties want{{"SkinID", int32_t{2}},
                             {"Difficulty", int32_t{2}},
                             {"PlayerSex", std::string("Female")},
                             {"IsInGame", false}};
  EXPECT_EQ(d.net().LocalProperties(), want);
  EXPECT_FALSE(d.save->playerDataExists());
}

TEST(SaveManager, SetInGameStatusChangesOnlyIsInGameAndPublishesIt) {
  Device d;
  d.save->SetPlayerData(Anna(), true);
  d.save->SetInGameStatus(true);
  PlayerData want = Anna();
  want.isInGame = true;
  EXPECT_EQ(d.save->GetPlayerData(), want);
  EXPECT_EQ(std::get<bool>(d.net().LocalProperties().at("IsInGame")), true);
  // The other properties must still be published after the change, not replaced by IsInGame alone.
  EXPECT_EQ(std::get<int32_t>(d.net().LocalProperties().at("Difficulty")), 2);
  d.save->SetInGameStatus(false);
  // Clearing the flag gives back the record as first saved, so neither call touched the other
  // members.
  EXPECT_EQ(d.save->GetPlayerData(), Anna());

  // Without a record there is nothing to mark; a nameless record would skip the character menu.
  Device fresh;
  fresh.save->SetInGameStatus(true);
  EXPECT_FALSE(fresh.app->store().HasKey("PlayerData"));
  EXPECT_EQ(fresh.app->log().Count("no player record is stored", LogLevel::Error), 1);
}

// Two devices in one process over the in-process hub: what one member applies, the other reads.
TEST(SaveManager, PropertiesReachAnotherMemberOfTheTeam) {
  // Declared before the devices, which are handed its address, so it is destroyed after them.
  net::Hub hub;
  Device a, b;
  a.save->SetPlayerData(Anna(), true);  // before any connection: kept and shared on joining
  b.save->SetPlayerData({"Boris", 1, Difficulty::Easy, "Male", false}, true);
  net::ConnectSettings s;
  s.carrier = net::Carrier::Hub;
  s.hub = &hub;
  ASSERT_TRUE(a.net().Connect(s));
  ASSERT_TRUE(b.net().Connect(s));
  // Neither app runs by itself, and an answer needs both sides to advance, so the frames
  // alternate. Each network call below is followed by a few of them before its result is read; in
  // particular the team must exist before the second device joins it.
  auto stepBoth = [&](int frames) {
    for (int i = 0; i < frames; ++i) {
      a.app->Step();
      b.app->Step();
    }
  };
  stepBoth(5);
  ASSERT_TRUE(a.net().IsConnected() && b.net().IsConnected());
  ASSERT_TRUE(a.net().CreateTeam("ABC12"));
  stepBoth(5);
  ASSERT_TRUE(b.net().JoinTeam("ABC12"));
  stepBoth(5);
  ASSERT_EQ(b.net().Members().size(), 2u);
  // Members are numbered in the order they join: the device that made the team is 1, the one that
  // joined it is 2.
  const net::Member* annaOnB = b.net().FindMember(1);
  ASSERT_NE(annaOnB, nullptr);
  EXPECT_EQ(annaOnB->nickName, "Anna");
  // The fallbacks here and below differ from the expected values (-1 for numbers, true for
  // IsInGame), so a property that never arrived cannot pass for a right one.
  EXPECT_EQ(annaOnB->GetInt("SkinID", -1), 2);
  EXPECT_EQ(annaOnB->GetInt("Difficulty", -1), 2);
  EXPECT_EQ(annaOnB->GetText("PlayerSex"), "Female");
  EXPECT_FALSE(annaOnB->GetBool("IsInGame", true));

  a.save->SetInGameStatus(true);  // as the location set-up does, while in the team
  stepBoth(5);
  EXPECT_TRUE(b.net().FindMember(1)->GetBool("IsInGame", false));
  EXPECT_EQ(a.net().FindMember(2)->GetText("PlayerSex"), "Male");
}

TEST(SaveManager, TheStoredRecordHasExactlyTheGivenFormToAnIndependentParser) {
  test::TempContent tmp;
  Device d;
  // Characters that a hand-written encoder gets wrong: quotes, backslash, control and non-ASCII text.
  d.save->SetPlayerData({"Zo\u00eb \"Z\" \\ \t", 3, Difficulty::Professional, "Female", true}, true);
  auto file = tmp.Write("record.json", d.app->store().GetString("PlayerData"));
  // The script is found from the content folder's parent, so the content folder has to stay beside
  // `tests`.
  std::filesystem::path script =
      std::filesystem::path(SV_CONTENT_DIR).parent_path() / "tests/game/persistence/check_player_data.py";
  std::string cmd = "python3 '" + script.string() + "' '" + file.string() + "'";
  // The script's exit status is the verdict: zero accepts the record. The test needs python3 on
  // the path, and prints the record when it fails.
  EXPECT_EQ(std::system(cmd.c_str()), 0) << d.app->store().GetString("PlayerData");
  // The same check must fail on a record that breaks the form, or it proves nothing.
  auto bad =
      tmp.Write("bad.json", R"({"skinID":3,"nickName":"x","difficulty":0,"sex":"F","isInGame":false})");
  // The bad record has skinID ahead of nickName and "F" for the sex. Its output is discarded
  // because a complaint is expected here.
  std::string badCmd = "python3 '" + script.string() + "' '" + bad.string() + "' > /dev/null";
  EXPECT_NE(std::system(badCmd.c_str()), 0);
}

TEST(SaveManager, DamagedPlayerRecordsAreKeptAsideAndReadAsANewPlayer) {
  // Every text breaks the form in its own way: no JSON, no object, a member of the wrong type, a
  // difficulty outside the known values, a negative skin, an empty nickname, no sex, a fractional
  // difficulty.
  const char* cases[] = {
      "not json at all",
      "[1, 2]",
      R"({"nickName":5,"skinID":0,"difficulty":0,"sex":"Male","isInGame":false})",
      R"({"nickName":"A","skinID":"0","difficulty":0,"sex":"Male","isInGame":false})",
      R"({"nickName":"A","skinID":0,"difficulty":7,"sex":"Male","isInGame":false})",
      R"({"nickName":"A","skinID":0,"difficulty":0,"sex":"Male","isInGame":"no"})",
      R"({"nickName":"A","skinID":-3,"difficulty":0,"sex":"Male","isInGame":false})",
      R"({"nickName":"","skinID":0,"difficulty":0,"sex":"Male","isInGame":false})",
      R"({"nickName":"A","skinID":0,"difficulty":0,"isInGame":false})",
      R"({"nickName":"A","skinID":0,"difficulty":0.5,"sex":"Male","isInGame":false})",
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    Device d;
    d.app->store().SetString("PlayerData", "an earlier damaged record");
    // Asking whether a record exists is what moves an unreadable one away, so the number 1 is
    // taken before the second record is planted.
    EXPECT_FALSE(d.save->playerDataExists());  // the first is moved aside now
    d.app->store().SetString("PlayerData", text);
    EXPECT_FALSE(d.save->playerDataExists());
    EXPECT_FALSE(d.app->store().HasKey("PlayerData"));
    EXPECT_EQ(d.app->store().GetString("PlayerData.damaged.1"), "an earlier damaged record");
    EXPECT_EQ(d.app->store().GetString("PlayerData.damaged.2"),
              text);  // the earlier backup is not overwritten
    // One error for each damaged record, two in all.
    EXPECT_EQ(d.app->log().Count("\"PlayerData\" cannot be read", LogLevel::Error), 2);
    EXPECT_EQ(d.save->GetPlayerData(),
              PlayerData{});  // a caller that did not check gets a default, not a crash
  }
  // Members a later build may add do not make a record damaged.
  Device d;
  d.app->store().SetString(
      "PlayerData", R"({"nickName":"A","skinID":0,"difficulty":1,"sex":"Male","isInGame":false,"hat":3})");
  EXPECT_TRUE(d.save->playerDataExists());
  EXPECT_EQ(d.save->GetPlayerData().difficulty, Difficulty::Normal);
}

// Tests give their pictures different sizes, so the width alone tells which one came back.
Texture Solid(int w, int h, Color32 c) {
  Texture t(w, h);
  t.Fill(c);
  return t;
}

TEST(SaveManager, APhotoSetTwiceKeepsTheSecondAcrossARestart) {
  test::TempContent tmp;
  auto store = tmp.dir() / "profile.db";
  {
    // The block ends this Device before the next one opens the same file, so what the second finds
    // has come from the disk.
    Device d(SV_CONTENT_DIR, store);
    Texture red = Solid(2, 2, {255, 0, 0, 255});
    Texture blue = Solid(3, 1, {0, 0, 255, 255});
    d.save->SetGhostPhoto("Ash Monk", &red);
    d.save->SetGhostPhoto("Ash Monk", &blue);
    d.save->SetGhostPhoto("Grey Nurse", nullptr);
    auto saved = nlohmann::json::parse(d.app->store().GetString("GhostSaves"));
    // Three calls leave two entries: the second photo of Ash Monk replaced the first, and the null
    // photo has an entry of its own.
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_EQ(saved["Grey Nurse"]["photoString"], "NULL");
    std::vector<uint8_t> png;
    // The stored text is decoded here without SaveManager. It must be base64 of a PNG, and width 3
    // shows that it is the blue picture.
    ASSERT_TRUE(Base64Decode(saved["Ash Monk"]["photoString"].get<std::string>(), png));
    Texture back;
    ASSERT_TRUE(back.LoadImage(png));
    EXPECT_EQ(back.width(), 3);
  }
  Device d(SV_CONTENT_DIR, store);  // a new process: the map starts empty until LoadGhosts
  std::shared_ptr<Texture> photo;
  EXPECT_FALSE(d.save->TryGetGhostPhoto("Ash Monk", photo));
  d.save->LoadGhosts();
  ASSERT_TRUE(d.save->TryGetGhostPhoto("Ash Monk", photo));
  ASSERT_NE(photo, nullptr);
  EXPECT_EQ(photo->width(), 3);
  EXPECT_EQ(photo->height(), 1);
  // The last column of the 3 by 1 picture. PNG loses nothing, so the colour can be compared
  // exactly.
  EXPECT_EQ(photo->GetPixel(2, 0), (Color32{0, 0, 255, 255}));
  std::shared_ptr<Texture> again;
  ASSERT_TRUE(d.save->TryGetGhostPhoto("Ash Monk", again));
  EXPECT_NE(again, photo);                                      // every call decodes a new picture
  EXPECT_FALSE(d.save->TryGetGhostPhoto("Grey Nurse", photo));  // the null photo is no photo
  // `photo` still held Ash Monk's picture before that call, so a failed lookup clears the result
  // and does not leave the old one standing.
  EXPECT_EQ(photo, nullptr);
  EXPECT_FALSE(d.save->TryGetGhostPhoto("Nobody", photo));
}

// Records stored before format versions existed have no "<key>.format" beside them: they read as they
// always did, and the next save adds the version without changing the record's form. A record of a
// newer format is read as far as this build knows it, with a warning, and not moved aside as damage.
TEST(SaveManager, RecordsFromBeforeFormatVersionsStillLoadAndNewerOnesReadAsFarAsKnown) {
  Texture red = Solid(2, 2, {255, 0, 0, 255});
  // The old records are put together by hand, so they don't depend on how SaveManager writes
  // today.
  std::string photo = Base64Encode(red.EncodeToPNG());
  const std::string oldPlayer =
      R"({"nickName":"Old","skinID":2,"difficulty":1,"sex":"Female","isInGame":true})";
  const std::string oldGhosts = R"({"Ash Monk":{"photoString":")" + photo + R"("}})";
  {
    Device d;
    d.app->store().SetString("PlayerData", oldPlayer);
    d.app->store().SetString("GhostSaves", oldGhosts);
    ASSERT_TRUE(d.save->playerDataExists());
    EXPECT_EQ(d.save->GetPlayerData(), (PlayerData{"Old", 2, Difficulty::Normal, "Female", true}));
    d.save->LoadGhosts();
    std::shared_ptr<Texture> got;
    ASSERT_TRUE(d.save->TryGetGhostPhoto("Ash Monk", got));
    EXPECT_EQ(got->width(), 2);
    EXPECT_FALSE(d.app->store().HasKey("PlayerData.damaged.1"));
    EXPECT_FALSE(d.app->store().HasKey("GhostSaves.damaged.1"));
    EXPECT_EQ(d.app->log().Count("format", LogLevel::Warning), 0);

    // SetInGameStatus rewrites the player record and SaveGhost the photo map, and each save puts
    // the format number beside its own record.
    d.save->SetInGameStatus(false);
    d.save->SaveGhost();
    EXPECT_EQ(d.app->store().GetInt("PlayerData.format"), SaveManager::playerDataFormat);
    EXPECT_EQ(d.app->store().GetInt("GhostSaves.format"), SaveManager::ghostSavesFormat);
    EXPECT_EQ(d.app->store().GetString("PlayerData"),
              R"({"nickName":"Old","skinID":2,"difficulty":1,"sex":"Female","isInGame":false})");
    // The map saved again must match the old text to the byte, photo included.
    EXPECT_EQ(d.app->store().GetString("GhostSaves"), oldGhosts);
  }
  Device d;
  d.app->store().SetString("PlayerData", R"({"nickName":"New","skinID":0,"difficulty":3,"sex":"Male",)"
                                         R"("isInGame":false,"title":"Captain"})");
  // One above the known format, and the record has a member this build doesn't know. The warning
  // below spells out format 2, so raising playerDataFormat means changing that text too.
  d.app->store().SetInt("PlayerData.format", SaveManager::playerDataFormat + 1);
  ASSERT_TRUE(d.save->playerDataExists());
  EXPECT_EQ(d.save->GetPlayerData().nickName, "New");
  EXPECT_EQ(d.app->log().Count("\"PlayerData\" has format 2 from a newer build", LogLevel::Warning), 1);
  EXPECT_FALSE(d.app->store().HasKey("PlayerData.damaged.1"));
}

// "PlayerData" as SQLite holds it when it is not a text of JSON: the backup holds the same bytes, of
// whatever SQL type, and the player starts anew.
TEST(SaveManager, APlayerRecordOfTheWrongSqlTypeIsBackedUpWithItsOriginalBytes) {
  // `row` is pasted into the INSERT as it stands: first the store's own kind (0 integer, 1 float,
  // 2 text), then the value as an SQL literal, whose type may contradict the kind.
  struct Case {
    const char* name;
    const char* row;  // kind, value
  } cases[] = {
      {"integer", "0, 4242"},
      {"float", "1, 2.5"},
      {"blob", "2, X'7B00FF22'"},
      {"integer under a text kind", "2, 77"},
      {"text under an integer kind", "0, 'Anna'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempContent tmp;
    auto store = tmp.dir() / "profile.db";
    { Device made(SV_CONTENT_DIR, store); }
    // The Device above only creates the file and its kv table and is gone again. The row is then
    // added through SQLite directly, since it need not be one the store itself would write.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(store.c_str(), &db), SQLITE_OK);
    std::string insert = std::string("INSERT INTO kv VALUES ('PlayerData', ") + c.row + ");";
    ASSERT_EQ(sqlite3_exec(db, insert.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    // hex() shows the bytes of a value whatever its type: the number 4242 reads as the text
    // "4242", 34323432. Comparing hex also carries the blob past its zero byte, where a C string
    // would end. "(missing)" tells a row that isn't there from an empty value.
    auto hexOf = [&](const char* key) {
      sqlite3_stmt* q = nullptr;
      std::string sql = std::string("SELECT hex(value) FROM kv WHERE key = '") + key + "'";
      sqlite3_prepare_v2(db, sql.c_str(), -1, &q, nullptr);
      std::string hex = sqlite3_step(q) == SQLITE_ROW
                            ? reinterpret_cast<const char*>(sqlite3_column_text(q, 0))
                            : "(missing)";
      // Finalizing frees the column text, so it was copied into `hex` first. A statement left open
      // would also keep sqlite3_close from closing the connection.
      sqlite3_finalize(q);
      return hex;
    };
    std::string original = hexOf("PlayerData");
    {
      Device d(SV_CONTENT_DIR, store);
      EXPECT_FALSE(d.save->playerDataExists());
      EXPECT_EQ(d.app->log().Count("it is kept under \"PlayerData.damaged.1\"", LogLevel::Error), 1);
    }
    // `original` was read before the Device started, so this compares the backup with the bytes as
    // they were planted.
    EXPECT_EQ(hexOf("PlayerData.damaged.1"), original);
    EXPECT_EQ(hexOf("PlayerData"), "(missing)");
    sqlite3_close(db);
  }
}

TEST(SaveManager, DamagedPhotoMapsKeepTheTextAsideAndShowNoUnreadablePhoto) {
  Texture red = Solid(2, 2, {255, 0, 0, 255});
  std::string good = Base64Encode(red.EncodeToPNG());
  // Correct base64 of bytes that are no PNG, so this case gets through the decoding and fails only
  // at the picture.
  const std::string notPng = Base64Encode(std::vector<uint8_t>{'G', 'I', 'F', '8', '9', 'a'});
  struct Case {
    const char* name;
    std::string text;
    bool keepsGood;  // whether the readable entry survives
  } cases[] = {
      {"not json", "{{{", false},
      {"not an object", "[\"Ash Monk\"]", false},
      {"entry not an object", R"({"Ash Monk": "abc"})", false},
      {"photoString not text", R"({"Ash Monk": {"photoString": 12}})", false},
      {"bad base64",
       R"({"Grey Nurse": {"photoString": ")" + good + R"("}, "Ash Monk": {"photoString": "@@@"}})", true},
      {"not a png",
       R"({"Grey Nurse": {"photoString": ")" + good + R"("}, "Ash Monk": {"photoString": ")" + notPng +
           "\"}}",
       true},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    Device d;
    d.app->store().SetString("GhostSaves", c.text);
    d.save->LoadGhosts();
    std::shared_ptr<Texture> photo;
    EXPECT_FALSE(d.save->TryGetGhostPhoto("Ash Monk", photo));
    // One bad entry costs only itself: Grey Nurse's photo stays usable while Ash Monk's is
    // dropped.
    EXPECT_EQ(d.save->TryGetGhostPhoto("Grey Nurse", photo), c.keepsGood);
    // The whole text is kept aside, even when some of its entries could still be read.
    EXPECT_EQ(d.app->store().GetString("GhostSaves.damaged.1"), c.text);
    EXPECT_EQ(d.app->log().Count("\"GhostSaves\" cannot be read", LogLevel::Error), 1);
    // Starting again finds nothing new to complain about.
    Device again;
    // Hands the map as the first start left it to a second start; "{}" stands in if no map is
    // stored any more. No complaint there means the damaged entries did not stay in the store.
    again.app->store().SetString("GhostSaves", d.app->store().GetString("GhostSaves", "{}"));
    again.save->LoadGhosts();
    EXPECT_EQ(again.app->log().Count("cannot be read"), 0);
  }
}

// Writes a small set of ghost kinds into its own content folder, so the expected difficulties
// don't change with the kinds the game ships. Easy has two kinds that count, E1 and E2, and two
// that don't, the tutorial's and the unused one; each higher difficulty has one.
class UnlockTest : public ::testing::Test {
 protected:
  UnlockTest() {
    // Every profile that Kind writes refers to this evidence by its path.
    content.Write("Evidences/Sign.asset.json",
                  R"({"type": "Evidence", "fields": {"_evidenceType": "Sign"}})");
    Kind("E1", "Easy", "");
    Kind("E2", "Easy", "");
    Kind("N1", "Normal", "");
    Kind("H1", "Hard", "");
    Kind("P1", "Professional", "");
    Kind("Tut", "Easy", R"(, "isTutorial": true)");
    Kind("Off", "Easy", R"(, "useGhost": false)");
  }
  // `extra` is raw JSON spliced in after the last field, so it is either empty or starts with a
  // comma.
  void Kind(const std::string& name, const std::string& difficulty, const std::string& extra) {
    content.Write(
        "GhostProfiles/" + name + ".asset.json",
        R"({"type": "GhostProfile", "fields": {"name": ")" + name + R"(", "difficulty": ")" + difficulty +
            R"(", "huntChance": [1], "fearMultipliyer": [1], "evidences": [{"evidence": "Evidences/Sign", "chance": 50}])" +
            extra + "}}");
  }
  test::TempContent content;
};

TEST_F(UnlockTest, TheLowestDifficultyWithAnUnphotographedPlayableKindIsUnlocked) {
  // A difficulty is done when all its counting kinds have a photo, and the first one not done is
  // the answer. With E1, N1 and H1 photographed it is still Easy, because E2 lacks one. With
  // everything photographed it stays at Professional, the highest.
  struct Case {
    std::vector<std::string> photographed;
    Difficulty want;
  } cases[] = {
      {{}, Difficulty::Easy},
      {{"E1"}, Difficulty::Easy},
      {{"E1", "E2"}, Difficulty::Normal},
      {{"E1", "Tut", "Off", "N1", "H1"}, Difficulty::Easy},  // the tutorial and unused kinds never count
      {{"E1", "E2", "N1"}, Difficulty::Hard},
      {{"N1", "H1", "P1"}, Difficulty::Easy},
      {{"E1", "E2", "N1", "H1"}, Difficulty::Professional},
      {{"E1", "E2", "N1", "H1", "P1"}, Difficulty::Professional},
  };
  Texture pic = Solid(1, 1, {1, 2, 3, 255});
  for (auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.photographed));
    // Each case gets a new Device, so photos from the case before don't count.
    Device d(content.dir());
    for (auto& name : c.photographed) d.save->SetGhostPhoto(name, &pic);
    EXPECT_EQ(d.save->GetUnlockedDifficulty(), c.want);
  }
  // A kind with only the null photo is not photographed.
  Device d(content.dir());
  d.save->SetGhostPhoto("E1", &pic);
  // Were the null photo counted, Easy would be done and the answer would be Normal.
  d.save->SetGhostPhoto("E2", nullptr);
  EXPECT_EQ(d.save->GetUnlockedDifficulty(), Difficulty::Easy);
}

TEST(SkinDataBase, EveryDatabaseListsTheSameSkinsInNameOrder) {
  Device a, b;
  // Two databases share one app and the third has another, which separates sharing the same
  // templates from merely listing the same names.
  SkinDataBase one(*a.app), two(*a.app), other(*b.app);
  EXPECT_TRUE(one.GetSkins().empty());
  one.LoadSkins();
  two.LoadSkins();
  other.LoadSkins();
  ASSERT_GE(one.GetSkins().size(), 4u);
  std::vector<std::string> voices;
  for (size_t i = 0; i < one.GetSkins().size(); ++i) {
    // Within one app the lists hold the very same templates, so pointers are compared; across apps
    // only the names can match.
    EXPECT_EQ(one.GetSkins()[i], two.GetSkins()[i]);
    EXPECT_EQ(one.GetSkins()[i]->name(), other.GetSkins()[i]->name());
    if (i > 0) {
      // Strictly less, so the list is sorted and no name appears twice.
      EXPECT_LT(one.GetSkins()[i - 1]->name(), one.GetSkins()[i]->name());
    }
    // A skin's ID is its position in the list. The player record stores that number and members
    // publish it, so a different order on another device would show the wrong skin.
    EXPECT_EQ(one.GetSkinIDBySkin(one.GetSkinByID(static_cast<int>(i)).get()), static_cast<int>(i));
    // Every skin builds, with its head set and a voice that has phrase clips.
    GameObject* o = a.app->Instantiate(*one.GetSkins()[i]);
    ASSERT_NE(o, nullptr) << one.GetSkins()[i]->name();
    auto* data = o->GetComponent<SkinData>();
    ASSERT_NE(data, nullptr) << one.GetSkins()[i]->name();
    EXPECT_NE(&data->head(), &o->transform());
    EXPECT_NE(o->transform().Find("RightHand"), nullptr);
    // The skin's sex is also the name of its phrase folder: "Female" looks for
    // PhrasesSound/Female/GiveMeASign.wav.
    EXPECT_TRUE(a.app->resources().Exists("PhrasesSound/" + data->sex() + "/GiveMeASign", ".wav"))
        << data->sex();
    voices.push_back(data->sex());
  }
  // std::unique drops only neighbouring equals, so the voices are sorted first; what remains is
  // the number of different ones, at least two.
  std::sort(voices.begin(), voices.end());
  EXPECT_GE(std::unique(voices.begin(), voices.end()) - voices.begin(), 2);

  // A template that loads but is no skin, so the lookup fails because it isn't listed and not
  // because it is null.
  auto notASkin = a.app->resources().Load<Template>("Prefabs/AudioManager");
  ASSERT_TRUE(notASkin);
  EXPECT_EQ(one.GetSkinIDBySkin(notASkin.get()), -1);
  EXPECT_EQ(one.GetSkinIDBySkin(nullptr), -1);
  // The last valid ID is one less than the size, so the size itself is the first one out of range.
  EXPECT_EQ(one.GetSkinByID(static_cast<int>(one.GetSkins().size())), nullptr);
  EXPECT_EQ(one.GetSkinByID(-1), nullptr);
  // One error for each of the two failed lookups by skin; the IDs out of range add none of this
  // kind.
  EXPECT_EQ(a.app->log().Count("is not in the skin list", LogLevel::Error), 2);
}

// A disk of its own, small enough to fill: a tmpfs mounted for the test. Mounting needs the rights to;
// without them the test that needs it is skipped and says why.
struct SmallDisk {
  sv::test::TempContent dir;
  bool mounted = false;
  SmallDisk() { mounted = ::mount("tmpfs", dir.dir().c_str(), "tmpfs", 0, "size=512k") == 0; }
  ~SmallDisk() {
    if (mounted) ::umount2(dir.dir().c_str(), MNT_DETACH);
  }
  // Fills what is left of it.
  void Fill() const {
    std::ofstream out(dir.dir() / "filler", std::ios::binary);
    std::string block(4096, 'x');
    while (out.write(block.data(), static_cast<std::streamsize>(block.size())) && out.flush()) {
    }
  }
};

// A write to the profile that fails during play keeps the game going, with the value in memory, and tells
// the player on the screen that is up; a full disk is named.
TEST(SaveWarning, AWriteThatFailsDuringPlayIsShownToThePlayerAndAFullDiskIsNamed) {
  SmallDisk disk;
  if (!disk.mounted) GTEST_SKIP() << "cannot mount a small tmpfs here (needs the rights to)";
  Device d(SV_CONTENT_DIR, disk.dir.dir() / "profile.db");
  ASSERT_EQ(d.app->store().file(), disk.dir.dir() / "profile.db");
  d.app->CreateObject("Screen").AddComponent<Canvas>();
  d.save->SetPlayerData(Anna(), true);
  d.app->Step();
  EXPECT_EQ(d.app->Service<SaveWarning>().line(), "");
  EXPECT_EQ(d.app->FindObject("SaveWarning", true), nullptr) << "nothing is said while writes land";
  disk.Fill();
  std::string big(128 * 1024, 'p');
  d.app->store().SetString("Big", big);
  EXPECT_TRUE(d.app->store().writeFailed());
  EXPECT_EQ(d.app->store().GetString("Big"), big) << "the value stays for this session";
  d.app->Step();
  EXPECT_EQ(d.app->Service<SaveWarning>().line(), SaveWarning::kDiskFull);
  GameObject* shown = d.app->FindObject("SaveWarning");
  ASSERT_NE(shown, nullptr);
  ASSERT_NE(shown->GetComponent<Text>(), nullptr);
  EXPECT_EQ(shown->GetComponent<Text>()->text, "Progress is not being saved: disk full");
}

// A profile file the game can only read is refused at start-up, like one that cannot be opened: the store
// lives in memory and the game's modes stop rather than play unsaved. (The file is made immutable, which
// holds even for root; that needs the rights to.)
TEST(SaveWarning, AProfileThatCanOnlyBeReadIsRefusedAtStartUp) {
  sv::test::TempContent dir;
  auto profile = dir.dir() / "profile.db";
  {
    Device d(SV_CONTENT_DIR, profile);
    d.save->SetPlayerData(Anna(), true);
  }
  std::filesystem::permissions(profile, std::filesystem::perms::owner_read);
  bool immutable = std::system(("chattr +i '" + profile.string() + "' 2>/dev/null").c_str()) == 0;
  if (::geteuid() == 0 && !immutable) GTEST_SKIP() << "root writes any file that is not immutable";
  Device d(SV_CONTENT_DIR, profile);
  EXPECT_TRUE(d.app->store().file().empty()) << "a read-only profile is not used";
  if (immutable) std::system(("chattr -i '" + profile.string() + "'").c_str());
  std::filesystem::permissions(profile, std::filesystem::perms::owner_all);
}

}  // namespace
}  // namespace sv::game
