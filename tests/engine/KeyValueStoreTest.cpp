#include "engine/KeyValueStore.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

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

}  // namespace
}  // namespace sv
