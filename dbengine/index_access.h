// The page-access layer of one index update: header copies, an 18-page cache, allocation and
// freeing of pages, the update bracket that holds the whole-file lock, and a path-node pool.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "dbengine/engine_file.h"
#include "dbengine/errors.h"
#include "dbengine/index_file.h"
#include "dbengine/index_file_format.h"

namespace tvdb {

struct IndexHeader {
  uint8_t bytes[kIndexHeaderSize] = {};

  int32_t Get(int offset) const { return GetI32(bytes + offset); }
  void Set(int offset, int32_t v) { PutI32(bytes + offset, v); }
  int32_t PageCount() const { return Get(kIdxPageCountOffset); }
  int32_t FreeCount() const { return Get(kIdxFreeCountOffset); }
  int32_t FirstFree() const { return Get(kIdxFirstFreeOffset); }
  int32_t Root() const { return Get(kIdxRootOffset); }
  bool operator==(const IndexHeader& o) const {
    return std::memcmp(bytes, o.bytes, sizeof bytes) == 0;
  }
};

// One step of a descent path; position is an entry index in a leaf, a child index above.
struct PathNode {
  PathNode* up = nullptr;
  PathNode* down = nullptr;
  int32_t page = 0;
  int32_t count = 0;
  int32_t position = 0;
};

// Page transfers between index caches and files, counted for the benchmarks.
struct IndexPageTraffic {
  uint64_t pagesRead = 0;
  uint64_t pagesWritten = 0;
};
IndexPageTraffic& IndexTraffic();

// Page-sized buffers that outlive one update: each thread keeps those given back and hands
// them out again, so an update neither allocates nor zeroes its cache and working pages once
// the first has run. The contents of a buffer taken are unspecified.
class PageBuffer {
 public:
  PageBuffer() = default;
  ~PageBuffer();
  PageBuffer(const PageBuffer&) = delete;
  PageBuffer& operator=(const PageBuffer&) = delete;
  // Holds at least size bytes afterwards, the first keep of them as they were; false when
  // memory ran out.
  bool Reserve(size_t size, size_t keep = 0);
  uint8_t* data() { return data_; }

 private:
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

constexpr int kIndexCachePages = 18;
constexpr int kIndexEvictBatch = 3;
constexpr int kPathPoolLimit = 500;

inline uint8_t* EntryAt(uint8_t* page, int n, int keyLength) {
  return page + kPageEntriesOffset + n * EntrySize(keyLength);
}
inline uint8_t* EntryKey(uint8_t* page, int n, int keyLength) {
  return EntryAt(page, n, keyLength) + 4;
}
inline int32_t EntryValue(const uint8_t* page, int n, int keyLength) {
  return GetI32(page + kPageEntriesOffset + n * EntrySize(keyLength));
}

class IndexAccess {
 public:
  IndexAccess(EngineFile& file, const IndexInfo& info);
  ~IndexAccess();
  IndexAccess(const IndexAccess&) = delete;
  IndexAccess& operator=(const IndexAccess&) = delete;

  DbErrorCode BeginIndexUpdate();
  DbErrorCode EndIndexUpdate();
  // The operation inside the bracket failed: the outermost EndIndexUpdate then writes none of
  // it and puts back what evictions already wrote, so the file keeps the tree it had.
  void AbandonUpdate() { abandoned_ = true; }
  DbErrorCode ReadPage(int32_t n, uint8_t* buffer);
  DbErrorCode WritePage(int32_t n, const uint8_t* buffer);
  DbErrorCode EvictPages();
  DbErrorCode AllocatePage(int32_t* n, uint8_t* scratch);
  DbErrorCode FreePage(int32_t n, uint8_t* scratch);

  PathNode* NewPathNode();
  void ReleasePathNodes(PathNode* first);

  const IndexInfo& Info() const { return info_; }
  IndexHeader& Header() { return working_; }
  int CachedPageCount() const { return cachedCount_; }
  int32_t CachedPageNumber(int slot) const { return cachedNumbers_[slot]; }
  bool CachedPageDirty(int slot) const { return dirty_[slot] != 0; }
  int PoolSize() const { return poolCount_; }

 private:
  uint8_t* CachedPage(int slot) {
    return cache_.data() + static_cast<size_t>(slot) * info_.pageSize;
  }
  int FindCached(int32_t n) const;
  bool ValidLink(int32_t n) const { return n >= 1 && n < working_.PageCount(); }
  DbErrorCode WriteToFile(int32_t n, const uint8_t* buffer);
  // Keeps page n's bytes before the bracket first changes it; written: it reaches the file now.
  DbErrorCode KeepForUndo(int32_t n, const uint8_t* image, bool written);
  uint8_t* UndoRecord(int i);
  DbErrorCode FlushUpdate();
  DbErrorCode RollBack();
  void ForgetUpdate();

  EngineFile& file_;
  const IndexInfo& info_;
  int lockDepth_ = 0;
  PathNode* pool_ = nullptr;
  PathNode* poolLast_ = nullptr;
  int poolCount_ = 0;
  bool headerLoaded_ = false;
  IndexHeader working_;
  IndexHeader saved_;
  int cachedCount_ = 0;
  int32_t cachedNumbers_[kIndexCachePages] = {};
  uint8_t dirty_[kIndexCachePages] = {};
  PageBuffer cache_;
  bool abandoned_ = false;
  // Pages of the file as they were before this bracket overwrote them, to put back after a
  // failure; pages beyond the header's page count at the start need none.
  // Each record: the page number and whether the file's copy was overwritten (int32 each),
  // then the page's bytes.
  static constexpr size_t kUndoPrefix = 8;
  PageBuffer undo_;
  int undoCount_ = 0;
  int32_t pagesAtStart_ = 0;
  bool shrunk_ = false;  // the file is cut to the page count once the header is written
};

}  // namespace tvdb
