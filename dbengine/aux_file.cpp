#include "dbengine/aux_file.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "dbengine/aux_file_format.h"
#include "dbengine/byte_order.h"
#include "dbengine/locks.h"

namespace tvdb {

namespace {

// Failures of the chain operations: a file failure's own code, anything else -59.
struct AuxFailure {
  DbErrorCode code;
};

[[noreturn]] void Damaged() {
  throw AuxFailure{DbErrAuxAccess};
}

void Check(DbErrorCode rc) {
  if (rc != DbOk) throw AuxFailure{rc};
}

// A short-lived handle on the auxiliary file for one chain operation, with its held-block list.
class AuxAccess {
 public:
  explicit AuxAccess(CipherFile& file) : file_(file) {}
  ~AuxAccess() {
    UnlockBlocks();
    if (headerLocked_) LockByte(file_, 0, false);
  }

  DbErrorCode LockBlockOnce(int32_t offset) {
    if (std::find(held_.begin(), held_.end(), offset) != held_.end()) return DbOk;
    DbErrorCode rc = LockByte(file_, offset, true);
    if (rc == DbOk) held_.push_back(offset);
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
  void LoadHeader() {
    if (headerRead_) return;
    if (!headerLocked_) {
      Check(LockByte(file_, 0, true));
      headerLocked_ = true;
    }
    Read(0, header_, kAuxHeaderSize);
    headerRead_ = true;
  }
  bool HeaderRead() const { return headerRead_; }
  int32_t H(int offset) const { return GetI32(header_ + offset); }
  void SetH(int offset, int32_t v) { PutI32(header_ + offset, v); }
  void WriteHeader() { Write(0, header_, kAuxHeaderSize); }

  // Whole blocks the file holds now (read under the header lock, so no one else is adding).
  uint64_t FileBlocks() {
    uint64_t length = 0;
    int cause = file_.GetLength(&length);
    if (cause != 0) throw Failure(cause);
    return length / kAuxBlockSize;
  }

  // Exact reads and writes; failures leave through AuxFailure.
  void Read(uint64_t position, uint8_t* buffer, int n) {
    int cause = file_.Seek(position);
    int got = 0;
    if (cause == 0) cause = file_.Read(buffer, n, &got);
    if (cause != 0) throw Failure(cause);
    if (got < n) Damaged();
  }
  // Keeps the bytes it overwrites, for Undo.
  void Write(uint64_t position, const uint8_t* buffer, int n) {
    Keep(position, n);
    int cause = file_.Seek(position);
    if (cause == 0) cause = file_.Write(buffer, n);
    if (cause != 0) throw Failure(cause);
  }
  // A failed cut leaves the file longer than its blocks, which the format allows.
  void Cut(uint64_t length) { file_.SetLength(length); }

  // After a failed write: every byte this access overwrote gets its old value back, in reverse
  // order, and a file it made longer its old length, so the value keeps its old form rather
  // than a mix of both. The file has failed once already; a second failure is not reported.
  void Undo() {
    for (auto it = kept_.rbegin(); it != kept_.rend(); ++it)
      if (file_.Seek(it->position) == 0)
        file_.Write(it->bytes.data(), static_cast<int>(it->bytes.size()));
    kept_.clear();
    if (lengthBefore_) file_.SetLength(*lengthBefore_);
    lengthBefore_.reset();
  }

 private:
  static AuxFailure Failure(int cause) { return {FileErrorOr(cause, DbErrAuxAccess)}; }

  struct Kept {
    uint64_t position;
    std::vector<uint8_t> bytes;
  };
  void Keep(uint64_t position, int n) {
    Kept kept{position, std::vector<uint8_t>(static_cast<size_t>(n))};
    int got = 0;
    int cause = file_.Seek(position);
    if (cause == 0) cause = file_.Read(kept.bytes.data(), n, &got);
    if (cause != 0) throw Failure(cause);
    if (got < n && !lengthBefore_) {  // this write makes the file longer
      uint64_t length = 0;
      if ((cause = file_.GetLength(&length)) != 0) throw Failure(cause);
      lengthBefore_ = length;
    }
    kept.bytes.resize(static_cast<size_t>(got));
    if (got > 0) kept_.push_back(std::move(kept));
  }

  CipherFile& file_;
  std::vector<int32_t> held_;
  bool headerLocked_ = false;
  bool headerRead_ = false;
  uint8_t header_[kAuxHeaderSize] = {};
  std::vector<Kept> kept_;
  std::optional<uint64_t> lengthBefore_;
};

// The lock byte and file position of block b. Block 0 is the header, and blocks beyond what a
// lock offset can name cannot be in a sound file: a link to either is damage.
int32_t BlockOffset(int64_t b) {
  if (b <= 0 || b > INT32_MAX / kAuxBlockSize) Damaged();
  return static_cast<int32_t>(b * kAuxBlockSize);
}

// A block's first 12 bytes.
struct Links {
  int32_t prev = 0, next = 0, used = 0;
};

Links DecodeLinks(const uint8_t* b) {
  Links l{GetI32(b + kAuxPrevOffset), GetI32(b + kAuxNextOffset), GetI32(b + kAuxUsedOffset)};
  if (l.used < 0 || l.used > kAuxDataBytes) Damaged();
  return l;
}

void EncodeLinks(const Links& l, uint8_t* b) {
  PutI32(b + kAuxPrevOffset, l.prev);
  PutI32(b + kAuxNextOffset, l.next);
  PutI32(b + kAuxUsedOffset, l.used);
}

DbErrorCode ReadAuxChain(AuxAccess& access, int32_t first, std::vector<uint8_t>* value) {
  uint8_t block[kAuxBlockSize];
  try {
    std::unordered_set<int32_t> visited;
    for (int32_t b = first; b != 0; b = GetI32(block + kAuxNextOffset)) {
      const int32_t offset = BlockOffset(b);
      if (!visited.insert(b).second) Damaged();  // a cycle
      Check(access.LockBlockHandOver(offset));
      access.Read(offset, block, kAuxBlockSize);
      const int32_t used = DecodeLinks(block).used;
      value->insert(value->end(), block + kAuxDataOffset, block + kAuxDataOffset + used);
    }
  } catch (const AuxFailure& f) {
    return f.code;
  } catch (const std::bad_alloc&) {
    return DbErrAuxAccess;
  }
  return DbOk;
}

// One chain write, worked out and checked in full before its first byte is written, so that a
// damaged chain, free list or header fails with -59 and leaves the old value as it was. Then
// the writes, in this order: the new chain's blocks; the record's number (nameRecord_); the
// blocks given back and the free list's unlinking on a shrink; the header; the cut. So the
// record never names a freed block and the header never counts a block the file lacks; a
// failure on the way puts back what was written (RollBack).
class ChainWrite {
 public:
  ChainWrite(AuxAccess& access, const AuxCommit& nameRecord)
      : access_(access), nameRecord_(nameRecord) {}

  void Plan(int n, int32_t oldFirst) {
    WalkOldChain(oldFirst);
    const size_t needed = n > 0 ? (static_cast<size_t>(n) + kAuxDataBytes - 1) / kAuxDataBytes : 0;
    newChain_.assign(oldChain_.begin(), oldChain_.begin() + std::min(needed, oldChain_.size()));
    if (needed == oldChain_.size()) return;  // the old chain fits exactly: no header needed
    LoadHeader();
    while (newChain_.size() < needed) newChain_.push_back(TakeBlock());
    if (oldChain_.size() > needed && GiveBack(needed)) PlanShrink();
    if (freeCount_ > blockCount_ - 1 || firstFree_ > blockCount_ - 1) Damaged();
  }

  void Commit(const uint8_t* data, int n) {
    WriteNewChain(data, n);
    if (nameRecord_) {
      named_ = true;  // a naming that fails half way is put back too
      Check(nameRecord_(static_cast<uint32_t>(NewFirst())));
    }
    uint8_t w[kAuxBlockSize];
    for (const Staged& s : staged_) {
      std::memset(w, 0, kAuxBlockSize);
      EncodeLinks(s.links, w);
      access_.Write(BlockOffset(s.block), w, s.bytes);
    }
    if (!access_.HeaderRead()) return;
    access_.SetH(kAuxBlockCountOffset, blockCount_);
    access_.SetH(kAuxFreeCountOffset, freeCount_);
    access_.SetH(kAuxFirstFreeOffset, firstFree_);
    access_.WriteHeader();
    if (shrink_) access_.Cut(static_cast<uint64_t>(blockCount_) * kAuxBlockSize);
  }

  // After a failure in Plan or Commit: the blocks and the record as they were.
  void RollBack() {
    access_.Undo();
    if (named_) nameRecord_(oldChain_.empty() ? 0 : static_cast<uint32_t>(oldChain_.front()));
  }

  int32_t NewFirst() const { return newChain_.empty() ? 0 : newChain_.front(); }

 private:
  struct Staged {
    int32_t block;
    int bytes;  // 12: the links only; 512: the links and zero data
    Links links;
  };

  void WriteNewChain(const uint8_t* data, int n) {
    uint8_t w[kAuxBlockSize];
    for (size_t i = 0; i < newChain_.size(); ++i) {
      const int count = std::min(n, kAuxDataBytes);
      std::memset(w, 0, kAuxBlockSize);
      EncodeLinks(
          {i > 0 ? newChain_[i - 1] : 0, i + 1 < newChain_.size() ? newChain_[i + 1] : 0, count},
          w);
      std::memcpy(w + kAuxDataOffset, data, count);
      access_.Write(BlockOffset(newChain_[i]), w, kAuxBlockSize);
      data += count;
      n -= count;
    }
  }

  // The block's links as they will be once the staged writes are made.
  Links& LinksOf(int32_t b) {
    auto it = links_.find(b);
    if (it != links_.end()) return it->second;
    uint8_t raw[kAuxLinkBytes];
    access_.Read(BlockOffset(b), raw, kAuxLinkBytes);
    return links_.emplace(b, DecodeLinks(raw)).first->second;
  }
  void Stage(int32_t b, int bytes) { staged_.push_back({b, bytes, LinksOf(b)}); }
  void Lock(int32_t b) { Check(access_.LockBlockOnce(BlockOffset(b))); }
  // A block newly met by this write: in range and on no chain or list met before.
  void Visit(int32_t b, int32_t limit) {
    if (b <= 0 || b >= limit || !visited_.insert(b).second) Damaged();
  }

  void WalkOldChain(int32_t first) {
    for (int32_t b = first; b != 0; b = LinksOf(b).next) {
      Visit(b, INT32_MAX);
      Lock(b);
      LinksOf(b);
      oldChain_.push_back(b);
    }
  }

  void LoadHeader() {
    access_.LoadHeader();
    blockCount_ = access_.H(kAuxBlockCountOffset);
    freeCount_ = access_.H(kAuxFreeCountOffset);
    firstFree_ = access_.H(kAuxFirstFreeOffset);
    fileBlocks_ = access_.FileBlocks();
    // Block 0 counts even in a file cut inside it.
    const uint64_t held = std::max<uint64_t>(fileBlocks_, 1);
    if (blockCount_ < 1 || static_cast<uint64_t>(blockCount_) > held || freeCount_ < 0 ||
        freeCount_ > blockCount_ - 1 || firstFree_ < 0 || firstFree_ > blockCount_ - 1)
      Damaged();
    for (int32_t b : oldChain_)
      if (b >= blockCount_) Damaged();  // a live block the header does not count
  }

  // From the free list's head, or a new block at the end; either must really be free.
  int32_t TakeBlock() {
    int32_t f;
    if (freeCount_ > 0) {
      f = firstFree_;
      Visit(f, blockCount_);
      Lock(f);
      firstFree_ = LinksOf(f).next;
      --freeCount_;
      // The list must end exactly where its count does.
      if (firstFree_ < 0 || firstFree_ >= blockCount_ || (freeCount_ == 0) != (firstFree_ == 0))
        Damaged();
    } else {
      f = blockCount_;
      Visit(f, INT32_MAX / kAuxBlockSize + 1);
      ++blockCount_;
      Lock(f);
      if (static_cast<uint64_t>(f) >= fileBlocks_) return f;  // past the file's end
    }
    if (LinksOf(f).used != 0) Damaged();
    return f;
  }

  // Gives the old chain's blocks from position `from` on to the head of the free list; whether
  // the file's last block was among them.
  bool GiveBack(size_t from) {
    bool lastAmong = false;
    for (size_t k = from; k < oldChain_.size(); ++k) {
      const int32_t c = oldChain_[k];
      if (c == blockCount_ - 1) lastAmong = true;
      Links& l = LinksOf(c);
      l.used = 0;
      if (k == from) l.prev = 0;
      if (k + 1 == oldChain_.size()) {
        l.next = firstFree_;
        if (firstFree_ != 0) {
          Visit(firstFree_, blockCount_);
          Lock(firstFree_);
          Links& head = LinksOf(firstFree_);
          if (head.used != 0) Damaged();
          head.prev = c;
          Stage(firstFree_, kAuxLinkBytes);
        }
      }
      Stage(c, kAuxBlockSize);
    }
    freeCount_ += static_cast<int32_t>(oldChain_.size() - from);
    firstFree_ = oldChain_[from];
    return lastAmong;
  }

  // The file's last blocks are free: unlink them from the free list and cut the file. Only
  // blocks the list really holds go; the list is walked whole first and must match its count.
  void PlanShrink() {
    std::vector<int32_t> list;
    std::unordered_map<int32_t, size_t> position;
    const std::unordered_set<int32_t> live(newChain_.begin(), newChain_.end());
    for (int32_t b = firstFree_; b != 0; b = LinksOf(b).next) {
      if (b <= 0 || b >= blockCount_ || live.count(b) || !position.emplace(b, list.size()).second)
        Damaged();
      if (LinksOf(b).used != 0) Damaged();
      list.push_back(b);
    }
    if (list.size() != static_cast<size_t>(freeCount_)) Damaged();

    // Neighbours along the list, by position; -1 for none.
    std::vector<ptrdiff_t> before(list.size()), after(list.size());
    for (size_t i = 0; i < list.size(); ++i) {
      before[i] = static_cast<ptrdiff_t>(i) - 1;
      after[i] = i + 1 < list.size() ? static_cast<ptrdiff_t>(i + 1) : -1;
    }
    int32_t j = blockCount_ - 1;
    for (; j >= 1; --j) {
      auto at = position.find(j);
      if (at == position.end()) break;  // in use, or on no list: the cut stops below it
      const size_t i = at->second;
      const ptrdiff_t p = before[i], q = after[i];
      const int32_t next = q >= 0 ? list[q] : 0;
      if (p < 0) {
        firstFree_ = next;
      } else {
        LinksOf(list[p]).next = next;
        Stage(list[p], kAuxLinkBytes);
        after[p] = q;
      }
      if (q >= 0) {
        LinksOf(next).prev = p >= 0 ? list[p] : 0;
        Stage(next, kAuxLinkBytes);
        before[q] = p;
      }
      freeCount_ = std::max(0, freeCount_ - 1);
    }
    blockCount_ = j + 1;
    shrink_ = true;
  }

  AuxAccess& access_;
  const AuxCommit& nameRecord_;
  bool named_ = false;
  std::unordered_map<int32_t, Links> links_;
  std::unordered_set<int32_t> visited_;
  std::vector<int32_t> oldChain_, newChain_;
  std::vector<Staged> staged_;
  int32_t blockCount_ = 0, freeCount_ = 0, firstFree_ = 0;
  uint64_t fileBlocks_ = 0;
  bool shrink_ = false;
};

DbErrorCode WriteAuxChain(AuxAccess& access, const uint8_t* data, int n, int32_t oldFirst,
                          int32_t* newFirst, const AuxCommit& commit) {
  *newFirst = 0;
  ChainWrite write(access, commit);
  try {
    write.Plan(n, oldFirst);
    write.Commit(data, n);
  } catch (const AuxFailure& f) {
    write.RollBack();
    return f.code;
  } catch (const std::bad_alloc&) {
    write.RollBack();
    return DbErrAuxAccess;
  }
  *newFirst = write.NewFirst();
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
      // Block 0 always counts: a file cut inside its header block keeps the header.
      const int32_t repaired = static_cast<int32_t>(std::max<uint64_t>(whole, 1));
      // A free list that no longer fits the blocks left is dropped (its blocks stay unused), so
      // that the next open accepts the header it finds.
      const bool listFits = freeCount <= repaired - 1 && firstFree <= repaired - 1;
      uint8_t counts[12];
      PutI32(counts, repaired);
      PutI32(counts + 4, listFits ? freeCount : 0);
      PutI32(counts + 8, listFits ? firstFree : 0);
      if (file->Seek(kAuxBlockCountOffset) != 0 || file->Write(counts, sizeof counts) != 0)
        return DbErrOpenFailed;
      // A header block cut short is made whole again, so a read-only open accepts it too.
      if (whole == 0 && file->SetLength(kAuxBlockSize) != 0) return DbErrOpenFailed;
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
