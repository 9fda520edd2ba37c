#include <cstring>
#include <new>

#include "dbengine/aux_file.h"
#include "dbengine/database.h"
#include "dbengine/index_file.h"
#include "dbengine/names.h"
#include "dbengine/password_dialog.h"
#include "dbengine/records.h"

namespace tvdb {
namespace {

// The header and the descriptor table are read straight into these.
static_assert(sizeof(DatabaseHeader) == kHeaderSize);
static_assert(sizeof(FieldDescriptor) == kDescriptorSize);

// Share modes 0 and 2 let others read: their opens hold the whole file while they judge it, and
// their databases lock records. The others lock nothing on the data file.
bool SharesReading(int shareMode) {
  return shareMode == 0 || shareMode == 2;
}

FileShare ShareFor(int shareMode) {
  switch (shareMode) {
    case 0:
      return FileShare::DenyNone;
    case 1:
      return FileShare::DenyRead;
    case 2:
      return FileShare::DenyWrite;
    default:
      return FileShare::Exclusive;
  }
}

bool SameDigest(const std::string& digest, const DatabaseHeader& header) {
  const char* stored = reinterpret_cast<const char*>(header.bytes + kVerifierOffset);
  const size_t storedLength = strnlen(stored, kVerifierLength);
  if (storedLength != digest.size()) return false;
  auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  for (size_t i = 0; i < storedLength; ++i)
    if (fold(stored[i]) != fold(digest[i])) return false;
  return true;
}

// Everything the open has made so far; the Database takes it only when every check passed.
struct OpenWork {
  std::unique_ptr<CipherFile> main;
  bool mainLocked = false;
  DatabaseHeader header;
  std::string password;  // the one in force: given, or typed at the prompt
  int32_t fieldCount = 0;
  std::vector<FieldDescriptor> descriptors;
  int dataStart = 0;
  std::unique_ptr<CipherFile> aux;
  std::vector<std::unique_ptr<CipherFile>> indexFiles;
  std::vector<std::unique_ptr<IndexInfo>> indexInfos;
  std::vector<std::string> indexPaths;

  // After a failure: give back the whole-file lock, close and drop every file. The password
  // copy is blanked either way.
  ~OpenWork() {
    password.assign(password.size(), ' ');
    if (main && mainLocked) LockByte(*main, kWholeFile, false);
    for (auto* file : {&main, &aux})
      if (*file) (*file)->Close();
    for (auto& file : indexFiles)
      if (file) file->Close();
  }
};

// Reads exactly n bytes: -21 for a failing read, `shortCode` when fewer came.
DbErrorCode ReadBlock(CipherFile& file, void* buffer, int n, DbErrorCode shortCode) {
  int got = 0;
  if (file.Read(buffer, n, &got) != 0) return DbErrOpenFailed;
  return got < n ? shortCode : DbOk;
}

// Rule 2 of the format and the password: "WEDB" takes no password, "WCDB" needs its own.
DbErrorCode CheckPassword(OpenWork& work, bool prompt, PasswordDialog& dialog) {
  if (DbErrorCode rc = CheckMagic(work.header); rc != DbOk) return rc;
  if (work.header.Magic() == kPlainMagic) return work.password.empty() ? DbOk : DbErrPassword;

  const int tries = prompt ? kPromptTries : 1;
  for (int t = 0; t < tries; ++t) {
    if (prompt) {
      if (!dialog.ShowModal()) break;
      ++dialog.tryCounter;
      work.password = dialog.TypedText();
      work.main->SetPassword(work.password, kDataPlainPrefix);
      if (work.main->Seek(0) != 0) return DbErrOpenFailed;
      DbErrorCode rc = ReadBlock(*work.main, work.header.bytes, kHeaderSize, DbErrNotDatabase);
      if (rc != DbOk) return rc;
    }
    if (work.password.empty()) continue;
    if (SameDigest(PasswordDigest(work.password.data(), static_cast<int>(work.password.size())),
                   work.header))
      return DbOk;
  }
  return DbErrPassword;
}

DbErrorCode RunOpenSteps(OpenWork& work, const std::string& path, bool prompt, bool readOnly,
                         int shareMode, const std::vector<std::string>* indexNames,
                         PasswordDialog& dialog) {
  const FileAccess access = readOnly ? FileAccess::ReadOnly : FileAccess::ReadWrite;
  const FileShare share = ShareFor(shareMode);

  // 4. The main file, keyed with the given password.
  work.main = std::make_unique<CipherFile>(work.password, kDataPlainPrefix);
  DbErrorCode rc = OpenWithRetry(*work.main, path, access, share);
  if (rc != DbOk) return rc;
  CipherFile& file = *work.main;

  // 5. Shared opens hold the whole file while the header is judged.
  if (SharesReading(shareMode)) {
    if ((rc = LockByte(file, kWholeFile, true)) != DbOk) return rc;
    work.mainLocked = true;
  }

  // 6 to 8. Header, password, figures, version.
  int got = 0;
  if (file.Read(work.header.bytes, kHeaderSize, &got) != 0) return DbErrOpenFailed;
  if ((rc = CheckHeaderRead(got)) != DbOk) return rc;
  if ((rc = CheckPassword(work, prompt, dialog)) != DbOk) return rc;
  if ((rc = CheckHeaderFigures(work.header)) != DbOk) return rc;
  if ((rc = CheckVersion(work.header)) != DbOk) return rc;

  // 9. Field count and descriptors.
  if (file.Seek(kFieldCountOffset) != 0) return DbErrOpenFailed;
  uint8_t countBytes[sizeof(int32_t)] = {};
  rc = ReadBlock(file, countBytes, sizeof countBytes, DbErrNotDatabase);
  if (rc == DbErrOpenFailed) return rc;
  work.fieldCount = GetI32(countBytes);
  if ((rc = CheckFieldCount(rc == DbOk, work.fieldCount)) != DbOk) return rc;
  uint64_t length = 0;
  if (file.GetLength(&length) != 0) return DbErrOpenFailed;
  const int64_t descriptorBytes = DescriptorBytes(work.fieldCount);
  const int64_t dataStart = kDescriptorsOffset + descriptorBytes;
  // Descriptors that cannot all be in the file are refused before any memory is spent on them.
  if (descriptorBytes < 0 || dataStart > INT32_MAX || static_cast<uint64_t>(dataStart) > length)
    return CheckDescriptorsRead(false);
  work.descriptors.resize(static_cast<size_t>(work.fieldCount));
  rc =
      ReadBlock(file, work.descriptors.data(), static_cast<int>(descriptorBytes), DbErrNotDatabase);
  if (rc == DbErrOpenFailed) return rc;
  if ((rc = CheckDescriptorsRead(rc == DbOk)) != DbOk) return rc;
  work.dataStart = static_cast<int>(dataStart);

  // 10. Size: a short file loses its missing records; a read-write open cuts what is beyond.
  const uint64_t recordSize = static_cast<uint64_t>(work.header.RecordSize());
  uint64_t wholeRecords = 0;
  if (FileShorterThanCount(length, work.dataStart, work.header, &wholeRecords)) {
    if (readOnly) return DbErrFileSize;
    const int32_t n = static_cast<int32_t>(wholeRecords);  // below the header's int32 count
    work.header.SetRecordCount(n);
    if (file.Seek(kRecordCountOffset) != 0 || file.Write(&n, sizeof n) != 0) return DbErrOpenFailed;
  }
  if (!readOnly) {
    const uint64_t wanted = static_cast<uint64_t>(dataStart) +
                            static_cast<uint64_t>(work.header.RecordCount()) * recordSize;
    if (wanted != length && file.SetLength(wanted) != 0) return DbErrOpenFailed;
  }

  // 11. Descriptor rules; a record or a field that no file could hold is refused here, before
  // a read or write sizes a buffer by it.
  if ((rc = CheckRecordSize(work.dataStart, work.header)) != DbOk) return rc;
  bool needsAux = false;
  for (const FieldDescriptor& d : work.descriptors) {
    if ((rc = CheckDescriptor(d, work.header.RecordSize())) != DbOk) return rc;
    if (d.Type() == MemoField || d.Type() == ByteSetField) needsAux = true;
  }

  // 12. Memo and byte-set values live in the auxiliary file beside the data file.
  if (needsAux) {
    std::string auxPath = file.GetFilePath();
    ReplaceExtension(auxPath, "EDT");
    rc = OpenAuxiliaryFile(auxPath, work.password, access, share, work.header.Version(), readOnly,
                           &work.aux);
    if (rc != DbOk) return rc;
  }

  // 13. Index files, named relative to the data file's folder; the index step refuses too many
  // names before it touches a file.
  if (indexNames != nullptr && !indexNames->empty()) {
    const std::string& fullPath = file.GetFilePath();
    const std::string folder = fullPath.substr(0, FindLastSeparator(fullPath) + 1);
    rc = OpenIndexFiles(*indexNames, folder, access, share, work.descriptors, work.header.Version(),
                        &work.indexFiles, &work.indexInfos, &work.indexPaths);
    if (rc != DbOk) return rc;
  }

  // 14. A failed release is not tried again by the clean-up.
  if (work.mainLocked) {
    work.mainLocked = false;
    if ((rc = LockByte(file, kWholeFile, false)) != DbOk) return rc;
  }
  return DbOk;
}

}  // namespace

DbErrorCode Database::OpenDatabaseFiles(const std::string& path, const std::string* password,
                                        bool readOnly, int shareMode, const std::string* alias,
                                        const std::vector<std::string>* indexNames) {
  if (path.empty()) return DbErrFileNotFound;
  if (alias != nullptr && !alias->empty() && !IsValidName(*alias)) return DbErrBadAlias;

  std::string filePath = path;
  AddDefaultExtension(filePath, "EDB");
  PasswordDialog dialog;  // one for the whole open; its destructor blanks what was typed
  const bool prompt = password != nullptr && *password == "?";

  try {
    OpenWork work;
    if (password != nullptr && !prompt) work.password = *password;
    DbErrorCode rc = RunOpenSteps(work, filePath, prompt, readOnly, shareMode, indexNames, dialog);
    if (rc != DbOk) return rc;  // ~OpenWork cleans up

    // 15. Hand-over.
    CloseFiles();
    mainFile = std::move(work.main);
    noLocking = !SharesReading(shareMode);
    fullPath = mainFile->GetFilePath();
    defaultAlias = fullPath;
    StripFolder(defaultAlias);
    StripExtension(defaultAlias);
    this->alias = alias != nullptr ? *alias : std::string();
    descriptors = std::move(work.descriptors);
    header = work.header;
    dataStart = work.dataStart;
    currentRecord = 0;
    auxFile = std::move(work.aux);
    indexFiles = std::move(work.indexFiles);
    indexInfos = std::move(work.indexInfos);
    indexBaseNames.clear();
    for (std::string name : work.indexPaths) {
      StripFolder(name);
      StripExtension(name);
      indexBaseNames.push_back(std::move(name));
    }
    return DbOk;
  } catch (const std::bad_alloc&) {
    return DbErrOpenFailed;
  }
}

}  // namespace tvdb
