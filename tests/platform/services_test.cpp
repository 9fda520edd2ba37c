// The file-only services on real temporary files: the value store, the copy lock, the
// autostart entry, the exclusive whole-file write against an open plan, setting a file aside,
// the power-off request and the detached run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "dbengine/commands.h"
#include "platform/autostart.h"
#include "platform/copy_lock.h"
#include "platform/file_aside.h"
#include "platform/files.h"
#include "platform/ini_file.h"
#include "platform/native_path.h"
#include "platform/power.h"
#include "platform/run_program.h"
#include "platform/value_store.h"
#include "resources/default_plan.h"
#include "tests/dbengine/fork_child.h"
#include "tests/platform/test_roots.h"

namespace tvplat {
namespace {

// Runs the platform services on real files in temporary folders and reads those files back
// directly, so a service is not judged by its own answer alone. Paths for the services are in
// system text while the standard library gets native ones, hence the conversions on the way. Where
// a second process matters, a forked child holds a plan open or starts a script, and its end is
// part of the test. Effects that arrive later are awaited by polling.
std::string Slurp(const std::string& native) {
  // A file that cannot be opened reads as empty, which lets the power-off test poll for a log that
  // does not exist yet.
  std::ifstream in(native, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Tries up to 200 times with 20 ms pauses, so it gives up after about 4 seconds and returns false.
bool WaitFor(const std::function<bool()>& done) {
  for (int i = 0; i < 200; ++i) {
    if (done()) return true;
    ::usleep(20000);
  }
  return false;
}

class ServicesTest : public ::testing::Test {
 protected:
  tvtest::TestRoots roots_;
};

TEST_F(ServicesTest, ValueStoreKeepsIntsAndReadsAnythingElseAsZero) {
  EXPECT_EQ(ReadRegistryInt(kRootLocalMachine, "InstallCmd"), 0);
  EXPECT_FALSE(std::filesystem::exists(ValueStorePath()));  // a read writes nothing
  ASSERT_TRUE(WriteRegistryValue(kRootLocalMachine, "InstallCmd", 1073748480));
  EXPECT_EQ(ReadRegistryInt(kRootLocalMachine, "InstallCmd"), 1073748480);
  // The name is found whatever its case.
  EXPECT_EQ(ReadRegistryInt(kRootLocalMachine, "installcmd"), 1073748480);
  EXPECT_EQ(ReadRegistryInt(1, "InstallCmd"), 0);  // another root
  ASSERT_TRUE(WriteRegistryValue(kRootLocalMachine, "InstallCmd", -5));
  EXPECT_EQ(ReadRegistryInt(kRootLocalMachine, "InstallCmd"), -5);
  // Each text breaks the stored form differently: no type word, no digits, a letter after the
  // digits, another type word. None may come back as 12.
  for (const char* other : {"12", "dword:", "dword:12x", "text:12"}) {
    ASSERT_TRUE(WriteIniText(SystemText(ValueStorePath()), "root-4", "Other", other));
    EXPECT_EQ(ReadRegistryInt(kRootLocalMachine, "Other"), 0) << other;
  }
}

// Whether a process of its own, with a descriptor of its own, would find the lock taken.
bool LockTakenForAnother() {
  const int fd = ::open(CopyLockPath().c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool taken = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);
  return taken;
}

// A copy holds the lock, whatever the environment of the one that asks, until it ends, even by
// SIGKILL; a program it started (the restart script, the power-off command) holds nothing.
TEST_F(ServicesTest, TheCopyLockBelongsToOneProcessUntilItEnds) {
  const std::string pidFile = roots_.Folder() + "/spawned";
  tvdb::fixture::ForkedChild copy([&](const tvdb::fixture::ForkedChild::Ready& ready) {
    if (!TakeCopyLock()) return ready(0);
    std::ofstream(pidFile) << SpawnDetached({"sleep", "30"});
    ready(1);
  });
  ASSERT_EQ(copy.status(), 1);
  const pid_t spawned = std::stoi(Slurp(pidFile));
  ::unsetenv("XDG_RUNTIME_DIR");  // started from cron or over ssh
  EXPECT_FALSE(TakeCopyLock());
  ::kill(copy.pid(), SIGKILL);
  copy.Release();
  EXPECT_TRUE(TakeCopyLock());
  EXPECT_TRUE(TakeCopyLock());  // held already
  EXPECT_TRUE(LockTakenForAnother());
  ::kill(spawned, SIGKILL);
}

TEST_F(ServicesTest, AutostartEntryComesAndGoes) {
  const std::string name = "Tollvane系统V8.8";
  const std::string entry =
      roots_.Folder() + "/config/autostart/" + Utf8FromSystem(name) + ".desktop";
  EXPECT_EQ(AutoRunEntryPath(name), entry);
  EXPECT_FALSE(CancelAutoRun(name));  // nothing to remove
  // A folder with a space and Chinese characters puts both the quoting and the conversion to UTF-8
  // to the test.
  const std::string program = roots_.Folder() + "/" + Utf8FromSystem("学校 铃声") + "/tollvane";
  ASSERT_TRUE(SetAutoRun(name, SystemText(program), 0));
  const std::string text = Slurp(entry);
  EXPECT_NE(text.find("[Desktop Entry]\nType=Application\n"), std::string::npos);
  // The newlines on both sides pin the match to one whole line.
  EXPECT_NE(text.find("\nName=" + Utf8FromSystem(name) + "\n"), std::string::npos);
  EXPECT_NE(text.find("\nExec=\"" + program + "\"\n"), std::string::npos);
  EXPECT_TRUE(CancelAutoRun(name));
  EXPECT_FALSE(std::filesystem::exists(entry));
  EXPECT_FALSE(CancelAutoRun(name));
  // A name with a path step would place the entry outside the autostart folder, so it is refused.
  EXPECT_FALSE(SetAutoRun("../x", SystemText(program), 0));
}

TEST_F(ServicesTest, ExecValueQuotesAsDesktopEntriesRequire) {
  // Two layers of escaping add up. In /a\b/t the quoting doubles the backslash, and the string
  // value of the entry doubles each again, which gives four. A percent sign is doubled because it
  // would otherwise begin a field code.
  const struct {
    const char* program;
    const char* exec;
  } cases[] = {
      {"/opt/bell/tollvane", R"("/opt/bell/tollvane")"},
      {"/a b/t", R"("/a b/t")"},
      {"/a\"b/t", R"("/a\\"b/t")"},
      {"/a$b`c/t", R"("/a\\$b\\`c/t")"},
      {"/a\\b/t", R"("/a\\\\b/t")"},
      {"/100%/t", R"("/100%%/t")"},
  };
  for (const auto& c : cases) EXPECT_EQ(DesktopExecValue(c.program), c.exec) << c.program;
}

// Starts each test with a valid plan on disk and keeps its bytes, so that a refused write can be
// shown to have changed nothing.
class PlanWriteTest : public ServicesTest {
 protected:
  void SetUp() override {
    const auto& image = tvapp::DefaultPlanDatabase();
    image_.assign(image.begin(), image.end());
    plan_ = SystemText(roots_.Folder()) + "/默认方案.edb";
    ASSERT_TRUE(WriteFileBytes(plan_, image_));
  }
  std::string image_;
  std::string plan_;
};

TEST_F(PlanWriteTest, FailsAndTouchesNothingWhileThisProcessHoldsThePlanOpen) {
  ASSERT_TRUE(tvdb::OpenDatabase(plan_));
  EXPECT_FALSE(WriteFileBytes(plan_, "cut"));
  EXPECT_EQ(ReadFileBytes(plan_), image_);
  // The open database still counts its records after the refused write.
  EXPECT_EQ(tvdb::GetRecordCount(), 360);
  tvdb::CloseDatabase(tvdb::TypedValue::Text(plan_));
  // The same write succeeds after the close, so it was the open plan that held it off.
  EXPECT_TRUE(WriteFileBytes(plan_, "cut"));
  EXPECT_EQ(ReadFileBytes(plan_), "cut");
}

TEST_F(PlanWriteTest, FailsAndTouchesNothingWhileAnotherProcessHoldsThePlanOpen) {
  {
    tvdb::fixture::ForkedChild child([&](const tvdb::fixture::ForkedChild::Ready& ready) {
      ready(tvdb::OpenDatabase(plan_) ? 1 : 0);
    });
    // The child passes 1 only if its open succeeded; otherwise the write below would meet a plan
    // nobody holds.
    ASSERT_EQ(child.status(), 1);
    EXPECT_FALSE(WriteFileBytes(plan_, "cut"));
    EXPECT_EQ(ReadFileBytes(plan_), image_);
  }
  EXPECT_TRUE(WriteFileBytes(plan_, "cut"));  // the child has ended
}

TEST_F(ServicesTest, WriteFileBytesCreatesTruncatesAndMakesTheDriveRoot) {
  // None of these folders exists, so the first write has to create the whole chain.
  const std::string root = roots_.Folder() + "/no/such/root";
  ::setenv("TOLLVANE_DRIVE_C", root.c_str(), 1);
  ASSERT_TRUE(WriteFileBytes("C:\\daling.ini", "[是否出错]\r\nA=0"));
  EXPECT_EQ(Slurp(root + "/daling.ini"), "[是否出错]\r\nA=0");
  // Shorter than the first content, so any leftover bytes would show.
  ASSERT_TRUE(WriteFileBytes("C:\\daling.ini", "x"));
  EXPECT_EQ(Slurp(root + "/daling.ini"), "x");
  // Only the drive root is created on demand; a missing folder elsewhere makes the write fail.
  EXPECT_FALSE(WriteFileBytes(SystemText(roots_.Folder() + "/missing/f"), "x"));
}

// The old file goes to the new name whole, and an earlier copy under that name stays.
TEST_F(ServicesTest, SetFileAsideNeverReplacesAnEarlierCopy) {
  const std::string plan = SystemText(roots_.Folder()) + "/方案.edb";
  const std::string kept = plan + ".damaged-20240904-080005";
  ASSERT_TRUE(WriteFileBytes(plan, "first"));
  EXPECT_EQ(SetFileAside(plan, ".damaged-20240904-080005"), kept);
  EXPECT_FALSE(FileExists(plan));
  ASSERT_TRUE(WriteFileBytes(plan, "second"));
  EXPECT_EQ(SetFileAside(plan, ".damaged-20240904-080005"), kept + "-2");
  ASSERT_TRUE(WriteFileBytes(plan, "third"));
  EXPECT_EQ(SetFileAside(plan, ".damaged-20240904-080005"), kept + "-3");
  EXPECT_EQ(ReadFileBytes(kept), "first");
  EXPECT_EQ(ReadFileBytes(kept + "-2"), "second");
  EXPECT_EQ(ReadFileBytes(kept + "-3"), "third");
  EXPECT_EQ(SetFileAside(plan, ".damaged-x"), "");  // nothing there to keep
  EXPECT_FALSE(FileExists(plan + ".damaged-x"));
}

TEST_F(ServicesTest, PowerOffRunsTheCommandOnceASecondWithArguments) {
  const std::string log = roots_.Folder() + "/requests";
  const std::string recorder = roots_.Folder() + "/recorder";
  // Appends one line per run, so the number of lines in the log is the number of requests made.
  std::ofstream(recorder) << "#!/bin/sh\necho \"$@\" >>'" << log << "'\n";
  ::chmod(recorder.c_str(), 0700);
  ::setenv("TOLLVANE_POWEROFF_COMMAND", recorder.c_str(), 1);
  // Calls within one second make one request; wait for a fresh second so all fall into it.
  timespec now;
  ::clock_gettime(CLOCK_REALTIME, &now);
  ::usleep(static_cast<useconds_t>(1000000 - now.tv_nsec / 1000 + 20000));
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(ShutdownSystem(1, true));
  EXPECT_TRUE(WaitFor([&] { return !Slurp(log).empty(); }));
  ::usleep(200000);
  // The extra wait before this gives a second request time to show up; five calls must leave one
  // line.
  EXPECT_EQ(Slurp(log), "poweroff --ignore-inhibitors\n");

  ::setenv("TOLLVANE_POWEROFF_COMMAND", (roots_.Folder() + "/none").c_str(), 1);
  ::usleep(1100000);
  testing::internal::CaptureStderr();
  // More than a second has passed, so this call is not folded into the earlier request and really
  // tries the missing command.
  EXPECT_FALSE(ShutdownSystem(1, true));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("power-off request failed"),
            std::string::npos);
  ::unsetenv("TOLLVANE_POWEROFF_COMMAND");
}

TEST_F(ServicesTest, DetachedScriptCanWaitForTheEndOfItsStarter) {
  const std::string folder = roots_.Folder();
  const std::string script = folder + "/wait.sh";
  // The read blocks until descriptor 3 reaches its end, which comes when the starter ends, and
  // only then is the done file written.
  std::ofstream(script) << "read -r _ <&3\necho ended >'" << folder << "/done'\n";
  {
    tvdb::fixture::ForkedChild starter([&](const tvdb::fixture::ForkedChild::Ready& ready) {
      ready(RunProgram(SystemText(script), false, 1) ? 1 : 0);
    });
    ASSERT_EQ(starter.status(), 1);
    ::usleep(300000);
    EXPECT_FALSE(std::filesystem::exists(folder + "/done"));  // the starter still runs
  }
  // Leaving the block above ended the starter; the script has to survive that and finish.
  EXPECT_TRUE(WaitFor([&] { return std::filesystem::exists(folder + "/done"); }));
}

}  // namespace
}  // namespace tvplat
