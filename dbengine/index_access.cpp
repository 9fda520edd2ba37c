#include "dbengine/index_access.h"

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
  if (headerLoaded_) return DbOk;
  int cause = file_.Seek(0);
  if (cause != 0) return IndexFileFailure(cause);
  int got = 0;
  cause = file_.Read(working_.bytes, kIndexHeaderSize, &got);
  if (cause != 0) return IndexFileFailure(cause);
  if (got < kIndexHeaderSize) return DbErrIndexAccess;
  saved_ = working_;
  headerLoaded_ = true;
  return DbOk;
}

DbErrorCode IndexAccess::EndIndexUpdate() {
  DbErrorCode result = DbOk;
  if (headerLoaded_ && !(working_ == saved_)) {
    int cause = file_.Seek(0);
    if (cause == 0) cause = file_.Write(working_.bytes, kIndexHeaderSize);
    if (cause != 0)
      result = IndexFileFailure(cause);
    else
      saved_ = working_;
  }
  if (lockDepth_ <= 0) return result;
  if (lockDepth_ >= 2) {
    --lockDepth_;
    return result;
  }
  for (int slot = 0; slot < cachedCount_; ++slot) {
    if (!dirty_[slot]) continue;
    DbErrorCode rc = WriteToFile(cachedNumbers_[slot], CachedPage(slot));
    if (rc != DbOk) {
      if (result == DbOk) result = rc;
      break;
    }
    dirty_[slot] = 0;
  }
  LockByte(file_, kWholeFile, false);
  lockDepth_ = 0;
  return result;
}

int IndexAccess::FindCached(int32_t n) const {
  for (int slot = 0; slot < cachedCount_; ++slot)
    if (cachedNumbers_[slot] == n) return slot;
  return -1;
}

DbErrorCode IndexAccess::WriteToFile(int32_t n, const uint8_t* buffer) {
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
  if (cache_.empty()) {
    try {
      cache_.resize(static_cast<size_t>(kIndexCachePages) * info_.pageSize);
    } catch (const std::bad_alloc&) {
      return DbErrOutOfMemory;
    }
  }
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

DbErrorCode IndexAccess::AllocatePage(int32_t* n, uint8_t* scratch) {
  if (working_.FreeCount() <= 0) {
    *n = working_.PageCount();
    working_.Set(kIdxPageCountOffset, working_.PageCount() + 1);
    return DbOk;
  }
  const int32_t first = working_.FirstFree();
  DbErrorCode rc = ReadPage(first, scratch);
  if (rc != DbOk) return rc;
  *n = first;
  working_.Set(kIdxFirstFreeOffset, GetI32(scratch + kFreeNextOffset));
  working_.Set(kIdxFreeCountOffset, working_.FreeCount() - 1);
  return DbOk;
}

DbErrorCode IndexAccess::FreePage(int32_t n, uint8_t* scratch) {
  const int P = info_.pageSize;
  std::vector<uint8_t> own;
  if (scratch == nullptr) {
    try {
      own.resize(P);
    } catch (const std::bad_alloc&) {
      return DbErrOutOfMemory;
    }
    scratch = own.data();
  }
  DbErrorCode rc;
  if (n != working_.PageCount() - 1) {
    const int32_t first = working_.FirstFree();
    if (working_.FreeCount() > 0) {
      if ((rc = ReadPage(first, scratch)) != DbOk) return rc;
      PutI32(scratch + kFreePrevOffset, n);
      if ((rc = WritePage(first, scratch)) != DbOk) return rc;
    }
    std::memset(scratch, 0, P);
    PutI16(scratch + kPageFlagsOffset, kPageFree);
    PutI32(scratch + kFreeNextOffset, first);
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
  int cause = file_.SetLength(static_cast<uint64_t>(count) * static_cast<uint64_t>(P));
  return cause != 0 ? IndexFileFailure(cause) : DbOk;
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
