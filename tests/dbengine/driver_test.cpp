// The command driver, and two processes sharing one plan through it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "engine_test_support.h"
#include "platform/native_path.h"

extern char** environ;

namespace tvdb {
namespace {

using namespace fixture;

// An empty string becomes "-", which keeps it visible as an argument; "A" becomes 41.
std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
  }
  return out.empty() ? "-" : out;
}

// One driver process, spoken to line by line.
class Driver {
 public:
  explicit Driver(const std::string& errPath, const char* passwords = nullptr) {
    std::vector<std::string> env;
    // A DBDRIVER_PASSWORDS inherited from the test's own environment is dropped, so a driver has
    // answers only when the test gives them.
    for (char** e = environ; *e != nullptr; ++e)
      if (std::string(*e).rfind("DBDRIVER_PASSWORDS=", 0) != 0) env.push_back(*e);
    if (passwords != nullptr) env.push_back(std::string("DBDRIVER_PASSWORDS=") + passwords);
    std::vector<char*> envp;
    // envp points into the strings of env, so env must be complete by now: growing it could move
    // them.
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    signal(SIGPIPE, SIG_IGN);  // a driver that ended must fail the test, not kill it
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return;
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      dup2(err, 2);
      // Left open in the child, in[1] would keep the child's own input from ever ending.
      for (int fd : {in[0], in[1], out[0], out[1], err}) close(fd);
      char* argv[] = {const_cast<char*>("dbdriver"), nullptr};
      execve(DBDRIVER_PATH, argv, envp.data());
      // _exit ends the child at once if execve fails, without running the test program's exit
      // handlers or flushing its copied buffers.
      _exit(127);
    }
    close(in[0]);
    // The parent's copy of the write end has to go, or fgetc would wait forever after the driver
    // has ended.
    close(out[1]);
    close(err);
    toChild_ = fdopen(in[1], "w");
    fromChild_ = fdopen(out[0], "r");
  }
  ~Driver() { Finish(); }

  std::string Run(const std::string& line) {
    fprintf(toChild_, "%s\n", line.c_str());
    // Without the flush the line could stay in the buffer while both sides wait for each other.
    fflush(toChild_);
    std::string answer;
    // The end of the stream also ends the answer, so a driver that dies without answering yields
    // an empty string.
    for (int c; (c = fgetc(fromChild_)) != EOF && c != '\n';)
      answer.push_back(static_cast<char>(c));
    return answer;
  }
  // Ends the input and answers the exit status.
  int Finish() {
    // After the first call pid_ is 0, so the destructor can call again after a test has already
    // finished the driver.
    if (pid_ <= 0) return -1;
    // The input is closed before the wait, since its end is what tells the driver to stop.
    fclose(toChild_);
    fclose(fromChild_);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = 0;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  FILE* toChild_ = nullptr;
  FILE* fromChild_ = nullptr;
};

class DriverTest : public ::testing::Test {
 protected:
  std::string Err(int n) { return dir.File("err" + std::to_string(n)); }
  // Members are initialised in this order: plan needs dir, and hexPlan needs plan.
  TempDir dir;
  std::string plan = dir.File("plan.edb");
  std::string hexPlan = Hex(plan);
};

TEST_F(DriverTest, CommandsAndTheirAnswers) {
  Driver d(Err(0));
  EXPECT_EQ(d.Run("defaultplan " + hexPlan), "0 true");
  EXPECT_EQ(d.Run("open " + Hex(dir.File("none"))), "-3 false");
  EXPECT_EQ(d.Run("open " + hexPlan), "0 true");
  EXPECT_EQ(d.Run("count"), "0 360");
  EXPECT_EQ(d.Run("goto int:151"), "0 true");
  EXPECT_EQ(d.Run("read #2"), "0 text:-");
  EXPECT_EQ(d.Run("read " + Hex("打铃事件名称")), "0 text:" + Hex("晚自修"));
  EXPECT_EQ(d.Run("write #2 text:" + Hex("07:00:00")), "0 true");
  EXPECT_EQ(d.Run("read " + Hex("时间")), "0 text:" + Hex("07:00:00"));
  // The weekday is an integer field: 2.9 is cut to 2, and a write without a value stores 0.
  EXPECT_EQ(d.Run("write #1 double:2.9"), "0 true");
  EXPECT_EQ(d.Run("read #1"), "0 int:2");
  EXPECT_EQ(d.Run("write #1"), "0 true");
  EXPECT_EQ(d.Run("read #1"), "0 int:0");
  EXPECT_EQ(d.Run("write #2 int:5"), "-72 false");
  EXPECT_EQ(d.Run("write #6 text:41"), "-61 false");
  // A skip far back succeeds and stops before the first record, where reading gives -60. One step
  // forward is then record 1.
  EXPECT_EQ(d.Run("skip int:-1000"), "0 true");
  EXPECT_EQ(d.Run("read #2"), "-60 text:-");
  EXPECT_EQ(d.Run("skip"), "0 true");
  EXPECT_EQ(d.Run("read #2"), "0 text:" + Hex("06:00:00"));
  EXPECT_EQ(d.Run("frobnicate"), "error: not understood: frobnicate");
  EXPECT_EQ(d.Run("close " + Hex("PLAN")), "0 ");
  EXPECT_EQ(d.Run("count"), "-67 0");
  EXPECT_EQ(d.Run("write #2 text:41"), "-66 false");

  // Numbers of every width, with enough digits to come back the same.
  WriteDataFile(dir.File("kinds.edb"), AllKindsLayout(1));
  EXPECT_EQ(d.Run("open " + Hex(dir.File("kinds.edb")) + " alias=text:" + Hex("k")), "0 true");
  // The read column shows conversions as well: a float 0.1 in the double field comes back as the
  // double nearest 0.1, a date of 1e9 is held at 2958465, and -1 in the byte field keeps its low
  // eight bits, 255.
  const struct {
    const char *field, *value, *read;
  } rows[] = {{"#6", "double:0.1", "double:0.10000000000000001"},
              {"#5", "float:0.1", "float:0.100000001"},
              {"#6", "float:0.1", "double:0.10000000000000001"},
              {"#8", "date:45000.25", "date:45000.25"},
              {"#8", "date:1e9", "date:2958465"},
              {"#1", "int:-1", "byte:255"},
              {"#2", "short:-7", "short:-7"},
              {"#4", "int64:-9000000000", "int64:-9000000000"},
              {"#7", "bool:1", "bool:1"},
              {"#9", "sub:12", "sub:12"},
              {"#10", "text:-", "text:-"}};
  for (const auto& r : rows) {
    EXPECT_EQ(d.Run(std::string("write ") + r.field + " " + r.value), "0 true") << r.value;
    EXPECT_EQ(d.Run(std::string("read ") + r.field), std::string("0 ") + r.read) << r.value;
  }
  EXPECT_EQ(d.Run("close"), "0 ");
  EXPECT_EQ(d.Finish(), 0);
}

TEST_F(DriverTest, RecordLockAndShareModeBetweenTwoProcesses) {
  Driver a(Err(1)), b(Err(2));
  ASSERT_EQ(a.Run("defaultplan " + hexPlan), "0 true");
  ASSERT_EQ(a.Run("open " + hexPlan), "0 true");
  ASSERT_EQ(b.Run("open " + hexPlan), "0 true");
  ASSERT_EQ(a.Run("lock 5"), "0 true");
  ASSERT_EQ(b.Run("goto int:5"), "0 true");
  // The lock of one process shuts the other out of record 5 for reading as well as writing.
  EXPECT_EQ(b.Run("write #2 text:" + Hex("08:00:00")), "-13 false");
  EXPECT_EQ(b.Run("read #2"), "-13 text:-");
  ASSERT_EQ(a.Run("unlock 5"), "0 true");
  EXPECT_EQ(b.Run("write #2 text:" + Hex("08:00:00")), "0 true");
  EXPECT_EQ(a.Run("goto int:5"), "0 true");
  EXPECT_EQ(a.Run("read #2"), "0 text:" + Hex("08:00:00"));

  ASSERT_EQ(a.Run("close"), "0 ");
  ASSERT_EQ(b.Run("close"), "0 ");
  ASSERT_EQ(a.Run("open " + hexPlan + " share=int:4"), "0 true");
  EXPECT_EQ(b.Run("open " + hexPlan), "-12 false");
  ASSERT_EQ(a.Run("close"), "0 ");
  EXPECT_EQ(b.Run("open " + hexPlan), "0 true");
}

TEST_F(DriverTest, PasswordPromptAnswersComeFromTheEnvironment) {
  DataFileLayout fileLayout = SmallLayout();
  fileLayout.password = "bell";
  WriteDataFile(plan, fileLayout);
  const std::string question = " password=text:" + Hex("?");
  // The answers are hex items parted by commas. The first is wrong, so the open succeeds on the
  // second prompt.
  const std::string answers = Hex("bel") + "," + Hex("bell");
  Driver good(Err(3), answers.c_str());
  EXPECT_EQ(good.Run("open " + hexPlan + question), "0 true");
  EXPECT_EQ(good.Run("read " + Hex("txt")), "0 text:" + Hex("r0"));
  good.Finish();
  // The leading comma makes the first item empty, which counts as a cancel, and the right password
  // behind it is not used.
  const std::string cancelFirst = "," + Hex("bell");
  Driver cancelled(Err(4), cancelFirst.c_str());
  EXPECT_EQ(cancelled.Run("open " + hexPlan + question), "-78 false");
  Driver none(Err(5));
  EXPECT_EQ(none.Run("open " + hexPlan + question), "-78 false");
  EXPECT_EQ(none.Run("open " + hexPlan + " password=text:" + Hex("bell")), "0 true");
}

TEST_F(DriverTest, InternalFaultEndsTheDriver) {
  const struct {
    const char* line;
    const char* text;
  } cases[] = {{"read #0", "指定字段不存在"},
               {"read bool:1", "所提供参数的数据类型不符合要求"},
               {"write date:1 int:1", "所提供参数的数据类型不符合要求"}};
  for (const auto& c : cases) {
    Driver d(Err(6));
    ASSERT_EQ(d.Run("defaultplan " + hexPlan), "0 true");
    ASSERT_EQ(d.Run("open " + hexPlan), "0 true");
    EXPECT_EQ(d.Run(c.line), "");
    EXPECT_EQ(d.Finish(), 255) << c.line;
    // Reading after Finish means that the driver has ended and its error text is complete.
    const Bytes err = ReadBytes(Err(6));
    const std::string shown(err.begin(), err.end());
    EXPECT_NE(shown.find(tvplat::Utf8FromSystem(c.text)), std::string::npos) << shown;
  }
}

}  // namespace
}  // namespace tvdb
