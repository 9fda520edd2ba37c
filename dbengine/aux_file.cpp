#include "dbengine/aux_file.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "dbengine/aux_file_format.h"
#include "dbengine/byte_order.h"
#include "dbengine/locks.h"

namespace tvdb {

namespace {

// Failures of the chain operations: a file failure's own code, anything else -59.
struct AuxFailure {
  DbErrorCode code;
};

// A short-lived handle on the auxiliary file for one chain operation, with its held-block list.
class AuxAccess {
 public:
  explicit AuxAccess(CipherFile& file) : file_(file) {
    uint64_t length = 0;
    if (file_.GetLength(&length) == 0) fileBlocks_ = length / kAuxBlockSize;
  }
  ~AuxAccess() {
    UnlockBlocks();
    if (headerLocked_) LockByte(file_, 0, false);
  }

  // Blocks the file holds: a chain through more blocks than this runs in a cycle.
  uint64_t FileBlocks() const { return fileBlocks_; }

  DbErrorCode LockBlockOnce(int32_t offset) {
    if (std::find(held_.begin(), held_.end(), offset) != held_.end()) return DbOk;
    DbErrorCode rc = LockByte(file_, offset, true);
    if (rc == DbOk) held_.push_back(offset);
    return rc;
  }
  DbErrorCode UnlockBlock(int32_t offset) {
    auto it = std::find(held_.begin(), held_.end(), offset);
    if (it == held_.end()) return DbOk;
    DbErrorCode rc = LockByte(file_, offset, false);
    if (rc == DbOk) held_.erase(it);
    return rc;
  }
  DbErrorCode UnlockBlocks() {
    DbErrorCode last = DbOk;
    for (int32_t offset : held_) {
      DbErrorCode rc = LockByte(file_, offset, false);
      if (rc != DbOk) last = rc;
    }
    held_.clear();
    return last;
  }
  DbErrorCode LockBlockHandOver(int32_t offset) {
    DbErrorCode rc = LockByte(file_, offset, true);
    if (rc != DbOk) return rc;
    if (held_.empty()) {
      held_.push_back(offset);
      return DbOk;
    }
    if (held_.front() == offset) return DbOk;  // already ours: a second lock merges with it
    rc = LockByte(file_, held_.front(), false);
    if (rc == DbOk) {
      held_.front() = offset;
      return DbOk;
    }
    LockByte(file_, offset, false);
    return rc;
  }

  // The header copy: read once, under the lock on byte 0, which stays held.
  DbErrorCode LoadHeader() {
    if (headerRead_) return DbOk;
    if (!headerLocked_) {
      DbErrorCode rc = LockByte(file_, 0, true);
      if (rc != DbOk) return rc;
      headerLocked_ = true;
    }
    Read(0, header_, kAuxHeaderSize);
    headerRead_ = true;
    return DbOk;
  }
  bool HeaderRead() const { return headerRead_; }
  int32_t H(int offset) const { return GetI32(header_ + offset); }
  void SetH(int offset, int32_t v) { PutI32(header_ + offset, v); }

  // Exact reads and writes; failures leave through AuxFailure.
  void Read(uint64_t position, uint8_t* buffer, int n) {
    int cause = file_.Seek(position);
    int got = 0;
    if (cause == 0) cause = file_.Read(buffer, n, &got);
    if (cause != 0) throw Failure(cause);
    if (got < n) throw AuxFailure{DbErrAuxAccess};
  }
  void Write(uint64_t position, const uint8_t* buffer, int n) {
    KeepForUndo(position / kAuxBlockSize);
    int cause = file_.Seek(position);
    if (cause == 0) cause = file_.Write(buffer, n);
    if (cause != 0) throw Failure(cause);
  }
  // The cut waits for the header: a header written after it could name blocks past the end.
  void CutAfterHeader(uint64_t length) { cutTo_ = length; }
  void WriteHeaderAndCut() {
    Write(0, header_, kAuxHeaderSize);
    // A failed cut leaves a file longer than its blocks, which the format allows.
    if (cutTo_ != 0) file_.SetLength(cutTo_);
  }
  // After a failure: every block this access overwrote gets its old bytes back, so the value
  // being written keeps its old form rather than a mix of both.
  void Undo() {
    for (auto it = undo_.rbegin(); it != undo_.rend(); ++it) {
      if (file_.Seek(it->first * kAuxBlockSize) == 0) file_.Write(it->second.data(), kAuxBlockSize);
    }
    undo_.clear();
  }

 private:
  static AuxFailure Failure(int cause) { return {FileErrorOr(cause, DbErrAuxAccess)}; }

  // A block beyond the file's end when the access began holds nothing to keep.
  void KeepForUndo(uint64_t block) {
    if (block >= fileBlocks_) return;
    for (const auto& kept : undo_)
      if (kept.first == block) return;
    std::array<uint8_t, kAuxBlockSize> image;
    Read(block * kAuxBlockSize, image.data(), kAuxBlockSize);
    undo_.push_back({block, image});
  }

  CipherFile& file_;
  uint64_t fileBlocks_ = 0;
  std::vector<int32_t> held_;
  bool headerLocked_ = false;
  bool headerRead_ = false;
  uint8_t header_[kAuxHeaderSize] = {};
  std::vector<std::pair<uint64_t, std::array<uint8_t, kAuxBlockSize>>> undo_;
  uint64_t cutTo_ = 0;
};

// The lock byte and file position of block b; blocks beyond what a lock offset can name
// cannot be in a sound file.
int32_t BlockOffset(int64_t b) {
  if (b <= 0 || b > INT32_MAX / kAuxBlockSize) throw AuxFailure{DbErrAuxAccess};
  return static_cast<int32_t>(b * kAuxBlockSize);
}

void Check(DbErrorCode rc) {
  if (rc != DbOk) throw AuxFailure{rc};
}

int32_t UsedBytes(const uint8_t* block) {
  const int32_t used = GetI32(block + kAuxUsedOffset);
  if (used < 0 || used > kAuxDataBytes) throw AuxFailure{DbErrAuxAccess};
  return used;
}

DbErrorCode ReadAuxChain(AuxAccess& access, int32_t first, std::vector<uint8_t>* value) {
  uint8_t block[kAuxBlockSize];
  try {
    uint64_t steps = 0;
    for (int32_t b = first; b > 0; b = GetI32(block + kAuxNextOffset)) {
      if (++steps > access.FileBlocks()) throw AuxFailure{DbErrAuxAccess};
      const int32_t offset = BlockOffset(b);
      Check(access.LockBlockHandOver(offset));
      access.Read(offset, block, kAuxBlockSize);
      const int32_t used = UsedBytes(block);
      value->insert(value->end(), block + kAuxDataOffset, block + kAuxDataOffset + used);
    }
  } catch (const AuxFailure& f) {
    return f.code;
  } catch (const std::bad_alloc&) {
    return DbErrAuxAccess;
  }
  return DbOk;
}

// Takes a block for the new value: from the free list's head, or a new one at the end.
int32_t TakeBlock(AuxAccess& access) {
  Check(access.LoadHeader());
  const int32_t freeCount = access.H(kAuxFreeCountOffset);
  if (freeCount > 0) {
    const int32_t f = access.H(kAuxFirstFreeOffset);
    uint8_t links[kAuxLinkBytes];
    access.Read(BlockOffset(f), links, kAuxLinkBytes);
    access.SetH(kAuxFirstFreeOffset, GetI32(links + kAuxNextOffset));
    access.SetH(kAuxFreeCountOffset, freeCount - 1);
    return f;
  }
  const int32_t f = access.H(kAuxBlockCountOffset);
  access.SetH(kAuxBlockCountOffset, f + 1);
  return f;
}

// Gives the old value's blocks from r on to the head of the free list.
bool GiveBack(AuxAccess& access, uint8_t* W, int32_t r) {
  Check(access.LoadHeader());
  std::memset(W, 0, kAuxBlockSize);
  access.UnlockBlocks();
  const int32_t blockCount = access.H(kAuxBlockCountOffset);
  bool lastAmong = false;
  int32_t k = 0;
  for (int32_t c = r;;) {
    if (static_cast<uint64_t>(k) >= std::max<uint64_t>(access.FileBlocks(), blockCount))
      throw AuxFailure{DbErrAuxAccess};
    if (c == blockCount - 1) lastAmong = true;
    const int32_t offset = BlockOffset(c);
    Check(access.LockBlockHandOver(offset));
    access.Read(offset, W, kAuxLinkBytes);
    UsedBytes(W);
    PutI32(W + kAuxUsedOffset, 0);
    if (k == 0) PutI32(W + kAuxPrevOffset, 0);
    const bool last = GetI32(W + kAuxNextOffset) == 0;
    if (last) {
      const int32_t head = access.H(kAuxFirstFreeOffset);
      PutI32(W + kAuxNextOffset, head);
      if (head != 0) {
        const int32_t headOffset = BlockOffset(head);
        Check(access.LockBlockOnce(headOffset));
        uint8_t links[kAuxLinkBytes];
        access.Read(headOffset, links, kAuxLinkBytes);
        PutI32(links + kAuxPrevOffset, c);
        access.Write(headOffset, links, kAuxLinkBytes);
        Check(access.UnlockBlock(headOffset));
      }
    }
    access.Write(offset, W, kAuxBlockSize);
    ++k;
    if (last) break;
    c = GetI32(W + kAuxNextOffset);
  }
  access.SetH(kAuxFreeCountOffset, access.H(kAuxFreeCountOffset) + k);
  access.SetH(kAuxFirstFreeOffset, r);
  access.UnlockBlocks();
  return lastAmong;
}

// The file's last blocks are free: unlink them from the free list and cut the file.
void Shrink(AuxAccess& access) {
  int32_t j = access.H(kAuxBlockCountOffset) - 1;
  AuxFailure failure{DbOk};
  try {
    for (; j >= 1; --j) {
      const int32_t offset = BlockOffset(j);
      Check(access.LockBlockHandOver(offset));
      uint8_t links[kAuxLinkBytes];
      access.Read(offset, links, kAuxLinkBytes);
      if (GetI32(links + kAuxUsedOffset) > 0) break;
      const int32_t prev = GetI32(links + kAuxPrevOffset), next = GetI32(links + kAuxNextOffset);
      const bool head = j == access.H(kAuxFirstFreeOffset);
      uint8_t other[kAuxLinkBytes];
      if (head) {
        access.SetH(kAuxFirstFreeOffset, next);
      } else if (prev != 0) {
        access.Read(BlockOffset(prev), other, kAuxLinkBytes);
        PutI32(other + kAuxNextOffset, next);
        access.Write(BlockOffset(prev), other, kAuxLinkBytes);
      }
      if (next != 0) {
        access.Read(BlockOffset(next), other, kAuxLinkBytes);
        PutI32(other + kAuxPrevOffset, head ? 0 : prev);
        access.Write(BlockOffset(next), other, kAuxLinkBytes);
      }
      access.SetH(kAuxFreeCountOffset, std::max(0, access.H(kAuxFreeCountOffset) - 1));
    }
  } catch (const AuxFailure& f) {
    failure = f;
  }
  if (j < 0) j = 0;
  access.SetH(kAuxBlockCountOffset, j + 1);
  access.CutAfterHeader(static_cast<uint64_t>(j + 1) * kAuxBlockSize);
  if (failure.code != DbOk) throw failure;
}

DbErrorCode WriteAuxChain(AuxAccess& access, const uint8_t* data, int n, int32_t oldFirst,
                          int32_t* newFirst, const AuxCommit& commit) {
  bool committed = false;
  *newFirst = 0;
  uint8_t W[kAuxBlockSize] = {};
  int32_t p = 0, r = oldFirst > 0 ? oldFirst : 0;
  try {
    uint64_t steps = 0;
    while (n > 0) {
      int32_t f;
      const bool fromOld = r != 0;
      if (fromOld) {
        if (++steps > access.FileBlocks()) throw AuxFailure{DbErrAuxAccess};
        f = r;
      } else {
        f = TakeBlock(access);
      }
      if (p == 0) *newFirst = f;
      const int32_t offset = BlockOffset(f);
      Check(access.LockBlockOnce(offset));
      if (fromOld) {
        uint8_t links[kAuxLinkBytes];
        access.Read(offset, links, kAuxLinkBytes);
        r = GetI32(links + kAuxNextOffset);
        if (r < 0) r = 0;
      }
      if (p != 0) {
        PutI32(W + kAuxNextOffset, f);
        access.Write(BlockOffset(p), W, kAuxBlockSize);
        Check(access.UnlockBlock(BlockOffset(p)));
      }
      const int count = std::min(n, kAuxDataBytes);
      std::memset(W, 0, kAuxBlockSize);
      std::memcpy(W + kAuxDataOffset, data, count);
      PutI32(W + kAuxUsedOffset, count);
      PutI32(W + kAuxPrevOffset, p);
      PutI32(W + kAuxNextOffset, 0);
      p = f;
      n -= count;
      data += count;
    }
    if (p != 0) access.Write(BlockOffset(p), W, kAuxBlockSize);
    if (commit) {
      Check(commit(static_cast<uint32_t>(*newFirst)));
      committed = true;
    }
    if (r != 0 && GiveBack(access, W, r)) Shrink(access);
    if (access.HeaderRead()) access.WriteHeaderAndCut();
  } catch (const AuxFailure& f) {
    access.Undo();
    if (committed) commit(static_cast<uint32_t>(oldFirst > 0 ? oldFirst : 0));
    return f.code;
  }
  return DbOk;
}

}  // namespace

DbErrorCode OpenAuxiliaryFile(const std::string& path, const std::string& password,
                              FileAccess access, FileShare share, int32_t version, bool readOnly,
                              std::unique_ptr<CipherFile>* out) {
  auto file = std::make_unique<CipherFile>(password, kAuxPlainPrefix);
  if (OpenWithRetry(*file, path, access, share) != DbOk) return DbErrAuxReadFailed;
  DbErrorCode rc = LockByte(*file, kWholeFile, true);
  if (rc != DbOk) return rc;

  rc = [&]() -> DbErrorCode {
    uint8_t h[kAuxHeaderSize];
    int got = 0;
    if (file->Seek(0) != 0 || file->Read(h, kAuxHeaderSize, &got) != 0) return DbErrOpenFailed;
    if (got < kAuxHeaderSize) return DbErrAuxReadFailed;
    const int32_t blocks = GetI32(h + kAuxBlockCountOffset);
    const int32_t freeCount = GetI32(h + kAuxFreeCountOffset);
    const int32_t firstFree = GetI32(h + kAuxFirstFreeOffset);
    if (static_cast<uint32_t>(GetI32(h + kAuxMagicOffset)) != kAuxMagic || blocks < 1 ||
        freeCount < 0 || freeCount > blocks - 1 || firstFree < 0 || firstFree > blocks - 1)
      return DbErrAuxReadFailed;
    if (GetI32(h + kAuxVersionOffset) != version) return DbErrAuxVersion;
    uint64_t length = 0;
    if (file->GetLength(&length) != 0) return DbErrOpenFailed;
    const uint64_t whole = length / kAuxBlockSize;
    if (whole < static_cast<uint64_t>(blocks)) {
      if (readOnly) return DbErrNotAux;
      // Block 0 always counts: a file cut inside its header block still keeps the header.
      int32_t repaired = static_cast<int32_t>(std::max<uint64_t>(whole, 1));
      uint8_t bytes[4];
      PutI32(bytes, repaired);
      if (file->Seek(kAuxBlockCountOffset) != 0 || file->Write(bytes, 4) != 0)
        return DbErrOpenFailed;
    }
    return DbOk;
  }();
  LockByte(*file, kWholeFile, false);
  if (rc != DbOk) return rc;
  *out = std::move(file);
  return DbOk;
}

DbErrorCode ReadAuxValue(CipherFile& aux, uint32_t firstBlock, std::vector<uint8_t>* value) {
  value->clear();
  if (firstBlock == 0) return DbOk;
  AuxAccess access(aux);
  return ReadAuxChain(access, static_cast<int32_t>(firstBlock), value);
}

DbErrorCode WriteAuxValue(CipherFile& aux, const uint8_t* data, int length, uint32_t oldFirst,
                          uint32_t* newFirst, const AuxCommit& commit) {
  *newFirst = 0;
  AuxAccess access(aux);
  int32_t first = 0;
  DbErrorCode rc =
      WriteAuxChain(access, data, length, static_cast<int32_t>(oldFirst), &first, commit);
  *newFirst = static_cast<uint32_t>(first);
  return rc;
}

}  // namespace tvdb
