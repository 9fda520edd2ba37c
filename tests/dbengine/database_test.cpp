// The database object before any open.
#include "dbengine/database.h"

#include <gtest/gtest.h>

namespace tvdb {
namespace {

// The header already carries the plain magic and the format version without any file, while every
// count, position and lock checked here starts empty or zero.
TEST(DatabaseObject, FreshState) {
  Database db;
  EXPECT_FALSE(db.IsOpen());
  EXPECT_EQ(db.header.Magic(), kPlainMagic);
  EXPECT_EQ(db.header.Version(), kFormatVersion);
  EXPECT_EQ(db.FieldCount(), 0);
  EXPECT_EQ(db.dataStart, 0);
  EXPECT_EQ(db.currentRecord, 0);
  EXPECT_EQ(db.IndexCount(), 0);
  EXPECT_FALSE(db.noLocking);
  EXPECT_TRUE(db.lockList.empty());
}

}  // namespace
}  // namespace tvdb
