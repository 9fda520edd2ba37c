// Writes data files byte by byte for the engine's tests (the engine never creates a file).
// Everything comes from the layout constants of data_file_format.h; raw patches and cuts make
// damaged files. A file layout with a password becomes a "WCDB" file enciphered from byte 4 on.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "dbengine/cipher_file.h"
#include "dbengine/data_file_format.h"
#include "tests/platform/test_roots.h"

namespace tvdb::fixture {

using Bytes = std::vector<uint8_t>;

inline Bytes Le32(uint32_t v) {
  return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}
inline Bytes Le16(uint16_t v) {
  return {uint8_t(v), uint8_t(v >> 8)};
}
inline Bytes Le64(uint64_t v) {
  Bytes b(8);
  for (int k = 0; k < 8; ++k) b[k] = uint8_t(v >> (8 * k));
  return b;
}
inline Bytes DoubleBytes(double d) {
  uint64_t v;
  std::memcpy(&v, &d, 8);
  return Le64(v);
}
inline void Put(Bytes& image, size_t at, const Bytes& what) {
  if (image.size() < at + what.size()) image.resize(at + what.size(), 0);
  std::copy(what.begin(), what.end(), image.begin() + static_cast<std::ptrdiff_t>(at));
}
inline void Put(Bytes& image, size_t at, const std::string& what) {
  Put(image, at, Bytes(what.begin(), what.end()));
}

struct FieldLayout {
  std::string name;  // GBK bytes; up to 20 are written, zero-filled (a raw name may lack a NUL)
  int32_t type = IntField;
  int32_t offset = 0;
  int32_t width = 0;  // the text width; written as given for every type
};

// One record's bytes; Set* write little-endian values at a field offset.
struct RecordBuilder {
  explicit RecordBuilder(int size, int32_t word = 1) : bytes(static_cast<size_t>(size), 0) {
    Set32(0, static_cast<uint32_t>(word));
  }
  RecordBuilder& Set32(int at, uint32_t v) { return Raw(at, Le32(v)); }
  RecordBuilder& Set16(int at, uint16_t v) { return Raw(at, Le16(v)); }
  RecordBuilder& Set64(int at, uint64_t v) { return Raw(at, Le64(v)); }
  RecordBuilder& SetDouble(int at, double v) { return Raw(at, DoubleBytes(v)); }
  RecordBuilder& SetByte(int at, uint8_t v) { return Raw(at, Bytes{v}); }
  RecordBuilder& SetText(int at, int width, const std::string& text) {
    Bytes b(static_cast<size_t>(width), 0);
    std::copy_n(text.begin(), std::min<size_t>(text.size(), b.size()), b.begin());
    return Raw(at, b);
  }
  RecordBuilder& Raw(int at, const Bytes& b) {
    std::copy_n(b.begin(), std::min(b.size(), bytes.size() - static_cast<size_t>(at)),
                bytes.begin() + at);
    return *this;
  }
  Bytes bytes;
};

struct DataFileLayout {
  std::optional<uint32_t> magic;  // default: "WEDB", or "WCDB" with a password
  int32_t version = kFormatVersion;
  double stamp = 41580.446;
  std::optional<int32_t> recordCount;  // default: records.size()
  int32_t recordCounter = 1;
  std::optional<int32_t> recordSize;    // default: the end of the furthest field, at least 4
  std::optional<std::string> verifier;  // raw 33 bytes at 28; default: digest + NUL with a password
  std::vector<FieldLayout> fields;
  std::optional<int32_t> fieldCount;  // default: fields.size()
  std::vector<Bytes> records;         // each cut or zero-padded to the record size
  Bytes trailing;                     // bytes after the records (a partial record, surplus)
  std::string password;               // non-empty: enciphered from byte 4 on
  std::vector<std::pair<size_t, Bytes>> patches;  // applied to the plain image
  std::optional<size_t> cutTo;                    // the file's final length, after everything else

  int32_t RecordSize() const {
    if (recordSize) return *recordSize;
    int32_t end = 4;
    for (const FieldLayout& f : fields) {
      const int32_t w = f.type == TextField ? f.width : std::max(0, FieldTypeSize(f.type));
      end = std::max(end, f.offset + w);
    }
    return end;
  }
  int DataStart() const {
    return DataStartFor(fieldCount.value_or(static_cast<int>(fields.size())));
  }
};

inline CipherKeySet KeysFor(const std::string& password) {
  return KeySetFor(password);
}

// The image before enciphering.
inline Bytes PlainImage(const DataFileLayout& s) {
  Bytes image(kHeaderSize, 0);
  const uint32_t magic = s.magic.value_or(s.password.empty() ? kPlainMagic : kCipheredMagic);
  Put(image, kMagicOffset, Le32(magic));
  Put(image, kVersionOffset, Le32(static_cast<uint32_t>(s.version)));
  Put(image, kStampOffset, DoubleBytes(s.stamp));
  const int32_t size = s.RecordSize();
  Put(image, kRecordCountOffset,
      Le32(static_cast<uint32_t>(s.recordCount.value_or(static_cast<int32_t>(s.records.size())))));
  Put(image, kRecordCounterOffset, Le32(static_cast<uint32_t>(s.recordCounter)));
  Put(image, kRecordSizeOffset, Le32(static_cast<uint32_t>(size)));
  if (s.verifier) {
    Bytes v(kVerifierLength, 0);
    std::copy_n(s.verifier->begin(), std::min<size_t>(s.verifier->size(), v.size()), v.begin());
    Put(image, kVerifierOffset, v);
  } else if (!s.password.empty()) {
    Put(image, kVerifierOffset,
        PasswordDigest(s.password.data(), static_cast<int>(s.password.size())));
  }
  Put(image, kFieldCountOffset,
      Le32(static_cast<uint32_t>(s.fieldCount.value_or(static_cast<int32_t>(s.fields.size())))));
  size_t at = kDescriptorsOffset;
  for (const FieldLayout& f : s.fields) {
    Bytes d(kDescriptorSize, 0);
    std::copy_n(f.name.begin(), std::min<size_t>(f.name.size(), kFieldNameBytes), d.begin());
    Put(d, kDescTypeOffset, Le32(static_cast<uint32_t>(f.type)));
    Put(d, kDescOffsetOffset, Le32(static_cast<uint32_t>(f.offset)));
    Put(d, kDescWidthOffset, Le32(static_cast<uint32_t>(f.width)));
    Put(image, at, d);
    at += kDescriptorSize;
  }
  for (const Bytes& r : s.records) {
    Bytes rec(static_cast<size_t>(std::max(size, 0)), 0);
    std::copy_n(r.begin(), std::min(r.size(), rec.size()), rec.begin());
    Put(image, at, rec);
    at += rec.size();
  }
  image.resize(at);
  image.insert(image.end(), s.trailing.begin(), s.trailing.end());
  for (const auto& [where, bytes] : s.patches) Put(image, where, bytes);
  return image;
}

inline Bytes BuildDataFile(const DataFileLayout& s) {
  Bytes image = PlainImage(s);
  if (!s.password.empty())
    EncipherPage(0, image.data(), static_cast<int>(image.size()), KeysFor(s.password),
                 kDataPlainPrefix);
  if (s.cutTo) image.resize(*s.cutTo);
  return image;
}

inline void WriteBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

inline Bytes ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteDataFile(const std::string& path, const DataFileLayout& s) {
  WriteBytes(path, BuildDataFile(s));
}

// A small database: one int field at 4 and one 8-byte text at 8, n records of 16 bytes.
inline DataFileLayout SmallLayout(int n = 3) {
  DataFileLayout s;
  s.fields = {{"num", IntField, 4, 0}, {"txt", TextField, 8, 8}};
  for (int k = 0; k < n; ++k)
    s.records.push_back(
        RecordBuilder(16, k + 1).Set32(4, 100 + k).SetText(8, 8, "r" + std::to_string(k)).bytes);
  s.recordCounter = n + 1;
  return s;
}

using tvtest::TempDir;

// Whether another opener could take the whole file now, i.e. nobody left a lock behind.
inline bool WholeFileFree(const std::string& path) {
  EngineFile other;
  if (other.Open(path, FileAccess::ReadWrite, FileShare::DenyNone) != 0) return false;
  const bool free = other.LockRange(0, 0x7FFFFFFF) == 0;
  other.UnlockRange(0, 0x7FFFFFFF);
  return free;
}

}  // namespace tvdb::fixture
