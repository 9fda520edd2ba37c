// The data file rules on small hand-built files, applied in the open's order.
#include "dbengine/data_file_format.h"

#include <gtest/gtest.h>

#include <functional>

#include "data_file_fixture.h"
#include "dbengine/database.h"

namespace tvdb {
namespace {

using fixture::Bytes;
using fixture::DataFileLayout;
using fixture::Le32;

// The rules in order, as the open applies them: a read-only open, which repairs nothing.
int ApplyRules(const std::string& path, const std::string& password) {
  Database db;
  // The password is passed even when it is empty, as it is for plain files. The third argument
  // asks for read-only; the rows expecting -48 depend on it.
  return db.OpenDatabaseFiles(path, &password, true, 0, nullptr, nullptr);
}

// change damages a valid file of three records. expected is 0 for a file that opens, -22 for bad
// contents, -23 for a version above 0x10000, and -48 for fewer records than the header counts.
struct RuleCase {
  const char* name;
  std::function<void(DataFileLayout&)> change;
  int expected;
};

Bytes Name(const std::string& s) {
  return Bytes(s.begin(), s.end());
}

// Most rows break a single rule. Rows that break two with different codes fix the order: record
// size and counter come before the version, the version before the field count, and missing
// records before the descriptors. Reordering the checks in the open would change the code such a
// file returns.
TEST(DataFileRules, OneTableInTheOpensOrder) {
  // The first descriptor starts at byte 116 and the second 72 bytes later, at 188.
  const size_t desc0 = kDescriptorsOffset, desc1 = kDescriptorsOffset + kDescriptorSize;
  const std::vector<RuleCase> cases = {
      {"valid", [](DataFileLayout&) {}, 0},
      {"enciphered valid", [](DataFileLayout& s) { s.password = "pw"; }, 0},
      {"header of 111 bytes", [](DataFileLayout& s) { s.cutTo = 111; }, -22},
      {"exactly 112 bytes, no field count", [](DataFileLayout& s) { s.cutTo = 112; }, -22},
      {"unknown magic", [](DataFileLayout& s) { s.magic = 0x42444558; }, -22},
      {"magic before figures",
       [](DataFileLayout& s) {
         s.magic = 0;
         s.recordSize = 0;
       },
       -22},
      {"record size 0", [](DataFileLayout& s) { s.recordSize = 0; }, -22},
      {"size judged before version",
       [](DataFileLayout& s) {
         // The version alone would give -23, so -22 proves that the record size was judged first.
         s.recordSize = 0;
         s.version = 0x20000;
       },
       -22},
      {"counter judged before version",
       [](DataFileLayout& s) {
         s.recordCounter = 0;
         s.version = 0x20000;
       },
       -22},
      {"record count -1", [](DataFileLayout& s) { s.recordCount = -1; }, -22},
      {"record count 0 is an empty database",
       [](DataFileLayout& s) {
         s.records.clear();
         s.recordCount = 0;
       },
       0},
      {"record counter 0", [](DataFileLayout& s) { s.recordCounter = 0; }, -22},
      {"version 0", [](DataFileLayout& s) { s.version = 0; }, 0},
      {"version negative", [](DataFileLayout& s) { s.version = -5; }, 0},
      {"version 0x00010000", [](DataFileLayout& s) { s.version = 0x10000; }, 0},
      {"version 0x00010001", [](DataFileLayout& s) { s.version = 0x10001; }, -23},
      {"version before field count",
       [](DataFileLayout& s) {
         s.version = 0x10001;
         s.fieldCount = 0;
       },
       -23},
      {"field count 0", [](DataFileLayout& s) { s.fieldCount = 0; }, -22},
      {"field count -3", [](DataFileLayout& s) { s.fieldCount = -3; }, -22},
      {"descriptors cut short",
       [](DataFileLayout& s) {
         // The cut at 228 leaves one whole descriptor and 40 bytes of the second. Without records
         // to miss, the failure can come from nothing but the descriptors.
         s.records.clear();
         s.recordCount = 0;
         s.cutTo = 116 + 72 + 40;
       },
       -22},
      {"field count beyond the file", [](DataFileLayout& s) { s.fieldCount = 1000; }, -22},
      {"field count overflowing 32 bits", [](DataFileLayout& s) { s.fieldCount = 0x7FFFFFFF; },
       -22},
      {"name of 16 bytes, NUL at 16",
       [](DataFileLayout& s) { s.fields[0].name = "abcdefghijklmnop"; }, 0},
      {"name of 17 bytes without NUL",
       [](DataFileLayout& s) { s.fields[0].name = std::string(20, 'a'); }, -22},
      {"text width 0", [](DataFileLayout& s) { s.fields[1].width = 0; }, -22},
      {"int field width 5 ignored", [](DataFileLayout& s) { s.fields[0].width = 5; }, 0},
      {"type 0", [](DataFileLayout& s) { s.fields[0].type = 0; }, -22},
      {"type 13", [](DataFileLayout& s) { s.fields[1].type = 13; }, -22},
      {"offset -1", [](DataFileLayout& s) { s.fields[1].offset = -1; }, -22},
      {"verifier bytes of a WEDB file are not examined",
       [](DataFileLayout& s) { s.verifier = "garbage"; }, 0},
      {"fewer records than counted (read-only)", [](DataFileLayout& s) { s.recordCount = 4; }, -48},
      {"half a record missing (read-only)",
       [](DataFileLayout& s) { s.cutTo = 116 + 144 + 16 * 3 - 8; }, -48},
      {"size judged before descriptors",
       [](DataFileLayout& s) {
         // Three records are present and four are counted, which gives -48. The bad type alone
         // would have given -22.
         s.recordCount = 4;
         s.fields[0].type = 0;
       },
       -48},
      {"surplus records are fine", [](DataFileLayout& s) { s.recordCount = 2; }, 0},
      // A field past its record would spill into the next record; a record no 32-bit file
      // position can reach would size buffers of gigabytes.
      {"field ending past the record", [](DataFileLayout& s) { s.recordSize = 15; }, -22},
      {"int field ending past the record",
       [](DataFileLayout& s) {
         // The size is fixed at 16, since the layout would otherwise grow to fit the field. The
         // integer at 13 ends at 17, one byte too far; the text moves to 4 and ends at 12, so it
         // is not the cause.
         s.recordSize = 16;
         s.fields[0].offset = 13;
         s.fields[1].offset = 4;
       },
       -22},
      {"text width 0x7FFFFFFF",
       [](DataFileLayout& s) {
         // Offset 8 plus this width does not fit in 32 bits, so a sum that wrapped round would
         // look small enough to pass. The fixed record size also spares the fixture that sum.
         s.recordSize = 16;
         s.fields[1].width = 0x7FFFFFFF;
       },
       -22},
      {"record size 0x7FFFFFF0 without records",
       [](DataFileLayout& s) {
         // With no records, the fixture builds no huge image and the size itself must be what is
         // refused.
         s.records.clear();
         s.recordSize = 0x7FFFFFF0;
       },
       -22},
      {"the largest record a file can hold",
       [](DataFileLayout& s) {
         // Data starts at byte 260, so a record of 0x7FFFFFFF - 260 bytes ends exactly at the
         // limit and is accepted.
         s.records.clear();
         s.recordSize = 0x7FFFFFFF - s.DataStart();
       },
       0},
      {"raw patch of the second descriptor's type",
       [=](DataFileLayout& s) {
         // Patches overwrite the finished image, after the descriptors have been laid out. desc1
         // is captured by value.
         s.patches.push_back({desc1 + kDescTypeOffset, Le32(99)});
       },
       -22},
      {"raw NUL-less first name",
       [=](DataFileLayout& s) {
         // Seventeen letters push the first NUL to index 17. A name needs one at index 16 or
         // before, as the rows with 16 and 17 bytes show.
         s.patches.push_back({desc0, Name(std::string(17, 'x'))});
       },
       -22},
  };
  fixture::TempDir dir;
  for (const RuleCase& c : cases) {
    // A fresh layout for each row keeps one change from reaching the next, and the file is written
    // anew under the same name.
    DataFileLayout fileLayout = fixture::SmallLayout(3);
    c.change(fileLayout);
    const std::string path = dir.File("case.edb");
    fixture::WriteDataFile(path, fileLayout);
    EXPECT_EQ(ApplyRules(path, fileLayout.password), c.expected) << c.name;
  }
}

TEST(DataFileRules, FieldTypeSizes) {
  // The index is the type code. -1 marks an unknown type, as for 0 and 13, which the rule table
  // refuses; 0 at type 10 is a type without a size of its own.
  const int sizes[] = {-1, 1, 2, 4, 8, 4, 8, 1, 8, 4, 0, 4, 4, -1};
  for (int t = 0; t <= 13; ++t) EXPECT_EQ(FieldTypeSize(t), sizes[t]) << t;
  EXPECT_EQ(FieldTypeSize(-1), -1);
}

TEST(DataFileRules, SizeRuleIsAnUnsignedDivision) {
  DatabaseHeader h = DatabaseHeader::Fresh();
  std::memcpy(h.bytes + kRecordSizeOffset, Le32(316).data(), 4);
  h.SetRecordCount(360);
  uint64_t n = 0;
  // 476 + 360 x 316 is 114236, so the file fits exactly. n receives the number of whole records
  // either way: half a record less gives 359, and one record more gives 361 without being an
  // error.
  EXPECT_FALSE(FileShorterThanCount(114236, 476, h, &n));
  EXPECT_EQ(n, 360u);
  EXPECT_TRUE(FileShorterThanCount(114236 - 158, 476, h, &n));
  EXPECT_EQ(n, 359u);
  EXPECT_FALSE(FileShorterThanCount(114236 + 316, 476, h, &n));
  EXPECT_EQ(n, 361u);
  // A file beyond 4 GiB is judged on its whole length, not on its length's low 32 bits.
  EXPECT_FALSE(FileShorterThanCount(476 + (uint64_t{1} << 32) + 3160, 476, h, &n));
  EXPECT_EQ(n, ((uint64_t{1} << 32) + 3160) / 316);
  h.SetRecordCount(0);
  EXPECT_FALSE(FileShorterThanCount(476, 476, h, &n));
  EXPECT_EQ(n, 0u);
}

TEST(DataFileRules, DescriptorBytesAndFreshHeader) {
  EXPECT_EQ(DescriptorBytes(5), 360);
  EXPECT_EQ(DescriptorBytes(0x7FFFFFFF), -1);
  // The product is 34359738336, whose low 32 bits read as -32, so the overflow has to be caught
  // before the result is narrowed.
  EXPECT_EQ(DescriptorBytes(0x1C71C71C), -1);  // 72 x F overflows 32 bits
  EXPECT_EQ(DataStartFor(5), 476);
  const DatabaseHeader h = DatabaseHeader::Fresh();
  EXPECT_EQ(h.Magic(), kPlainMagic);
  EXPECT_EQ(std::memcmp(h.bytes, "WEDB", 4), 0);
  EXPECT_EQ(h.Version(), 0x10000);
  // Record size and counter are therefore 0, values the open refuses, so a fresh header must be
  // filled in before it describes a usable file.
  for (int k = 8; k < kHeaderSize; ++k) EXPECT_EQ(h.bytes[k], 0) << k;
}

TEST(DataFileRules, FieldDescriptorAccessors) {
  DataFileLayout fileLayout;
  fileLayout.fields = {{"时间", TextField, 8, 8}, {"星期", IntField, 4, 0}};
  const Bytes image = fixture::PlainImage(fileLayout);
  FieldDescriptor d[2];
  // Copying two descriptors at once works because FieldDescriptor has exactly the 72 bytes of the
  // file's descriptor, with no padding.
  std::memcpy(d, image.data() + kDescriptorsOffset, sizeof d);
  EXPECT_STREQ(d[0].Name(), "时间");
  EXPECT_EQ(d[0].RecordWidth(), 8);
  EXPECT_EQ(d[1].Type(), IntField);
  EXPECT_EQ(d[1].Offset(), 4);
  // The stored width of the integer is 0; its 4 bytes come from the type. A text takes its width
  // from the descriptor.
  EXPECT_EQ(d[1].RecordWidth(), 4);
  EXPECT_EQ(fileLayout.RecordSize(), 16);
}

}  // namespace
}  // namespace tvdb
