#include "engine/KeyValueStore.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <fstream>
#include <iterator>
#include <set>
#include <thread>

#include "engine/App.h"
#include "engine/Log.h"
#include "support/TempContent.h"

namespace sv {
namespace {

TEST(KeyValueStore, TypedValuesHasDeleteAndDurableAcrossReopen) {
  test::TempContent dir;
  auto path = dir.dir() / "profile.db";
  Log log;
  {
    auto s = OpenKeyValueStore(path, log);
    s->SetInt("Sensitivity", 7);
    s->SetFloat("Volume", 0.25);
    s->SetString("PlayerData", "{\"nickName\":\"Ann\"}");
    s->SetString("Gone", "x");
    s->DeleteKey("Gone");
    EXPECT_EQ(s->GetFloat("Sensitivity", -1), -1);  // an integer is not read as a float
    EXPECT_EQ(s->GetString("Volume", "none"), "none");
  }
  auto s = OpenKeyValueStore(path, log);
  EXPECT_EQ(s->GetInt("Sensitivity"), 7);
  EXPECT_DOUBLE_EQ(s->GetFloat("Volume"), 0.25);
  EXPECT_EQ(s->GetString("PlayerData"), "{\"nickName\":\"Ann\"}");
  EXPECT_FALSE(s->HasKey("Gone"));
  EXPECT_EQ(s->GetInt("Missing", 5), 5);
  EXPECT_TRUE(log.Entries().empty());
}

// A process killed during a write must leave the old or the new value, never a torn or missing one.
TEST(KeyValueStore, KilledWriterLeavesOldOrNewValue) {
  test::TempContent dir;
  auto path = dir.dir() / "kill.db";
  const std::string a(3000, 'a'), b(3000, 'b');
  {
    Log log;
    OpenKeyValueStore(path, log)->SetString("record", a);
  }
  for (int round = 0; round < 12; ++round) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      Log log;
      auto s = OpenKeyValueStore(path, log);
      for (int i = 0;; ++i) {
        s->SetString("record", (i % 2) ? a : b);
        s->SetInt("counter", i);
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5 + round * 3));
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    Log log;
    auto s = OpenKeyValueStore(path, log);
    std::string v = s->GetString("record");
    EXPECT_TRUE(v == a || v == b) << "round " << round << ": torn value of " << v.size() << " bytes";
    EXPECT_EQ(log.Count("moved it to"), 0) << "round " << round << ": the store was damaged";
  }
}

TEST(KeyValueStore, DamagedFileIsMovedAsideAndAFreshStoreUsed) {
  test::TempContent dir;
  std::string junk(8192, '\x5a');
  auto path = dir.Write("damaged.db", "not a database at all " + junk);
  Log log;
  auto s = OpenKeyValueStore(path, log);
  s->SetInt("fresh", 1);
  EXPECT_EQ(s->GetInt("fresh"), 1);
  int aside = 0;
  std::filesystem::path asidePath;
  for (auto& e : std::filesystem::directory_iterator(dir.dir()))
    if (e.path().filename().string().rfind("damaged.db.damaged-", 0) == 0) {
      ++aside;
      asidePath = e.path();
    }
  ASSERT_EQ(aside, 1);
  EXPECT_GT(std::filesystem::file_size(asidePath), 8000u);  // nothing of the player's file was lost
  ASSERT_EQ(log.Count("moved it to", LogLevel::Error), 1);
  EXPECT_TRUE(log.Contains(path.string()));
  EXPECT_TRUE(log.Contains(asidePath.string()));
}

std::string ReadAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Rows as another program (or damage) may leave them: the value's SQL type disagrees with its kind.
TEST(KeyValueStore, ValuesKeepWhatSQLiteStoredWhateverTheirKindSays) {
  test::TempContent dir;
  auto path = dir.dir() / "typed.db";
  {
    Log log;
    OpenKeyValueStore(path, log)->SetInt("made", 1);  // the table, as the game makes it
  }
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  const char* rows =
      "INSERT INTO kv VALUES ('intKindText', 0, 'not a number');"
      "INSERT INTO kv VALUES ('textKindBlob', 2, X'00FF10');"
      "INSERT INTO kv VALUES ('textKindInt', 2, 42);"
      "INSERT INTO kv VALUES ('floatKindText', 1, 'half');";
  ASSERT_EQ(sqlite3_exec(db, rows, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_close(db);

  Log log;
  auto s = OpenKeyValueStore(path, log);
  using T = KeyValueStore::Type;
  EXPECT_EQ(s->TypeOf("intKindText"), T::Text);
  EXPECT_EQ(s->GetString("intKindText"), "not a number");
  EXPECT_EQ(s->GetInt("intKindText", -1), -1) << "not read as a converted 0";
  EXPECT_EQ(s->GetString("textKindBlob"), std::string("\0\xFF\x10", 3));
  EXPECT_EQ(s->TypeOf("textKindInt"), T::Int);
  EXPECT_EQ(s->GetInt("textKindInt"), 42);
  EXPECT_EQ(s->GetString("floatKindText"), "half");
  EXPECT_EQ(s->TypeOf("missing"), T::None);

  // A copy keeps the type and never overwrites.
  EXPECT_TRUE(s->CopyKey("textKindInt", "copy"));
  EXPECT_EQ(s->TypeOf("copy"), T::Int);
  EXPECT_FALSE(s->CopyKey("textKindBlob", "copy"));
  EXPECT_EQ(s->GetInt("copy"), 42);
  EXPECT_FALSE(s->CopyKey("missing", "other"));
  EXPECT_FALSE(s->HasKey("other"));
}

std::string Stamp(std::time_t t) {
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%dT%H%M%SZ", &tm);
  return buf;
}

// Files already at the names a move would pick (an earlier damaged store, moved aside in the same
// second) stay as they are; each damaged file gets a name of its own.
TEST(KeyValueStore, MovedAsideNamesNeverCollideAndAMoveNeverReplacesAFile) {
  test::TempContent dir;
  auto path = dir.dir() / "profile.db";
  std::time_t now = std::time(nullptr);
  std::vector<std::filesystem::path> earlier;
  for (std::time_t t = now; t < now + 5; ++t) {
    auto p = std::filesystem::path(path.string() + ".damaged-" + Stamp(t));
    std::ofstream(p) << "an earlier damaged store " << t;
    earlier.push_back(p);
  }
  std::set<std::string> asides;
  for (int round = 0; round < 2; ++round) {
    std::string damaged = "round " + std::to_string(round) + " " + std::string(4096, '\x5a');
    std::ofstream(path, std::ios::binary | std::ios::trunc) << damaged;
    Log log;
    auto s = OpenKeyValueStore(path, log);
    EXPECT_EQ(s->file(), path) << "a fresh store in the file's place";
    ASSERT_EQ(log.Count("moved it to", LogLevel::Error), 1);
    std::string text = log.Entries().front().text;
    std::string aside = text.substr(text.find("moved it to ") + 12);
    aside = aside.substr(0, aside.find(' '));
    EXPECT_TRUE(asides.insert(aside).second) << aside << " was used twice";
    EXPECT_EQ(ReadAll(aside), damaged);
  }
  for (std::time_t t = now; t < now + 5; ++t)
    EXPECT_EQ(ReadAll(earlier[static_cast<size_t>(t - now)]),
              "an earlier damaged store " + std::to_string(t));
}

// A folder or a file in a folder that cannot be written is not a damaged store: nothing is moved, and
// the store says it lives in memory.
TEST(KeyValueStore, APathThatCannotBeOpenedIsLeftAloneAndTheStoreLivesInMemory) {
  test::TempContent dir;
  auto folder = dir.dir() / "a-folder";
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "keep.txt") << "mine";
  Log log;
  auto s = OpenKeyValueStore(folder, log);
  EXPECT_TRUE(s->file().empty());
  s->SetInt("still", 1);
  EXPECT_EQ(s->GetInt("still"), 1);
  EXPECT_EQ(ReadAll(folder / "keep.txt"), "mine") << "the folder was not moved";
  EXPECT_EQ(log.Count("moved it to"), 0);
  EXPECT_EQ(log.Count("cannot be opened", LogLevel::Error), 1);
  EXPECT_TRUE(log.Contains(folder.string()));
}

// What the store says while the device starts reaches a log file from its first line, and an output
// added once the device exists.
TEST(KeyValueStore, ADamagedStoreAtStartUpReachesTheLogFileAndLaterOutputs) {
  test::TempContent dir;
  auto store = dir.Write("profile.db", "not a database " + std::string(4096, '\x5a'));
  AppConfig cfg;
  cfg.storePath = store;
  cfg.logFile = dir.dir() / "logs" / "game.log";
  std::filesystem::create_directories(cfg.logFile.parent_path());
  App app(cfg);
  std::vector<std::string> seen;
  app.log().AddSink([&](const LogEntry& e) { seen.push_back(e.text); });
  app.log().Info("after start-up");
  ASSERT_EQ(seen.size(), app.log().Entries().size());
  EXPECT_NE(seen.front().find("moved it to"), std::string::npos);
  EXPECT_EQ(seen.back(), "after start-up");
  std::string file = ReadAll(cfg.logFile);
  EXPECT_EQ(file.rfind("error: Key-value store " + store.string() + " could not be opened", 0), 0u) << file;
  EXPECT_NE(file.find("\nafter start-up\n"), std::string::npos) << file;
}

}  // namespace
}  // namespace sv
