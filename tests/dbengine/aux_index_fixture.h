// Writes auxiliary and index files byte by byte for the engine's tests, from the layout
// constants of aux_file_format.h and index_file_format.h, and parses index files back so that
// a test can check a whole tree against a model.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "data_file_fixture.h"
#include "dbengine/aux_file_format.h"
#include "dbengine/collation.h"
#include "dbengine/database.h"
#include "dbengine/index_file.h"
#include "dbengine/index_file_format.h"

namespace tvdb::fixture {

struct AuxFileLayout {
  uint32_t magic = kAuxMagic;
  int32_t version = kFormatVersion;
  int32_t blockCount = 1;
  int32_t freeCount = 0;
  int32_t firstFree = 0;
  std::vector<Bytes> blocks;     // blocks 1, 2, ... (each padded to 512 bytes)
  std::optional<size_t> length;  // the file's final length
  std::string password;
};

// A block image: links, bytes used, data.
inline Bytes AuxBlock(int32_t prev, int32_t next, const Bytes& data) {
  Bytes b(kAuxBlockSize, 0);
  Put(b, kAuxPrevOffset, Le32(static_cast<uint32_t>(prev)));
  Put(b, kAuxNextOffset, Le32(static_cast<uint32_t>(next)));
  Put(b, kAuxUsedOffset, Le32(static_cast<uint32_t>(data.size())));
  std::copy(data.begin(), data.end(), b.begin() + kAuxDataOffset);
  return b;
}

inline Bytes BuildAuxFile(const AuxFileLayout& s) {
  Bytes image(kAuxBlockSize, 0);
  Put(image, kAuxMagicOffset, Le32(s.magic));
  Put(image, kAuxVersionOffset, Le32(static_cast<uint32_t>(s.version)));
  Put(image, kAuxBlockCountOffset, Le32(static_cast<uint32_t>(s.blockCount)));
  Put(image, kAuxFreeCountOffset, Le32(static_cast<uint32_t>(s.freeCount)));
  Put(image, kAuxFirstFreeOffset, Le32(static_cast<uint32_t>(s.firstFree)));
  for (const Bytes& b : s.blocks) {
    Bytes block = b;
    block.resize(kAuxBlockSize, 0);
    image.insert(image.end(), block.begin(), block.end());
  }
  if (s.length) image.resize(*s.length, 0);
  if (!s.password.empty())
    EncipherPage(0, image.data(), static_cast<int>(image.size()), KeysFor(s.password),
                 kAuxPlainPrefix);
  return image;
}

struct KeyFieldLayout {
  std::string name;
  int32_t code;
};

struct IndexFileLayout {
  uint32_t magic = kIndexMagic;
  int32_t version = kFormatVersion;
  int32_t mode = 0;
  int32_t flags = 0;
  int32_t pageCount = 2;
  int32_t freeCount = 0;
  int32_t firstFree = 0;
  int32_t root = 1;
  int32_t pageSize = 512;
  std::optional<int32_t> keyLength;  // default: the sum of the key widths
  std::vector<KeyFieldLayout> keys;
  std::optional<int32_t> keyFieldCount;  // default: keys.size()
  std::map<int32_t, Bytes> pages;        // page images beyond the empty root leaf
  std::optional<size_t> length;          // default: pageCount * pageSize
};

inline int32_t KeyLengthOf(const IndexFileLayout& s) {
  if (s.keyLength) return *s.keyLength;
  int32_t sum = 0;
  for (const KeyFieldLayout& k : s.keys) sum += KeyFieldWidth(k.code);
  return sum;
}

inline Bytes BuildIndexFile(const IndexFileLayout& s) {
  const size_t P = static_cast<size_t>(std::max(s.pageSize, 1));
  Bytes image(kIndexHeaderSize, 0);
  Put(image, kIdxMagicOffset, Le32(s.magic));
  Put(image, kIdxVersionOffset, Le32(static_cast<uint32_t>(s.version)));
  Put(image, kIdxCollationModeOffset, Le32(static_cast<uint32_t>(s.mode)));
  Put(image, kIdxCollationFlagsOffset, Le32(static_cast<uint32_t>(s.flags)));
  Put(image, kIdxPageCountOffset, Le32(static_cast<uint32_t>(s.pageCount)));
  Put(image, kIdxFreeCountOffset, Le32(static_cast<uint32_t>(s.freeCount)));
  Put(image, kIdxFirstFreeOffset, Le32(static_cast<uint32_t>(s.firstFree)));
  Put(image, kIdxRootOffset, Le32(static_cast<uint32_t>(s.root)));
  Put(image, kIdxPageSizeOffset, Le32(static_cast<uint32_t>(s.pageSize)));
  Put(image, kIdxKeyLengthOffset, Le32(static_cast<uint32_t>(KeyLengthOf(s))));
  Put(image, kIdxKeyFieldCountOffset,
      Le32(static_cast<uint32_t>(s.keyFieldCount.value_or(static_cast<int32_t>(s.keys.size())))));
  for (size_t i = 0; i < s.keys.size() && i < kMaxKeyFields; ++i) {
    Bytes name(kIdxKeyNameSlot, 0);
    std::copy_n(s.keys[i].name.begin(), std::min<size_t>(s.keys[i].name.size(), 16), name.begin());
    Put(image, kIdxKeyNamesOffset + i * kIdxKeyNameSlot, name);
    Put(image, kIdxKeyCodesOffset + 4 * i, Le32(static_cast<uint32_t>(s.keys[i].code)));
  }
  image.resize(std::max<size_t>(image.size(), 2 * P), 0);  // page 1: the empty root leaf
  for (const auto& [n, page] : s.pages) Put(image, static_cast<size_t>(n) * P, page);
  image.resize(s.length.value_or(static_cast<size_t>(std::max(s.pageCount, 0)) * P), 0);
  return image;
}

// The whole file in one read (the model checks read an index after every step).
inline Bytes ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  Bytes b(static_cast<size_t>(std::max<std::streamoff>(in.tellg(), 0)));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(b.data()), static_cast<std::streamsize>(b.size()));
  return b;
}

// ---- parsing an index file back ----

struct ParsedEntry {
  Bytes key;
  int32_t record;
};

struct ParsedIndex {
  std::string error;  // empty when every structural check passed
  int32_t pageCount = 0, freeCount = 0, firstFree = 0, root = 0;
  std::vector<ParsedEntry> entries;  // the leaves' entries, left to right
  int depth = 0;
  int innerPages = 0, leafPages = 0;
};

// Walks the tree from the root and the free list from its head and checks that every page
// is used exactly once, the counts in the header, the free list's links, the fill limits,
// and that every separator is the largest key of its left subtree and not above its right one.
inline ParsedIndex ParseIndex(const Bytes& file, const IndexInfo& info) {
  ParsedIndex out;
  auto i32 = [&](size_t at) { return GetI32(file.data() + at); };
  const int P = info.pageSize, K = info.keyLength, E = K + 4;
  if (file.size() < static_cast<size_t>(P)) return out.error = "short file", out;
  out.pageCount = i32(kIdxPageCountOffset);
  out.freeCount = i32(kIdxFreeCountOffset);
  out.firstFree = i32(kIdxFirstFreeOffset);
  out.root = i32(kIdxRootOffset);
  if (file.size() < static_cast<size_t>(out.pageCount) * P)
    return out.error = "file shorter than page count", out;
  std::vector<int> seen(out.pageCount, 0);
  auto page = [&](int32_t n) { return file.data() + static_cast<size_t>(n) * P; };
  auto fail = [&](std::string e) {
    if (out.error.empty()) out.error = std::move(e);
  };

  // Free list.
  int32_t prev = 0;
  int freeSeen = 0;
  for (int32_t f = out.firstFree; f != 0; f = GetI32(page(f) + kFreeNextOffset)) {
    if (f < 1 || f >= out.pageCount) return fail("free link out of range"), out;
    if (seen[f]++) return fail("free page " + std::to_string(f) + " twice"), out;
    const uint8_t* p = page(f);
    if (GetI16(p) != kPageFree || GetI16(p + 2) != 0) fail("free page flags");
    // The head's previous link may still name the page most recently taken from the list.
    if (prev != 0 && GetI32(p + kFreePrevOffset) != prev)
      fail("free prev link of " + std::to_string(f));
    if (std::any_of(p + kFreeZeroFrom, p + P, [](uint8_t b) { return b != 0; }))
      fail("free page not zero");
    prev = f;
    ++freeSeen;
  }
  if (freeSeen != out.freeCount)
    fail("free count " + std::to_string(out.freeCount) + " but " + std::to_string(freeSeen) +
         " on the list");

  // Tree: returns the largest key of the subtree; checks every key against [low, high].
  struct Walker {
    ParsedIndex& out;
    const IndexInfo& info;
    std::vector<int>& seen;
    decltype(page)& pg;
    decltype(fail)& f;
    int P, K, E;
    bool Walk(int32_t n, int depth, bool isRoot, const uint8_t* low, const uint8_t* high,
              Bytes* largest) {
      if (n < 1 || n >= static_cast<int32_t>(seen.size())) return f("child out of range"), false;
      if (seen[n]++) return f("page " + std::to_string(n) + " reached twice"), false;
      const uint8_t* p = pg(n);
      const int16_t flags = GetI16(p), count = GetI16(p + 2);
      auto key = [&](int i) { return p + 4 + i * E + 4; };
      auto inRange = [&](const uint8_t* k) {
        return (!low || CompareKeys(k, low, info) >= 0) &&
               (!high || CompareKeys(k, high, info) <= 0);
      };
      if (flags == kPageLeaf) {
        ++out.leafPages;
        if (out.depth == 0) out.depth = depth;
        if (depth != out.depth) return f("leaves at different depths"), false;
        if (count > info.keysPerPage || count < (isRoot ? 0 : 1)) return f("leaf count"), false;
        for (int i = 0; i < count; ++i) {
          if (!inRange(key(i))) f("leaf key outside its separators on page " + std::to_string(n));
          out.entries.push_back({Bytes(key(i), key(i) + K), GetI32(p + 4 + i * E)});
        }
        if (count > 0 && largest) largest->assign(key(count - 1), key(count - 1) + K);
        return true;
      }
      if (flags != kPageInner) return f("page flags " + std::to_string(flags)), false;
      ++out.innerPages;
      if (count < 1 || count > info.keysPerPage) return f("inner count"), false;
      for (int i = 0; i <= count; ++i) {
        const uint8_t* lo = i == 0 ? low : key(i - 1);
        const uint8_t* hi = i == count ? high : key(i);
        Bytes big;
        if (!Walk(GetI32(p + 4 + i * E), depth + 1, false, lo, hi, &big)) return false;
        if (i < count && (big.empty() || CompareKeys(big.data(), key(i), info) != 0))
          f("separator " + std::to_string(i) + " of page " + std::to_string(n) +
            " is not its child's largest key");
        if (i == count && largest) *largest = big;
      }
      return true;
    }
  } walker{out, info, seen, page, fail, P, K, E};
  walker.Walk(out.root, 1, true, nullptr, nullptr, nullptr);
  for (int32_t n = 1; n < out.pageCount; ++n)
    if (seen[n] != 1) fail("page " + std::to_string(n) + (seen[n] ? " used twice" : " lost"));
  return out;
}

// ---- the model of field writes ----

// What field writes should make of an index that was empty over all-zero records: one entry
// for each record whose key has changed since, under the collation form of its present key.
struct ModelIndex {
  IndexInfo info;
  std::map<int32_t, Bytes> entries;  // record -> collation form of its entry

  // A field write took record `record` from `before` to `after` (whole records).
  void Update(const Database& db, int32_t record, const Bytes& before, const Bytes& after) {
    const int size = static_cast<int>(before.size());
    Bytes oldKey = RecordKey(db, info, before.data(), size);
    Bytes newKey = RecordKey(db, info, after.data(), size);
    Bytes o, n;
    const uint8_t* of = NormaliseTextKey(oldKey.data(), &o, info);
    const uint8_t* nf = NormaliseTextKey(newKey.data(), &n, info);
    if (std::memcmp(of, nf, info.keyLength) != 0) entries[record] = Bytes(nf, nf + info.keyLength);
  }

  // Empty when the parsed index is sound and holds exactly the model's entries, in order.
  std::string Mismatch(const ParsedIndex& p) const {
    if (!p.error.empty()) return p.error;
    std::vector<std::pair<Bytes, int32_t>> want;
    for (const auto& [r, k] : entries) want.emplace_back(k, r);
    std::sort(want.begin(), want.end(), [&](const auto& x, const auto& y) {
      int c = CompareKeys(x.first.data(), y.first.data(), info);
      return c != 0 ? c < 0 : x.second < y.second;
    });
    if (p.entries.size() != want.size())
      return std::to_string(p.entries.size()) + " entries, the model has " +
             std::to_string(want.size());
    for (size_t i = 0; i < want.size(); ++i)
      if (p.entries[i].record != want[i].second || p.entries[i].key != want[i].first)
        return "entry " + std::to_string(i) + " is record " + std::to_string(p.entries[i].record) +
               ", the model's record " + std::to_string(want[i].second);
    return "";
  }
};

}  // namespace tvdb::fixture
