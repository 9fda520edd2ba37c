// A data file (and its auxiliary file) opened and every field of its first records read.
// Built twice: plain, and with FUZZ_PASSWORD, where the harness enciphers both images with
// that password and the open is given it.
//
// Input: flags (bit 0: read-only), the data file's plain image as a section, then the
// auxiliary file's plain image (none when empty).
//
// Beyond not crashing: a read-only open and its reads change no byte of either file; and a
// database that opened once opens again and reads the same values (a repair at open leaves
// files the next open accepts as they are).
#include <cstdint>
#include <string>
#include <vector>

#include "dbengine/database.h"
#include "dbengine/errors.h"
#include "dbengine/records.h"
#include "fuzz_support.h"

#ifndef FUZZ_PASSWORD
#define FUZZ_PASSWORD ""
#endif

namespace tvdb::fuzz {
namespace {

constexpr int kRecordsRead = 32;

struct Outcome {
  DbErrorCode open = DbOk;
  std::vector<std::pair<DbErrorCode, Bytes>> reads;
};

Outcome OpenAndReadAll(const std::string& path, bool readOnly) {
  const std::string password = FUZZ_PASSWORD;
  Outcome out;
  Database db;
  out.open = db.OpenDatabaseFiles(path, password.empty() ? nullptr : &password, readOnly, 0,
                                  nullptr, nullptr);
  if (out.open != DbOk) return out;
  int32_t count = 0;
  out.reads.push_back({ReadRecordCount(db, &count), {}});
  for (int32_t r = 0; r < std::min(count, kRecordsRead); ++r) {
    out.reads.push_back({SetCurrentRecord(db, r), {}});
    for (int f = 0; f < db.FieldCount(); ++f) {
      Bytes value;
      const DbErrorCode rc = ReadFieldAt(db, f, &value);
      out.reads.push_back({rc, rc == DbOk ? value : Bytes{}});
    }
  }
  db.CloseFiles();
  return out;
}

}  // namespace

void FuzzOne(FuzzInput& in) {
  const bool readOnly = in.U8() & 1;
  const Bytes plainData = in.Section();
  const Bytes plainAux = in.Rest();

  const std::string path = Folder().File("f.EDB"), auxPath = Folder().File("f.EDT");
  const Bytes dataImage = Enciphered(plainData, FUZZ_PASSWORD, kDataPlainPrefix);
  const Bytes auxImage = Enciphered(plainAux, FUZZ_PASSWORD, kAuxPlainPrefix);
  fixture::WriteBytes(path, dataImage);
  std::remove(auxPath.c_str());
  if (!plainAux.empty()) fixture::WriteBytes(auxPath, auxImage);

  const Outcome first = OpenAndReadAll(path, readOnly);
  if (readOnly) {
    FUZZ_CHECK(fixture::ReadBytes(path) == dataImage, "a read-only open changed the data file");
    if (!plainAux.empty())
      FUZZ_CHECK(fixture::ReadBytes(auxPath) == auxImage,
                 "a read-only open changed the auxiliary file");
  }
  if (first.open == DbOk) {
    const Outcome again = OpenAndReadAll(path, readOnly);
    FUZZ_CHECK(again.open == DbOk, "opened once, refused next (%d)", again.open);
    FUZZ_CHECK(again.reads == first.reads, "the second open read other values");
  }
}

}  // namespace tvdb::fuzz
