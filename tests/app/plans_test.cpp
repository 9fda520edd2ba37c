// Plans on the simulated backend: the plan list, new plans, and the change of plan with its
// restart.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/controls.h"
#include "platform/window.h"
#include "tests/app/startup_fixture.h"

namespace tvapp::testing {
namespace {

using PlansTest = StartupFixture;
using PlansDeathTest = StartupFixture;

// Reads the plan box from index 0 upwards, so that a test can compare the whole list, its order
// and its empty entries at once. An empty box gives an empty vector.
std::vector<std::string> Items() {
  std::vector<std::string> items;
  for (int i = 0; i < tvplat::ComboItemCount(组合框1); ++i)
    items.push_back(tvplat::ComboGetItemText(组合框1, i));
  return items;
}

TEST_F(PlansTest, PlanListLineRules) {
  Start();
  // LF ends a line and takes one CR before it along, so "A\r\r\nB" leaves "A\r". A NUL or a 0x1A
  // ends the reading, and what follows is not listed. The text with the NUL is given its length,
  // as it would otherwise be cut there before it reached the file.
  const struct {
    std::string file;
    std::vector<std::string> items;
  } cases[] = {
      {"A\r\nB", {"A", "B"}},
      {"A\r\nB\r\n", {"A", "B"}},  // no item after a last line end
      {"A\r\n\r\nB", {"A", "", "B"}},
      {"A\nB\n", {"A", "B"}},
      {"A\r\r\nB", {"A\r", "B"}},  // one CR before the LF is dropped
      {std::string("A\r\nB\0C\r\nD", 10), {"A", "B"}},
      {"A\r\nB\x1A\r\nC", {"A", "B"}},
      {"\r\n", {""}},
      {"", {}},
  };
  for (const auto& c : cases) {
    PutPlanList(c.file);
    ReloadPlanList();
    EXPECT_EQ(Items(), c.items);
    // A reload selects nothing; the start-up has to choose the item itself.
    EXPECT_EQ(tvplat::ComboBoxCurrentIndex(组合框1), -1);
  }
  // A missing list file counts as an empty list, and the items of the last case are cleared.
  std::filesystem::remove(Native(PlanListPath()));
  ReloadPlanList();
  EXPECT_TRUE(Items().empty());
}

TEST_F(PlansTest, ClosingTheListWithoutAChoiceAsksForOne) {
  PutPlanList("A\r\nB");
  Start();
  // Index -1 stands for closing the list without a choice.
  sim_->ChooseComboItem(组合框1, -1);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].text, "没有选中方案，请重新选中");
  EXPECT_EQ(Boxes()[0].title, "信息：");
  // The box falls back to its first item, but nothing is stored and the program goes on.
  EXPECT_EQ(tvplat::ComboBoxCurrentIndex(组合框1), 0);
  EXPECT_EQ(Config("方案选中", "方案"), "");
  EXPECT_TRUE(sim_->WindowExists());

  PutPlanList("");  // an empty list: every close-up asks, and item 0 selects nothing
  sim_->ChooseComboItem(组合框1, 0);
  EXPECT_EQ(Boxes().size(), 2u);
  EXPECT_EQ(tvplat::ComboBoxCurrentIndex(组合框1), -1);
}

TEST_F(PlansTest, AFailedConfigurationWriteNeitherRestartsNorAsks) {
  PutPlanList("A\r\nB");
  Start();
  ConfigPath = tvplat::SystemText(roots_.Folder());  // a folder: nothing can be written there
  sim_->ChooseComboItem(组合框1, 1);
  EXPECT_TRUE(Boxes().empty());
  // The new choice stays visible even though it could not be stored.
  EXPECT_EQ(tvplat::ComboBoxCurrentIndex(组合框1), 1);
  // The configuration is written first. Had the script been made before it, the program would
  // restart on the old plan.
  EXPECT_FALSE(tvplat::FileExists(tvplat::GetRunDirectory() + "/1.bat"));
}

TEST_F(PlansTest, CreatingPlans) {
  PutPlanList("A");
  Start();
  tvplat::SetUnitCaption(编辑框3, "");
  sim_->ClickButton(按钮6);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].text, "请输入方案名称");

  tvplat::SetUnitCaption(编辑框3, "X 班");
  sim_->ClickButton(按钮6);
  EXPECT_EQ(Boxes().back().text, "方案新建成功");
  EXPECT_EQ(tvplat::ReadFileBytes(PlanFilePath("X 班")), PlanImage());
  // The line break goes before the new name, not after it, so the file has no line end at its
  // close.
  EXPECT_EQ(tvplat::ReadFileBytes(PlanListPath()), "A\r\nX 班");

  // Again over the existing plan: rebuilt from the built-in plan, listed a second time.
  ASSERT_TRUE(tvplat::WriteFileBytes(PlanFilePath("X 班"), "edited"));
  sim_->ClickButton(按钮6);
  EXPECT_EQ(tvplat::ReadFileBytes(PlanFilePath("X 班")), PlanImage());
  EXPECT_EQ(tvplat::ReadFileBytes(PlanListPath()), "A\r\nX 班\r\nX 班");
  // One box for the missing name and one for each creation: overwriting a plan brings no extra
  // question.
  EXPECT_EQ(Boxes().size(), 3u);

  std::filesystem::remove(Native(PlanListPath()));
  tvplat::SetUnitCaption(编辑框3, "Y");
  sim_->ClickButton(按钮6);
  // With no list file there is nothing to separate, so the name stands without a line break before
  // it.
  EXPECT_EQ(tvplat::ReadFileBytes(PlanListPath()), "Y");
}

TEST_F(PlansTest, CreatingThePlanInUseFailsAndLeavesItWhole) {
  Start();
  const std::string plan = PlanFilePath("默认方案");
  ASSERT_EQ(PlanPath, plan);
  tvplat::SetUnitCaption(编辑框3, "默认方案");
  sim_->ClickButton(按钮6);
  EXPECT_TRUE(Boxes().empty());
  // The open plan must keep its contents, and its database must still answer with all 360 records.
  EXPECT_EQ(tvplat::ReadFileBytes(plan), PlanImage());
  EXPECT_EQ(tvdb::GetRecordCount(), 360);
  // A failed creation does not reach the list, so the name is not entered twice.
  EXPECT_EQ(tvplat::ReadFileBytes(PlanListPath()), "默认方案");
}

TEST_F(PlansTest, NamesThatLeaveThePlanFolderAreRefused) {
  Start();
  const auto before = std::filesystem::directory_iterator(roots_.Folder());
  // A byte that only looks like the lead of a double-byte character hides no separator.
  const std::string names[] = {"../x", "..\\x", "a/b",    "/tmp/x",  "\\x",
                               ".",    "..",    "\xA1/x", "\x80\\x", "\xFF\\x"};
  for (const std::string& name : names) {
    tvplat::SetUnitCaption(编辑框3, name);
    sim_->ClickButton(按钮6);
    ASSERT_FALSE(Boxes().empty());
    EXPECT_NE(Boxes().back().text.find("方案名称不能含有"), std::string::npos) << name;
  }
  EXPECT_EQ(Boxes().size(), std::size(names));
  EXPECT_EQ(tvplat::ReadFileBytes(PlanListPath()), "默认方案");
  EXPECT_FALSE(std::filesystem::exists(roots_.ProgramFolder() + "/x.edb"));
  EXPECT_FALSE(std::filesystem::exists(Native(PlanFolder() + "/a")));
  std::vector<std::string> planFiles;
  for (const auto& e : std::filesystem::directory_iterator(Native(PlanFolder())))
    planFiles.push_back(e.path().filename());
  EXPECT_EQ(planFiles.size(), 2u);  // the list and the plan in use

  // A '\' that is the second byte of a double-byte character is no separator.
  tvplat::SetUnitCaption(编辑框3, "\x95\x5C");
  sim_->ClickButton(按钮6);
  EXPECT_EQ(Boxes().back().text, "方案新建成功");
}

TEST_F(PlansTest, WithoutThePlanFolderNothingIsCreated) {
  Start();
  // The plan in use lies in the folder that is about to be removed, so it is closed first.
  tvdb::CloseDatabase(tvdb::TypedValue::Text(PlanPath));
  std::filesystem::remove_all(Native(PlanFolder()));
  tvplat::SetUnitCaption(编辑框3, "X");
  sim_->ClickButton(按钮6);
  // Neither success nor failure is reported, and the folder is not made again.
  EXPECT_TRUE(Boxes().empty());
  EXPECT_FALSE(std::filesystem::exists(Native(PlanFolder())));
}

TEST_F(PlansTest, RestartScriptWaitsStartsAndDeletesItself) {
  // The read blocks on descriptor 3 until its other end is closed, which happens when the ending
  // copy is gone. The descriptor is then closed, so that the started program does not inherit it.
  // The script removes itself last.
  EXPECT_EQ(RestartScript("tollvane"),
            "# Restart on the chosen plan: once the ending copy is gone, start the program again.\n"
            "{ read -r _ <&3; } 2>/dev/null\n"
            "exec 3<&-\n"
            "./'tollvane' &\n"
            "rm -f 1.bat\n");
  // Inside single quotes a quote has to be written as '\'', so it's becomes 'it'\''s' and the
  // shell still sees one name.
  EXPECT_NE(RestartScript("it's").find("./'it'\\''s' &\n"), std::string::npos);
}

// Choosing the third plan stores 2 and ends this copy; the script then starts the program
// (here a stand-in that notes its start) once this copy has ended, and deletes itself.
TEST_F(PlansDeathTest, ChoosingAPlanStoresItAndRestartsTheProgram) {
  PutPlanList("A\r\nB\r\nC");
  const std::string program = roots_.ProgramFolder();
  // Appends a line for each start, so that a second start would show in the file. It must be in
  // place before the choice is made, as the script runs it from the program folder.
  std::ofstream(program + "/tollvane") << "#!/bin/sh\necho started >>'" << program << "/starts'\n";
  ::chmod((program + "/tollvane").c_str(), 0700);
  Start();
  // The choice ends the process, so it runs in a child. The exit(9) is reached only if the choice
  // returns, so status 0 shows that it did not.
  EXPECT_EXIT(
      {
        sim_->ChooseComboItem(组合框1, 2);
        std::exit(9);
      },
      ::testing::ExitedWithCode(0), "");
  // The child wrote the configuration to disk, so this process can read it. Items count from 0, so
  // the third plan is 2.
  EXPECT_EQ(Config("方案选中", "方案"), "2");
  // The script outlives the child and nothing here can wait for it, so the folder is polled, for
  // up to 200 times 20 ms, or 4 seconds.
  for (int i = 0; i < 200 && std::filesystem::exists(program + "/1.bat"); ++i) ::usleep(20000);
  EXPECT_FALSE(std::filesystem::exists(program + "/1.bat"));
  // The program is started in the background, so its note may appear only after the script is
  // gone.
  for (int i = 0; i < 200 && !std::filesystem::exists(program + "/starts"); ++i) ::usleep(20000);
  std::ifstream in(program + "/starts");
  std::string starts((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(starts, "started\n");
}

}  // namespace
}  // namespace tvapp::testing
