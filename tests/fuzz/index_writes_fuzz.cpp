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
#include "index_fuzz_data.h"

namespace tvdb::fuzz {
namespace {

constexpr int kRecords = 160;
constexpr int kMaxWrites = 64;
constexpr int kIndexes = 3;
const char* const kIndexNames[kIndexes] = {"a", "b", "c"};

void CheckIndex(const fixture::ModelIndex& model, int i, int step) {
  const fixture::ParsedIndex p = fixture::ParseIndex(
      fixture::ReadWhole(Folder().File(std::string(kIndexNames[i]) + ".ENX")), model.info);
  const std::string mismatch = model.Mismatch(p);
  FUZZ_CHECK(mismatch.empty(), "step %d, index %s: %s", step, kIndexNames[i], mismatch.c_str());
}

}  // namespace

void FuzzOne(FuzzInput& in) {
  using fixture::IndexFileLayout;
  const fixture::TempDir& dir = Folder();

  fixture::WriteDataFile(dir.File("m.edb"),
                         IndexDataLayout(std::vector<Bytes>(
                             kRecords, fixture::RecordBuilder(kIndexRecordSize).bytes)));
  IndexFileLayout specs[kIndexes];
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
  std::vector<Bytes> records(kRecords, Bytes(kIndexRecordSize, 0));

  for (int step = 0; step < kMaxWrites && !in.Empty(); ++step) {
    const int record = in.U8() % kRecords;
    const int field = in.U8() % kKeyFields;
    const uint8_t a = in.U8(), b = in.U8();
    const Bytes value = ValueFor(field, a, b);

    const Bytes before = records[record];
    Bytes& after = records[record];
    PutField(after, db.descriptors[field], value);
    FUZZ_CHECK(SetCurrentRecord(db, record) == DbOk, "record %d", record);
    const DbErrorCode rc = WriteFieldData(db, field, value.data(), static_cast<int>(value.size()));
    FUZZ_CHECK(rc == DbOk, "step %d: the write answered %d", step, rc);
    // The indexes of the field written after each write, every index at the end.
    for (int i = 0; i < kIndexes; ++i) {
      models[i].Update(db, record, before, after);
      if (IndexUses(models[i].info, field)) CheckIndex(models[i], i, step);
    }
  }
  for (int i = 0; i < kIndexes; ++i) CheckIndex(models[i], i, kMaxWrites);
  db.CloseFiles();
}

}  // namespace tvdb::fuzz
