/*
 * Checks how file causes become database error codes, how codes become message texts, and that the
 * last error is kept per thread. Numbers and texts are compared literally, so renumbering a code
 * or rewording a message fails here.
 */
#include "dbengine/errors.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace tvdb {
namespace {

TEST(DbErrorText, KnownUnknownAndEmpty) {
  EXPECT_STREQ(DbErrorText(DbOk), "");
  EXPECT_STREQ(DbErrorText(-3), "指定文件未找到");
  EXPECT_STREQ(DbErrorText(-78), "未提供数据库访问密码或提供了错误的密码");
  // -1 has its own table row; the other three have none and get the same text.
  for (int code : {-1, -77, -81, 5}) EXPECT_STREQ(DbErrorText(code), "未知错误") << code;
  std::string noFields = DbErrorText(DbErrNoFields);
  EXPECT_EQ(noFields.substr(noFields.size() - 2), "0 ");
}

TEST(DbErrorTable, ZeroFirstThenDescendingWithoutGaps) {
  ASSERT_EQ(DbErrorTableSize, 80);
  EXPECT_EQ(DbErrorTable[0].code, 0);
  // 0 down to -80 is 81 codes; 80 strictly falling entries without -77 leave each other code
  // exactly once.
  for (int i = 1; i < DbErrorTableSize; ++i) {
    EXPECT_LT(DbErrorTable[i].code, DbErrorTable[i - 1].code);
    EXPECT_NE(DbErrorTable[i].code, -77);
    EXPECT_STRNE(DbErrorTable[i].text, "");
  }
  EXPECT_EQ(DbErrorTable[DbErrorTableSize - 1].code, -80);
}

TEST(FileErrorToDbError, CauseMapping) {
  const struct {
    int cause, code;
  } rows[] = {
      {0, 0}, {1, -1}, {2, -3}, {3, -4}, {11, -12}, {12, -13}, {14, -15}, {15, -1}, {-1, -1},
  };
  for (const auto& r : rows) EXPECT_EQ(FileErrorToDbError(r.cause), r.code) << r.cause;
  // Cause 2 gives -3 and cause 14 gives -15; 1 and 15 lie outside this rule and give -1.
  for (int cause = 2; cause <= 14; ++cause) EXPECT_EQ(FileErrorToDbError(cause), -(cause + 1));
  EXPECT_EQ(FileErrorToDbError(100), -1);  // "locking not supported" is no cause of its own
  // Only real file causes override an operation's own code.
  EXPECT_EQ(FileErrorOr(12, DbErrReadField), DbErrLockViolation);
  // Cause 1 still overrides, although its code is the general -1.
  EXPECT_EQ(FileErrorOr(1, DbErrReadField), DbErrUnknown);
  for (int notAFileCause : {0, 15, 100, 101, -1})
    EXPECT_EQ(FileErrorOr(notAFileCause, DbErrReadField), DbErrReadField) << notAFileCause;
}

TEST(DbLastError, PerThreadAndZeroAtFirstAccess) {
  DbLastError() = -13;
  // Starts nonzero, so the 0 below must come from the new thread's own slot.
  int seen = 1;
  std::thread t([&] {
    seen = DbLastError();
    DbLastError() = -22;
  });
  t.join();
  EXPECT_EQ(seen, 0);
  EXPECT_EQ(DbLastError(), -13);
  // Clears this thread's slot, which would otherwise carry -13 into later tests.
  DbLastError() = 0;
}

}  // namespace
}  // namespace tvdb
