#include "dbengine/index_access.h"

#include <algorithm>
#include <new>

#include "dbengine/locks.h"

namespace tvdb {

IndexPageTraffic& IndexTraffic() {
  static IndexPageTraffic traffic;
  return traffic;
}

namespace {

// A file operation's failure as the index layer reports it.
DbErrorCode IndexFileFailure(int cause) {
  return FileErrorOr(cause, DbErrIndexAccess);
}

}  // namespace

namespace {

// The buffers given back on this thread, kept for the next update. A handful is all a thread
// needs: the cache, the undo log and the tree's working pages of one or two live updates.
struct BufferPool {
  struct Entry {
    uint8_t* data;
    size_t size;
  };
  std::vector<Entry> free;
  ~BufferPool() {
    for (Entry& e : free) delete[] e.data;
  }
};
constexpr size_t kPoolKeeps = 16;

BufferPool& Pool() {
  thread_local BufferPool pool;
  return pool;
}

}  // namespace

PageBuffer::~PageBuffer() {
  if (data_ == nullptr) return;
  BufferPool& pool = Pool();
  if (pool.free.size() < kPoolKeeps) {
    try {
      pool.free.push_back({data_, size_});
      return;
    } catch (const std::bad_alloc&) {
    }
  }
  delete[] data_;
}

bool PageBuffer::Reserve(size_t size, size_t keep) {
  if (size <= size_) return true;
  BufferPool& pool = Pool();
  // The smallest that fits, so that a page buffer does not take a whole cache.
  size_t best = pool.free.size();
  for (size_t i = 0; i < pool.free.size(); ++i)
    if (pool.free[i].size >= size &&
        (best == pool.free.size() || pool.free[i].size < pool.free[best].size))
      best = i;
  uint8_t* found = nullptr;
  size_t foundSize = 0;
  if (best < pool.free.size()) {
    found = pool.free[best].data;
    foundSize = pool.free[best].size;
    pool.free.erase(pool.free.begin() + static_cast<std::ptrdiff_t>(best));
  }
  if (found == nullptr) {
    // Grown by half again, so that a growing undo log is copied a few times only.
    foundSize = std::max(size, size_ + size_ / 2);
    found = new (std::nothrow) uint8_t[foundSize];
    if (found == nullptr) return false;
  }
  if (keep > 0) std::memcpy(found, data_, std::min(keep, size_));
  PageBuffer old;
  old.data_ = data_;
  old.size_ = size_;  // back to the pool
  data_ = found;
  size_ = foundSize;
  return true;
}

IndexAccess::IndexAccess(EngineFile& file, const IndexInfo& info) : file_(file), info_(info) {}

IndexAccess::~IndexAccess() {
  if (lockDepth_ > 0) LockByte(file_, kWholeFile, false);
  while (pool_ != nullptr) {
    PathNode* next = pool_->down;
    delete pool_;
    pool_ = next;
  }
}

DbErrorCode IndexAccess::BeginIndexUpdate() {
  if (lockDepth_ <= 0) {
    DbErrorCode rc = LockByte(file_, kWholeFile, true);
    if (rc != DbOk) return rc;
  }
  ++lockDepth_;
  if (lockDepth_ == 1) {
    abandoned_ = false;
    undoCount_ = 0;
    shrunk_ = false;
    pagesAtStart_ = working_.PageCount();
  }
  if (headerLoaded_) return DbOk;
  int cause = file_.Seek(0);
  if (cause != 0) return IndexFileFailure(cause);
  int got = 0;
  cause = file_.Read(working_.bytes, kIndexHeaderSize, &got);
  if (cause != 0) return IndexFileFailure(cause);
  if (got < kIndexHeaderSize) return DbErrIndexAccess;
  saved_ = working_;
  pagesAtStart_ = working_.PageCount();
  headerLoaded_ = true;
  return DbOk;
}

// Nothing reaches the file before the outermost level ends (but for evictions, which the undo
// log covers): the pages first, the header last, the cut of a shrunk file after it. A process
// that dies at any moment therefore leaves a header that the file's length agrees with.
DbErrorCode IndexAccess::EndIndexUpdate() {
  if (lockDepth_ <= 0) return DbOk;
  if (lockDepth_ >= 2) {
    --lockDepth_;
    return DbOk;
  }
  const DbErrorCode result = abandoned_ ? RollBack() : FlushUpdate();
  LockByte(file_, kWholeFile, false);
  lockDepth_ = 0;
  return result;
}

DbErrorCode IndexAccess::FlushUpdate() {
  // New pages first: until the header names them, writing them changes no tree.
  for (bool fresh : {true, false}) {
    for (int slot = 0; slot < cachedCount_; ++slot) {
      if (!dirty_[slot] || (cachedNumbers_[slot] >= pagesAtStart_) != fresh) continue;
      DbErrorCode rc = WriteToFile(cachedNumbers_[slot], CachedPage(slot));
      if (rc != DbOk) {
        RollBack();
        return rc;
      }
      dirty_[slot] = 0;
    }
  }
  if (headerLoaded_ && !(working_ == saved_)) {
    int cause = file_.Seek(0);
    if (cause == 0) cause = file_.Write(working_.bytes, kIndexHeaderSize);
    if (cause != 0) {
      RollBack();
      return IndexFileFailure(cause);
    }
    saved_ = working_;
  }
  // The header no longer names the pages past the end: a failed cut leaves a longer file,
  // which the format allows, and loses nothing.
  if (shrunk_)
    file_.SetLength(static_cast<uint64_t>(working_.PageCount()) *
                    static_cast<uint64_t>(info_.pageSize));
  ForgetUpdate();
  return DbOk;
}

// Puts back every page this bracket wrote to the file and drops what it changed in memory.
DbErrorCode IndexAccess::RollBack() {
  DbErrorCode result = DbOk;
  for (int i = undoCount_ - 1; i >= 0; --i) {
    const uint8_t* at = UndoRecord(i);
    if (GetI32(at + 4) == 0) continue;  // kept, but never overwritten
    int cause = file_.Seek(static_cast<uint64_t>(GetI32(at)) * info_.pageSize);
    if (cause == 0) cause = file_.Write(at + kUndoPrefix, info_.pageSize);
    if (cause != 0) result = IndexFileFailure(cause);
  }
  working_ = saved_;
  cachedCount_ = 0;
  ForgetUpdate();
  return result;
}

void IndexAccess::ForgetUpdate() {
  abandoned_ = false;
  undoCount_ = 0;
  shrunk_ = false;
  pagesAtStart_ = working_.PageCount();
}

int IndexAccess::FindCached(int32_t n) const {
  for (int slot = 0; slot < cachedCount_; ++slot)
    if (cachedNumbers_[slot] == n) return slot;
  return -1;
}

// Records page n as the file holds it before this bracket first overwrites it: from image
// when the caller knows it, else read from the file.
uint8_t* IndexAccess::UndoRecord(int i) {
  return undo_.data() + static_cast<size_t>(i) * (kUndoPrefix + info_.pageSize);
}

DbErrorCode IndexAccess::KeepForUndo(int32_t n, const uint8_t* image, bool written) {
  if (n >= pagesAtStart_ || n < 0) return DbOk;
  for (int i = 0; i < undoCount_; ++i) {
    uint8_t* at = UndoRecord(i);
    if (GetI32(at) != n) continue;
    if (written) PutI32(at + 4, 1);
    return DbOk;
  }
  const size_t P = static_cast<size_t>(info_.pageSize), record = kUndoPrefix + P;
  const size_t used = static_cast<size_t>(undoCount_) * record;
  if (!undo_.Reserve(used + record, used)) return DbErrOutOfMemory;
  uint8_t* at = undo_.data() + used;
  PutI32(at, n);
  PutI32(at + 4, written ? 1 : 0);
  if (image != nullptr) {
    std::memcpy(at + kUndoPrefix, image, P);
  } else {
    int cause = file_.Seek(static_cast<uint64_t>(n) * P);
    int got = 0;
    if (cause == 0) cause = file_.Read(at + kUndoPrefix, info_.pageSize, &got);
    if (cause != 0) return IndexFileFailure(cause);
    if (got < info_.pageSize) return DbErrIndexAccess;
  }
  ++undoCount_;
  return DbOk;
}

DbErrorCode IndexAccess::WriteToFile(int32_t n, const uint8_t* buffer) {
  DbErrorCode rc = KeepForUndo(n, nullptr, true);
  if (rc != DbOk) return rc;
  int cause = file_.Seek(static_cast<uint64_t>(n) * static_cast<uint64_t>(info_.pageSize));
  if (cause == 0) cause = file_.Write(buffer, info_.pageSize);
  if (cause != 0) return IndexFileFailure(cause);
  ++IndexTraffic().pagesWritten;
  return DbOk;
}

DbErrorCode IndexAccess::ReadPage(int32_t n, uint8_t* buffer) {
  const int P = info_.pageSize;
  int slot = FindCached(n);
  if (slot >= 0) {
    std::memcpy(buffer, CachedPage(slot), P);
    return DbOk;
  }
  if (n < 0) return DbErrIndexAccess;
  int cause = file_.Seek(static_cast<uint64_t>(n) * static_cast<uint64_t>(P));
  if (cause != 0) return IndexFileFailure(cause);
  int got = 0;
  cause = file_.Read(buffer, P, &got);
  if (cause != 0) return IndexFileFailure(cause);
  if (got < P) return DbErrIndexAccess;
  ++IndexTraffic().pagesRead;
  DbErrorCode rc = EvictPages();
  if (rc != DbOk) return rc;
  slot = cachedCount_++;
  cachedNumbers_[slot] = n;
  dirty_[slot] = 0;
  std::memcpy(CachedPage(slot), buffer, P);
  return DbOk;
}

DbErrorCode IndexAccess::WritePage(int32_t n, const uint8_t* buffer) {
  const int P = info_.pageSize;
  int slot = FindCached(n);
  if (slot >= 0) {
    // A clean cached page is the file's own image: keep it before the first change.
    if (!dirty_[slot]) {
      DbErrorCode rc = KeepForUndo(n, CachedPage(slot), false);
      if (rc != DbOk) return rc;
    }
    dirty_[slot] = 1;
    std::memcpy(CachedPage(slot), buffer, P);
    return DbOk;
  }
  DbErrorCode rc = EvictPages();
  if (rc != DbOk) return rc;
  slot = cachedCount_++;
  cachedNumbers_[slot] = n;
  dirty_[slot] = 1;
  std::memcpy(CachedPage(slot), buffer, P);
  return DbOk;
}

DbErrorCode IndexAccess::EvictPages() {
  if (!cache_.Reserve(static_cast<size_t>(kIndexCachePages) * info_.pageSize))
    return DbErrOutOfMemory;
  if (cachedCount_ < kIndexCachePages) return DbOk;
  for (int slot = 0; slot < kIndexEvictBatch; ++slot) {
    if (!dirty_[slot]) continue;
    DbErrorCode rc = WriteToFile(cachedNumbers_[slot], CachedPage(slot));
    if (rc != DbOk) return rc;
    dirty_[slot] = 0;  // written: dropping it below loses nothing even if a later one fails
  }
  const int keep = cachedCount_ - kIndexEvictBatch;
  std::memmove(cachedNumbers_, cachedNumbers_ + kIndexEvictBatch, keep * sizeof(int32_t));
  std::memmove(dirty_, dirty_ + kIndexEvictBatch, keep);
  std::memmove(CachedPage(0), CachedPage(kIndexEvictBatch),
               static_cast<size_t>(keep) * info_.pageSize);
  cachedCount_ = keep;
  return DbOk;
}

// A free-list link read from a damaged file may name the header, a page outside the file or a
// page in use: taking or linking such a page would overwrite the header or a live page.
DbErrorCode IndexAccess::AllocatePage(int32_t* n, uint8_t* scratch) {
  if (working_.FreeCount() <= 0) {
    *n = working_.PageCount();
    working_.Set(kIdxPageCountOffset, working_.PageCount() + 1);
    return DbOk;
  }
  const int32_t first = working_.FirstFree();
  if (!ValidLink(first)) return DbErrNotIndex;
  DbErrorCode rc = ReadPage(first, scratch);
  if (rc != DbOk) return rc;
  const int32_t next = GetI32(scratch + kFreeNextOffset);
  if ((GetI16(scratch + kPageFlagsOffset) & kPageFree) == 0 || next == first ||
      (next != 0 && !ValidLink(next)))
    return DbErrNotIndex;
  *n = first;
  working_.Set(kIdxFirstFreeOffset, next);
  working_.Set(kIdxFreeCountOffset, working_.FreeCount() - 1);
  return DbOk;
}

DbErrorCode IndexAccess::FreePage(int32_t n, uint8_t* scratch) {
  const int P = info_.pageSize;
  PageBuffer own;
  if (scratch == nullptr) {
    if (!own.Reserve(static_cast<size_t>(P))) return DbErrOutOfMemory;
    scratch = own.data();
  }
  if (!ValidLink(n)) return DbErrNotIndex;
  DbErrorCode rc;
  if (n != working_.PageCount() - 1) {
    const int32_t first = working_.FirstFree();
    if (working_.FreeCount() > 0) {
      if (!ValidLink(first) || first == n) return DbErrNotIndex;
      if ((rc = ReadPage(first, scratch)) != DbOk) return rc;
      if ((GetI16(scratch + kPageFlagsOffset) & kPageFree) == 0) return DbErrNotIndex;
      PutI32(scratch + kFreePrevOffset, n);
      if ((rc = WritePage(first, scratch)) != DbOk) return rc;
    }
    std::memset(scratch, 0, P);
    PutI16(scratch + kPageFlagsOffset, kPageFree);
    PutI32(scratch + kFreeNextOffset, working_.FreeCount() > 0 ? first : 0);
    if ((rc = WritePage(n, scratch)) != DbOk) return rc;
    working_.Set(kIdxFirstFreeOffset, n);
    working_.Set(kIdxFreeCountOffset, working_.FreeCount() + 1);
    return DbOk;
  }

  // The last page: shrink past it and past every free page directly below it.
  int32_t p = n - 1;
  for (; p > 1; --p) {
    if ((rc = ReadPage(p, scratch)) != DbOk) return rc;
    if ((GetI16(scratch + kPageFlagsOffset) & kPageFree) == 0) break;
    int32_t prev = GetI32(scratch + kFreePrevOffset);
    const int32_t next = GetI32(scratch + kFreeNextOffset);
    if ((prev != 0 && !ValidLink(prev)) || (next != 0 && !ValidLink(next))) return DbErrNotIndex;
    if (p == working_.FirstFree()) {
      working_.Set(kIdxFirstFreeOffset, next);
      prev = 0;
    } else if (prev != 0) {
      if ((rc = ReadPage(prev, scratch)) != DbOk) return rc;
      PutI32(scratch + kFreeNextOffset, next);
      if ((rc = WritePage(prev, scratch)) != DbOk) return rc;
    }
    if (next != 0) {
      if ((rc = ReadPage(next, scratch)) != DbOk) return rc;
      PutI32(scratch + kFreePrevOffset, prev);
      if ((rc = WritePage(next, scratch)) != DbOk) return rc;
    }
    if (working_.FreeCount() > 0) working_.Set(kIdxFreeCountOffset, working_.FreeCount() - 1);
  }
  const int32_t count = p + 1;
  working_.Set(kIdxPageCountOffset, count);
  // A free list that still names a page past the new end was not a list of free pages.
  if (working_.FirstFree() >= count) return DbErrNotIndex;
  int kept = 0;
  for (int slot = 0; slot < cachedCount_; ++slot) {
    if (cachedNumbers_[slot] >= count) continue;
    if (kept != slot) {
      cachedNumbers_[kept] = cachedNumbers_[slot];
      dirty_[kept] = dirty_[slot];
      std::memcpy(CachedPage(kept), CachedPage(slot), P);
    }
    ++kept;
  }
  cachedCount_ = kept;
  shrunk_ = true;
  return DbOk;
}

PathNode* IndexAccess::NewPathNode() {
  PathNode* node = pool_;
  if (node != nullptr) {
    pool_ = node->down;
    if (pool_ == nullptr) poolLast_ = nullptr;
    --poolCount_;
  } else {
    node = new (std::nothrow) PathNode;
    if (node == nullptr) return nullptr;
  }
  *node = PathNode{};
  return node;
}

void IndexAccess::ReleasePathNodes(PathNode* first) {
  if (first == nullptr) return;
  if (first->up != nullptr) first->up->down = nullptr;  // the chain leaves its path
  first->up = nullptr;
  int n = 0;
  PathNode* last = first;
  for (PathNode* p = first; p != nullptr; p = p->down) {
    ++n;
    last = p;
  }
  if (pool_ == nullptr) {
    pool_ = first;
    poolLast_ = last;
    poolCount_ = n;
  } else if (poolCount_ < kPathPoolLimit) {
    poolLast_->down = first;
    first->up = poolLast_;
    poolLast_ = last;
    poolCount_ += n;
  } else {
    while (first != nullptr) {
      PathNode* next = first->down;
      delete first;
      first = next;
    }
  }
}

}  // namespace tvdb
