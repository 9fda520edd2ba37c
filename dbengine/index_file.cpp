/*
 * Opens the index files of a table and keeps their keys in step when a field of a record is
 * written. Opening checks each file's header against the table's field descriptors under a
 * whole-file lock and turns it into an IndexInfo, whose field numbers and key length the later
 * calls rely on. A write cuts the old and the new key out of the record bytes and swaps them in
 * each index that uses the field. Files and infos belong together by position.
 */
#include "dbengine/index_file.h"

#include <algorithm>
#include <cstring>

#include "dbengine/database.h"
#include "dbengine/index_access.h"
#include "dbengine/index_tree.h"
#include "dbengine/locks.h"
#include "dbengine/names.h"
#include "dbengine/records.h"

namespace tvdb {

namespace {

// Checks one opened, locked index file and fills its description. A file operation that fails
// while the checks run fails the open as a whole.
DbErrorCode CheckIndexFile(CipherFile& file, const std::vector<FieldDescriptor>& descriptors,
                           int32_t version, IndexInfo* info) {
  uint8_t h[kIndexHeaderSize];
  if (file.Seek(0) != 0) return DbErrOpenFailed;
  int got = 0;
  if (file.Read(h, kIndexHeaderSize, &got) != 0) return DbErrOpenFailed;
  // A short read is no I/O failure: a file too small for the header is simply not an index.
  if (got < kIndexHeaderSize) return DbErrNotIndex;

  const int32_t pageCount = GetI32(h + kIdxPageCountOffset);
  const int32_t freeCount = GetI32(h + kIdxFreeCountOffset);
  const int32_t firstFree = GetI32(h + kIdxFirstFreeOffset);
  const int32_t root = GetI32(h + kIdxRootOffset);
  const int32_t pageSize = GetI32(h + kIdxPageSizeOffset);
  const int32_t keyLength = GetI32(h + kIdxKeyLengthOffset);
  const int32_t keyFieldCount = GetI32(h + kIdxKeyFieldCountOffset);
  if (static_cast<uint32_t>(GetI32(h + kIdxMagicOffset)) != kIndexMagic) return DbErrNotIndex;
  // Page 0 holds the header, so the smallest index has two pages and the root is at least page 1.
  // A first free page of 0 passes, as it ends the free list.
  if (pageCount < 2) return DbErrNotIndex;
  if (freeCount < 0 || freeCount >= pageCount) return DbErrNotIndex;
  if (firstFree < 0 || firstFree >= pageCount) return DbErrNotIndex;
  if (root < 1 || root >= pageCount) return DbErrNotIndex;
  if (pageSize < kMinIndexPageSize) return DbErrNotIndex;
  if (keyLength < 1 || keyLength > kMaxKeyLength) return DbErrNotIndex;
  // More key fields than the header has slots for cannot be described.
  if (keyFieldCount < 1 || keyFieldCount > kMaxKeyFields) return DbErrNotIndex;

  uint64_t length = 0;
  if (file.GetLength(&length) != 0) return DbErrOpenFailed;
  // Whole pages are counted, so a longer file passes: 10000 bytes in pages of 4096 make 2, enough
  // for a page count of 2 but not of 3.
  if (length / static_cast<uint32_t>(pageSize) < static_cast<uint64_t>(pageCount))
    return DbErrIndexFileSize;
  if (GetI32(h + kIdxVersionOffset) != version) return DbErrIndexVersion;

  *info = IndexInfo{};
  info->collationMode = GetI32(h + kIdxCollationModeOffset);
  info->collationFlags = GetI32(h + kIdxCollationFlagsOffset);
  info->pageSize = pageSize;
  info->keyLength = keyLength;
  info->keysPerPage = KeysPerPage(pageSize, keyLength);
  info->half = info->keysPerPage / 2;
  info->keyFieldCount = 0;

  auto nameOf = [&](int i) {
    const char* slot = reinterpret_cast<const char*>(h + kIdxKeyNamesOffset + i * kIdxKeyNameSlot);
    // A name that fills its slot has no NUL, so the length is bounded by the slot.
    return std::string(slot, strnlen(slot, kIdxKeyNameSlot));
  };
  int64_t sum = 0;
  for (int i = 0; i < keyFieldCount; ++i) {
    const int32_t code = GetI32(h + kIdxKeyCodesOffset + 4 * i);
    const std::string name = nameOf(i);
    // A text key field is stored as a negative code that carries its width; a bare TextField has
    // none and is refused.
    if (code == TextField || code == ByteSetField || code == MemoField || name.empty())
      return DbErrNotIndex;
    int field = -1;
    for (size_t d = 0; d < descriptors.size(); ++d) {
      const char* n = descriptors[d].Name();
      if (NamesEqualIgnoringCase(name, std::string(n, strnlen(n, kFieldNameBytes)))) {
        field = static_cast<int>(d);
        break;
      }
    }
    if (field < 0) return DbErrKeyFieldMissing;
    const FieldDescriptor& fd = descriptors[field];
    const int32_t wantedType = code < 0 ? TextField : code;
    if (wantedType != fd.Type()) return DbErrKeyFieldType;
    // Code -20 means text of 20 bytes. Widening before the negation keeps the lowest int32 from
    // overflowing.
    const int64_t width = code < 0 ? -static_cast<int64_t>(code) : FieldTypeSize(code);
    if (width <= 0 || width != fd.RecordWidth()) return DbErrKeyFieldSize;
    info->fieldNumbers[info->keyFieldCount] = field;
    info->typeCodes[info->keyFieldCount] = code;
    ++info->keyFieldCount;
    sum += width;
    for (int j = 0; j < keyFieldCount; ++j)
      if (j != i && NamesEqualIgnoringCase(nameOf(j), name)) return DbErrNotIndex;
  }
  // The key is its fields laid end to end: widths of 20 and 4 need a key length of 24. RecordKey's
  // result is later measured against this length.
  if (sum != keyLength) return DbErrNotIndex;
  return DbOk;
}

}  // namespace

// Appends to the three lists without clearing them. On an error after a file was added, files is
// one entry longer than infos, so the caller must not pair them up then.
DbErrorCode OpenIndexFiles(const std::vector<std::string>& names, const std::string& folder,
                           FileAccess access, FileShare share,
                           const std::vector<FieldDescriptor>& descriptors, int32_t version,
                           std::vector<std::unique_ptr<CipherFile>>* files,
                           std::vector<std::unique_ptr<IndexInfo>>* infos,
                           std::vector<std::string>* fullPaths) {
  // Empty names are skipped below but still count towards this limit.
  if (names.size() > static_cast<size_t>(kMaxIndexFiles)) return DbErrTooManyIndexes;
  for (const std::string& given : names) {
    if (given.empty()) continue;
    std::string name = given;
    AddDefaultExtension(name, "ENX");
    // The folder is joined as it stands, so it must end with its separator.
    if (FindLastSeparator(name) < 0) name = folder + name;

    files->push_back(std::make_unique<CipherFile>(std::string(), 0));
    CipherFile& file = *files->back();
    if (OpenWithRetry(file, name, access, share) != DbOk) return DbErrIndexOpenFailed;
    DbErrorCode rc = LockByte(file, kWholeFile, true);
    if (rc != DbOk) return rc;

    std::string path = file.GetFilePath();
    for (const std::string& earlier : *fullPaths) {
      // The full path shows when two different names lead to the same file.
      if (NamesEqualIgnoringCase(earlier, path)) rc = DbErrIndexAlreadyOpen;
    }
    auto info = std::make_unique<IndexInfo>();
    if (rc == DbOk) {
      fullPaths->push_back(path);
      rc = CheckIndexFile(file, descriptors, version, info.get());
    }
    // Released before the result is looked at, so a refused file does not stay locked.
    LockByte(file, kWholeFile, false);
    if (rc != DbOk) return rc;
    infos->push_back(std::move(info));
  }
  return DbOk;
}

bool IsIndexedField(const Database& database, int number) {
  for (int i = 0; i < database.IndexCount(); ++i) {
    const IndexInfo& info = *database.indexInfos[i];
    for (int k = 0; k < info.keyFieldCount; ++k)
      if (info.fieldNumbers[k] == number) return true;
  }
  return false;
}

// Joins the raw bytes of the key fields in key order. A field outside the record gives an empty
// key, which callers can tell by its size because a key length is at least 1.
std::vector<uint8_t> RecordKey(const Database& database, const IndexInfo& info,
                               const uint8_t* record, int recordSize) {
  std::vector<uint8_t> key;
  for (int k = 0; k < info.keyFieldCount; ++k) {
    const int number = info.fieldNumbers[k];
    if (number < 0 || static_cast<size_t>(number) >= database.descriptors.size()) return {};
    const FieldDescriptor& d = database.descriptors[number];
    const int64_t at = d.Offset(), width = d.RecordWidth();
    if (at < 0 || width < 0 || at + width > recordSize) return {};
    key.insert(key.end(), record + at, record + at + width);
  }
  return key;
}

DbErrorCode UpdateIndexesForWrite(Database& database, int number, const uint8_t* oldRecord,
                                  const uint8_t* newRecord, int record) {
  const int recordSize = database.header.RecordSize();
  const size_t n = static_cast<size_t>(database.IndexCount());
  // The keys each index moved, so that a later failure can move them back: the write then
  // leaves every index as it found it, never some moved and some not.
  struct Moved {
    size_t index;
    std::vector<uint8_t> oldKey, newKey;
  };
  std::vector<Moved> moved;
  DbErrorCode result = DbOk;
  for (size_t i = 0; i < n && result == DbOk; ++i) {
    const IndexInfo& info = *database.indexInfos[i];
    bool uses = false;
    for (int k = 0; k < info.keyFieldCount; ++k) uses |= info.fieldNumbers[k] == number;
    if (!uses) continue;
    Moved m{i, RecordKey(database, info, oldRecord, recordSize),
            RecordKey(database, info, newRecord, recordSize)};
    if (m.oldKey.size() != static_cast<size_t>(info.keyLength) ||
        m.newKey.size() != static_cast<size_t>(info.keyLength)) {
      // Leaves the loop instead of returning, so that the indexes already changed are still moved
      // back below.
      result = DbErrIndexUpdate;
      break;
    }
    IndexAccess access(*database.indexFiles[i], info);
    result = UpdateKey(access, m.oldKey.data(), m.newKey.data(), record);
    // Listed only after success: if indexes 0, 2 and 3 use the field and 3 fails, the loop below
    // restores 2, then 0.
    if (result == DbOk) moved.push_back(std::move(m));
  }
  if (result != DbOk) {
    for (auto it = moved.rbegin(); it != moved.rend(); ++it) {
      IndexAccess access(*database.indexFiles[it->index], *database.indexInfos[it->index]);
      // The keys change places to reverse the move. The caller still gets the first error,
      // whatever this call returns.
      UpdateKey(access, it->newKey.data(), it->oldKey.data(), record);
    }
  }
  return result;
}

}  // namespace tvdb
