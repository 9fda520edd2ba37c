// Index files kept in step with field writes that the input drives, each index checked after
// every write against the model of the index tests.
//
// Input: the first index's collation mode and flags, then up to 64 writes of four bytes each: the
// record, the field, two bytes that choose the value. Three indexes over 160 all-zero
// records: a text and an int (6 entries a page, so inner pages split, merge and borrow), the
// int alone and a double alone (63 entries a page: long runs of equal keys).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "dbengine/database.h"
#include "dbengine/records.h"
#include "fuzz_support.h"

namespace tvdb::fuzz {
namespace {

constexpr int kRecords = 160;
constexpr int kRecordSize = 92;  // word, int "k" at 4, 76-byte text "t" at 8, double "d" at 84
constexpr int kMaxWrites = 64;
constexpr int kIndexes = 3;
const char* const kIndexNames[kIndexes] = {"a", "b", "c"};

// Texts that fold together in pinyin mode 2 with case and spaces ignored, and long ones that
// differ only at their ends.
const char* const kTexts[] = {"",
                              "\xD5\xC5",
                              "\xD4\xE0",
                              "zhang",
                              "ZHANG",
                              "z hang",
                              "\xC1\xD6",
                              "a",
                              "b",
                              "A ",
                              "  a",
                              "x",
                              "xxxxxxxxxxxxxxxxxx"
                              "xxxxxxxxxxxxxxxxxxxxxxxx"
                              "xxxxxxxxxxxxxxxxxx1",
                              "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx2"};
// NaN is left out until the key order gives it a place of its own.
const double kDoubles[] = {0.0,
                           -0.0,
                           1.0,
                           -1.0,
                           0.5,
                           1e300,
                           -1e300,
                           std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity(),
                           std::numeric_limits<double>::denorm_min(),
                           2.0,
                           3.0};

Bytes ValueFor(int field, uint8_t a, uint8_t b) {
  Bytes v;
  switch (field) {
    case 0: {  // a few keys most of the time, a wide spread now and then
      const int32_t k = b & 0x80 ? static_cast<int32_t>(a | (b << 8)) : static_cast<int8_t>(a) % 9;
      v.resize(4);
      std::memcpy(v.data(), &k, 4);
      break;
    }
    case 1: {
      const std::string t = kTexts[a % std::size(kTexts)];
      v.assign(t.begin(), t.end());
      break;
    }
    default: {
      const double d = kDoubles[a % std::size(kDoubles)];
      v.resize(8);
      std::memcpy(v.data(), &d, 8);
      break;
    }
  }
  return v;
}

bool Uses(const IndexInfo& info, int field) {
  return std::find(info.fieldNumbers, info.fieldNumbers + info.keyFieldCount, field) !=
         info.fieldNumbers + info.keyFieldCount;
}

void CheckIndex(const fixture::ModelIndex& model, int i, int step) {
  const fixture::ParsedIndex p = fixture::ParseIndex(
      fixture::ReadWhole(Folder().File(std::string(kIndexNames[i]) + ".ENX")), model.info);
  const std::string mismatch = model.Mismatch(p);
  FUZZ_CHECK(mismatch.empty(), "step %d, index %s: %s", step, kIndexNames[i], mismatch.c_str());
}

}  // namespace
}  // namespace tvdb::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tvdb;
  using namespace tvdb::fuzz;
  using fixture::IndexFileSpec;
  FuzzInput in(data, size);
  const fixture::TempDir& dir = Folder();

  fixture::DataFileSpec d;
  d.fields = {{"k", IntField, 4, 0}, {"t", TextField, 8, 76}, {"d", DoubleField, 84, 0}};
  d.recordSize = kRecordSize;
  for (int r = 0; r < kRecords; ++r) d.records.push_back(fixture::RecordBuilder(kRecordSize).bytes);
  fixture::WriteDataFile(dir.File("m.edb"), d);
  IndexFileSpec specs[kIndexes];
  specs[0].keys = {{"t", -76}, {"k", IntField}};
  specs[0].mode = in.U8() % 3;
  specs[0].flags = in.U8() & (kCollateIgnoreCase | kCollateIgnoreSpaces);
  specs[1].keys = {{"k", IntField}};
  specs[2].keys = {{"d", DoubleField}};
  for (int i = 0; i < kIndexes; ++i)
    fixture::WriteBytes(dir.File(std::string(kIndexNames[i]) + ".ENX"),
                        fixture::BuildIndexFile(specs[i]));

  Database db;
  const std::vector<std::string> names(kIndexNames, kIndexNames + kIndexes);
  FUZZ_CHECK(db.OpenDatabaseFiles(dir.File("m.edb"), nullptr, false, 0, nullptr, &names) == DbOk,
             "the database opens");
  fixture::ModelIndex models[kIndexes];
  for (int i = 0; i < kIndexes; ++i) models[i].info = *db.indexInfos[i];
  std::vector<Bytes> records(kRecords, Bytes(kRecordSize, 0));

  for (int step = 0; step < kMaxWrites && !in.Empty(); ++step) {
    const int record = in.U8() % kRecords;
    const int field = in.U8() % 3;
    const uint8_t a = in.U8(), b = in.U8();
    const Bytes value = ValueFor(field, a, b);

    const Bytes before = records[record];
    Bytes& after = records[record];
    const FieldDescriptor& desc = db.descriptors[field];
    std::fill_n(after.begin() + desc.Offset(), desc.RecordWidth(), 0);
    std::copy_n(value.begin(), std::min<size_t>(value.size(), desc.RecordWidth()),
                after.begin() + desc.Offset());
    FUZZ_CHECK(SetCurrentRecord(db, record) == DbOk, "record %d", record);
    const DbErrorCode rc = WriteFieldData(db, field, value.data(), static_cast<int>(value.size()));
    FUZZ_CHECK(rc == DbOk, "step %d: the write answered %d", step, rc);
    // The indexes of the field written after each write, every index at the end.
    for (int i = 0; i < kIndexes; ++i) {
      models[i].Update(db, record, before, after);
      if (Uses(models[i].info, field)) CheckIndex(models[i], i, step);
    }
  }
  for (int i = 0; i < kIndexes; ++i) CheckIndex(models[i], i, kMaxWrites);
  db.CloseFiles();
  return 0;
}
