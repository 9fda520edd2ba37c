/*
 * Checks how a list of open databases refuses duplicates, keeps its current index and finds
 * entries by name. Each test works on small data files in its own temporary folder and opens them
 * through one list, so positions in the list follow the order of the opens. Several expectations
 * depend on the steps before them: an index such as 1 holds only because of earlier opens and
 * closes in the same test.
 */
#include "dbengine/database_list.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "engine_test_support.h"

namespace tvdb {
namespace {

using namespace fixture;

class DatabaseListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(dir.File("one"));
    std::filesystem::create_directories(dir.File("two"));
    // The two plan.edb files give the same default alias from different folders, and plan.EDB is
    // what the bare name "plan" resolves to.
    for (const char* name : {"a.edb", "b.edb", "one/plan.edb", "two/plan.edb", "plan.EDB"})
      WriteDataFile(dir.File(name), SmallLayout());
  }
  DbErrorCode Open(const std::string& name, const std::string* alias = nullptr) {
    return list.OpenAndRegister(name, nullptr, false, 0, alias, nullptr);
  }
  std::string NameAt(int i) { return list.databases[i]->fullPath; }
  TempDir dir;
  DatabaseList list;
};

TEST_F(DatabaseListTest, SamePlanTwiceIsRefused) {
  const std::string cwd = std::filesystem::current_path().string();
  // The working directory belongs to the whole process, so the last line restores it. The checks
  // between are EXPECTs, which carry on after a failure and still reach that line.
  ASSERT_EQ(chdir(dir.path.c_str()), 0);
  EXPECT_EQ(Open("a.edb"), DbOk);
  EXPECT_EQ(NameAt(0), dir.File("a.edb"));
  EXPECT_EQ(Open(dir.File("a.edb")), DbErrAlreadyOpen);
  // The file on disk is spelt a.edb, so this answer means that paths are compared without regard
  // to case.
  EXPECT_EQ(Open(dir.File("A.EDB")), DbErrAlreadyOpen);
  EXPECT_EQ(Open("./one/../a.edb"), DbErrAlreadyOpen);
  // Without an extension the default one is added, in the current folder.
  EXPECT_EQ(Open("plan"), DbOk);
  EXPECT_EQ(NameAt(1), dir.File("plan.EDB"));
  EXPECT_EQ(list.databases.size(), 2u);
  EXPECT_EQ(Open(""), DbErrFileNotFound);
  EXPECT_EQ(Open(std::string(300, 'x')), DbErrBadPath);
  EXPECT_EQ(list.currentDatabaseIndex, 1);
  ASSERT_EQ(chdir(cwd.c_str()), 0);
}

TEST_F(DatabaseListTest, CurrentDatabaseFollowsOpensAndCloses) {
  ASSERT_EQ(Open(dir.File("a.edb")), DbOk);
  ASSERT_EQ(Open(dir.File("b.edb")), DbOk);
  EXPECT_EQ(list.currentDatabaseIndex, 1);
  // A failed open changes nothing.
  EXPECT_EQ(Open(dir.File("missing.edb")), DbErrFileNotFound);
  EXPECT_EQ(list.currentDatabaseIndex, 1);
  EXPECT_EQ(list.databases.size(), 2u);

  list.CloseByName("A");  // default aliases ignore case
  ASSERT_EQ(list.databases.size(), 1u);
  EXPECT_EQ(list.currentDatabaseIndex, 0);
  EXPECT_EQ(list.Current()->defaultAlias, "b");
  list.CloseByName("nothing");
  list.CloseAt(5);
  EXPECT_EQ(list.databases.size(), 1u);
  // An empty name means the current database here, while IndexOfName answers -1 for it.
  list.CloseByName("");
  EXPECT_TRUE(list.databases.empty());
  EXPECT_EQ(list.currentDatabaseIndex, -1);
  EXPECT_EQ(list.Current(), nullptr);
  list.CloseByName("");  // no current database: nothing happens
  list.CloseAt(-1);

  // Closing after the current one leaves it; closing the current one leaves none.
  ASSERT_EQ(Open(dir.File("a.edb")), DbOk);
  ASSERT_EQ(Open(dir.File("b.edb")), DbOk);
  ASSERT_EQ(Open(dir.File("plan.EDB")), DbOk);
  list.currentDatabaseIndex = 1;
  list.CloseAt(2);
  EXPECT_EQ(list.currentDatabaseIndex, 1);
  // Index -1 stands for the current database, here b at 1; a stays in the list but does not become
  // current.
  list.CloseAt(-1);
  EXPECT_EQ(list.currentDatabaseIndex, -1);
  EXPECT_EQ(list.databases.size(), 1u);
  list.CloseAllDatabases();
  EXPECT_TRUE(list.databases.empty());
  // The closed files are given back: they open again.
  EXPECT_EQ(Open(dir.File("b.edb")), DbOk);
}

TEST_F(DatabaseListTest, NamesFindAliasThenDefaultAliasThenFullPath) {
  const std::string alias = "plan";
  ASSERT_EQ(Open(dir.File("one/plan.edb")), DbOk);
  ASSERT_EQ(Open(dir.File("two/plan.edb")), DbOk);
  EXPECT_EQ(list.IndexOfName("plan"), 1);  // the newer of two default aliases
  EXPECT_EQ(list.IndexOfName(dir.File("one/plan.edb")), 0);
  EXPECT_EQ(list.IndexOfName(dir.File("ONE/PLAN.EDB")), 0);
  EXPECT_EQ(list.IndexOfName("one/plan.edb"), -1);  // spelt as the list holds it only
  EXPECT_EQ(list.IndexOfName(""), -1);
  list.CloseAllDatabases();

  ASSERT_EQ(Open(dir.File("one/plan.edb"), &alias), DbOk);
  ASSERT_EQ(Open(dir.File("two/plan.edb")), DbOk);
  EXPECT_EQ(list.IndexOfName("PLAN"), 0);  // an alias is looked for first
  const std::string other = "zz";
  ASSERT_EQ(Open(dir.File("a.edb"), &other), DbOk);
  // A given alias does not replace the default one: both a and zz lead to index 2.
  EXPECT_EQ(list.IndexOfName("a"), 2);
  EXPECT_EQ(list.IndexOfName("zz"), 2);
}

}  // namespace
}  // namespace tvdb
