// Field writes through an index file that may be damaged anywhere, header and pages.
//
// Input: the plain image of index "z" as a section, then up to 16 writes of four bytes each:
// the record, the field, two bytes that choose the value. The data file holds the records of
// KeyedRecords; beside "z" the database opens "a", a sound index over "k" of those records.
//
// The open accepts "z" or refuses it with a code of a damaged index. A write answers success,
// -31 (a broken tree) or -52 (a page that no page can be). When it fails, the data file and "z" are
// byte for byte as they were and "a" holds the entries it held. When it succeeds, "a" holds its
// entries with the record's moved, and so does "z" if its tree was sound and in order before: then
// the write must not fail either. The files open again at the end.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "dbengine/database.h"
#include "dbengine/records.h"
#include "fuzz_support.h"
#include "index_fuzz_data.h"

namespace tvdb::fuzz {
namespace {

constexpr int kRecords = kKeyedRecords;
constexpr int kMaxWrites = 16;

using fixture::ParsedEntry;
using fixture::ParsedIndex;

bool Before(const ParsedEntry& x, const ParsedEntry& y, const IndexInfo& info) {
  const int c = CompareKeys(x.key.data(), y.key.data(), info);
  return c != 0 ? c < 0 : x.record < y.record;
}

// A tree the engine could have written: sound, its entries strictly in key and record order.
bool InOrder(const ParsedIndex& p, const IndexInfo& info) {
  if (!p.error.empty()) return false;
  for (size_t i = 1; i < p.entries.size(); ++i)
    if (!Before(p.entries[i - 1], p.entries[i], info)) return false;
  return true;
}

ParsedIndex Parse(const std::string& name, const IndexInfo& info) {
  return fixture::ParseIndex(fixture::ReadWhole(Folder().File(name + ".ENX")), info);
}

// The entries after record's entry moved from the key of oldRecord to that of newRecord; an
// old entry that is missing is no hindrance.
std::vector<ParsedEntry> Moved(std::vector<ParsedEntry> entries, const Database& db,
                               const IndexInfo& info, const Bytes& oldRecord,
                               const Bytes& newRecord, int32_t record) {
  const Bytes oldKey = RecordKey(db, info, oldRecord.data(), kIndexRecordSize);
  const Bytes newKey = RecordKey(db, info, newRecord.data(), kIndexRecordSize);
  Bytes o, n;
  const uint8_t* oldForm = NormaliseTextKey(oldKey.data(), &o, info);
  const uint8_t* newForm = NormaliseTextKey(newKey.data(), &n, info);
  if (std::memcmp(oldForm, newForm, info.keyLength) == 0) return entries;
  const ParsedEntry gone{Bytes(oldForm, oldForm + info.keyLength), record};
  const auto old = std::find_if(entries.begin(), entries.end(), [&](const ParsedEntry& e) {
    return e.record == record && CompareKeys(e.key.data(), gone.key.data(), info) == 0;
  });
  if (old != entries.end()) entries.erase(old);
  const ParsedEntry added{Bytes(newForm, newForm + info.keyLength), record};
  entries.insert(std::upper_bound(entries.begin(), entries.end(), added,
                                  [&](const ParsedEntry& x, const ParsedEntry& y) {
                                    return Before(x, y, info);
                                  }),
                 added);
  return entries;
}

bool SameEntries(const std::vector<ParsedEntry>& a, const std::vector<ParsedEntry>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](const ParsedEntry& x, const ParsedEntry& y) {
                      return x.key == y.key && x.record == y.record;
                    });
}

// Index "a": one leaf that holds every record's k in order (a move back then puts back exactly
// the entry it took).
Bytes IndexOverK(const std::vector<Bytes>& records) {
  std::vector<std::pair<int32_t, int32_t>> entries;
  for (size_t r = 0; r < records.size(); ++r)
    entries.push_back({GetI32(records[r].data() + 4), static_cast<int32_t>(r)});
  std::sort(entries.begin(), entries.end());
  Bytes leaf(512, 0);
  fixture::Put(leaf, kPageCountOffset, fixture::Le16(static_cast<uint16_t>(entries.size())));
  for (size_t i = 0; i < entries.size(); ++i) {
    fixture::Put(leaf, kPageEntriesOffset + i * 8, fixture::Le32(entries[i].second));
    fixture::Put(leaf, kPageEntriesOffset + i * 8 + 4, fixture::Le32(entries[i].first));
  }
  fixture::IndexFileLayout a;
  a.keys = {{"k", IntField}};
  a.pages[1] = leaf;
  return fixture::BuildIndexFile(a);
}

bool IsIndexDamage(DbErrorCode rc) {
  switch (rc) {
    case DbErrNotIndex:
    case DbErrIndexFileSize:
    case DbErrIndexVersion:
    case DbErrKeyFieldMissing:
    case DbErrKeyFieldType:
    case DbErrKeyFieldSize:
      return true;
    default:
      return false;
  }
}

}  // namespace

void FuzzOne(FuzzInput& in) {
  const fixture::TempDir& dir = Folder();
  std::vector<Bytes> records = KeyedRecords();
  fixture::WriteDataFile(dir.File("m.edb"), IndexDataLayout(records));
  fixture::WriteBytes(dir.File("a.ENX"), IndexOverK(records));
  fixture::WriteBytes(dir.File("z.ENX"), in.Section());

  const std::vector<std::string> names{"a", "z"};
  Database db;
  const DbErrorCode opened =
      db.OpenDatabaseFiles(dir.File("m.edb"), nullptr, false, 0, nullptr, &names);
  FUZZ_CHECK(opened == DbOk || IsIndexDamage(opened), "the open answered %d", opened);
  if (opened != DbOk) return;
  const IndexInfo& aInfo = *db.indexInfos[0];
  const IndexInfo& zInfo = *db.indexInfos[1];

  for (int step = 0; step < kMaxWrites && !in.Empty(); ++step) {
    const int record = in.U8() % kRecords;
    const int field = in.U8() % kKeyFields;
    const uint8_t x = in.U8(), y = in.U8();
    const Bytes value = ValueFor(field, x, y);

    const Bytes dataBefore = fixture::ReadBytes(dir.File("m.edb"));
    const Bytes zBefore = fixture::ReadWhole(dir.File("z.ENX"));
    const ParsedIndex aParsed = Parse("a", aInfo);
    const ParsedIndex zParsed = Parse("z", zInfo);
    const bool zInOrder = InOrder(zParsed, zInfo);
    Bytes after = records[record];
    PutField(after, db.descriptors[field], value);

    FUZZ_CHECK(SetCurrentRecord(db, record) == DbOk, "record %d", record);
    const DbErrorCode rc = WriteFieldData(db, field, value.data(), static_cast<int>(value.size()));
    FUZZ_CHECK(rc == DbOk || rc == DbErrNotIndex || rc == DbErrIndexAccess,
               "step %d: the write answered %d", step, rc);
    const ParsedIndex aNow = Parse("a", aInfo);
    FUZZ_CHECK(InOrder(aNow, aInfo), "step %d: index a: %s", step, aNow.error.c_str());
    if (rc != DbOk) {
      FUZZ_CHECK(IndexUses(zInfo, field) && !zInOrder, "step %d: the write failed on sound indexes",
                 step);
      FUZZ_CHECK(fixture::ReadBytes(dir.File("m.edb")) == dataBefore,
                 "step %d: a failed write changed the data file", step);
      FUZZ_CHECK(fixture::ReadWhole(dir.File("z.ENX")) == zBefore,
                 "step %d: a failed write changed index z", step);
      FUZZ_CHECK(SameEntries(aNow.entries, aParsed.entries),
                 "step %d: a failed write left index a moved", step);
      continue;
    }
    FUZZ_CHECK(SameEntries(aNow.entries,
                           Moved(aParsed.entries, db, aInfo, records[record], after, record)),
               "step %d: index a lost the write", step);
    if (zInOrder) {
      const ParsedIndex zNow = Parse("z", zInfo);
      FUZZ_CHECK(InOrder(zNow, zInfo), "step %d: index z: %s", step, zNow.error.c_str());
      FUZZ_CHECK(SameEntries(zNow.entries,
                             Moved(zParsed.entries, db, zInfo, records[record], after, record)),
                 "step %d: index z lost the write", step);
    }
    records[record] = after;
  }
  db.CloseFiles();
  Database again;
  const DbErrorCode reopened =
      again.OpenDatabaseFiles(dir.File("m.edb"), nullptr, false, 0, nullptr, &names);
  FUZZ_CHECK(reopened == DbOk, "opened once, refused next (%d)", reopened);
}

}  // namespace tvdb::fuzz
