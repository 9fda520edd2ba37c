#include "platform/native_path.h"

#include <iconv.h>
#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>

namespace tvplat {
namespace {

// A byte of a native name that is not UTF-8 (a GBK name unpacked from a Windows archive, a
// Latin-1 one) cannot be copied into the system text as it is: next to its neighbours it may
// read as a GBK character, and the name would come back as another one. It stands there as one
// of 128 four-byte GB18030 sequences that no character uses (they lie between U+FFFF and
// U+10000), which the way back turns into the byte again.
constexpr unsigned char kEscapeLead = 0x84;
constexpr unsigned char kEscapeSecond = 0x32;
constexpr int kEscapeLength = 4;

void AppendEscape(std::string& out, unsigned char byte) {
  const int k = byte - 0x80;
  out.push_back(static_cast<char>(kEscapeLead));
  out.push_back(static_cast<char>(kEscapeSecond));
  out.push_back(static_cast<char>(0x81 + k / 10));
  out.push_back(static_cast<char>(0x30 + k % 10));
}

// The byte that the escape at text[0..left) stands for, or -1.
int EscapedByte(const char* text, size_t left) {
  if (left < kEscapeLength) return -1;
  auto at = [&](int i) { return static_cast<unsigned char>(text[i]); };
  if (at(0) != kEscapeLead || at(1) != kEscapeSecond || at(3) < 0x30 || at(3) > 0x39) return -1;
  const int k = (at(2) - 0x81) * 10 + (at(3) - 0x30);
  return at(2) >= 0x81 && k < 0x80 ? 0x80 + k : -1;
}

// Converts with glibc iconv. At a sequence the source encoding does not know, or an incomplete
// one at the end, unknown(src, left, out) appends what stands for it and says how many bytes it
// took.
template <typename Unknown>
std::string Convert(const std::string& in, const char* to, const char* from, Unknown unknown) {
  bool ascii = true;
  for (unsigned char c : in) ascii = ascii && c < 0x80;
  if (ascii) return in;  // both encodings agree on ASCII
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return in;
  std::string out;
  out.reserve(in.size() * 3 / 2 + 8);
  char* src = const_cast<char*>(in.data());
  size_t srcLeft = in.size();
  char buffer[1024];
  while (srcLeft > 0) {
    char* dst = buffer;
    size_t dstLeft = sizeof buffer;
    const size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    out.append(buffer, static_cast<size_t>(dst - buffer));
    if (r != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) continue;
    const size_t taken = unknown(src, srcLeft, out);
    src += taken;
    srcLeft -= taken;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  iconv_close(cd);
  return out;
}

std::string EnvOr(const char* name, const std::string& fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::string(v) : fallback;
}

std::string Home() {
  return EnvOr("HOME", "/tmp");
}

// The root folder of drive letter (upper case), without a trailing '/'.
std::string DriveRoot(char letter) {
  const std::string var = std::string("TOLLVANE_DRIVE_") + letter;
  std::string root;
  if (const char* v = std::getenv(var.c_str()); v && *v) {
    root = v;
  } else if (letter == 'C') {
    root = ProgramConfigFolder();
  } else {
    root = EnvOr("XDG_DATA_HOME", Home() + "/.local/share") + "/tollvane/drive-" +
           static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
  }
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  return root;
}

bool HasDriveLetter(const std::string& path) {
  return path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]));
}

struct ProgramFolderForms {
  std::string native;
  std::string system;
};
ProgramFolderForms g_programFolder;

// The length of the program folder's system text at the start of path, or 0.
size_t ProgramFolderPrefix(const std::string& path) {
  const std::string& folder = g_programFolder.system;
  if (folder.empty() || path.compare(0, folder.size(), folder) != 0) return 0;
  if (path.size() > folder.size() && path[folder.size()] != '/' && path[folder.size()] != '\\')
    return 0;
  return folder.size();
}

// Convert first: in GBK a '\' can be the second byte of a character, in UTF-8 it cannot.
std::string WithSlashes(const std::string& systemPath) {
  std::string path = Utf8FromSystem(systemPath);
  for (char& c : path)
    if (c == '\\') c = '/';
  return path;
}

}  // namespace

void RegisterProgramFolder(const std::string& nativeFolder) {
  g_programFolder = {nativeFolder, SystemText(nativeFolder)};
}

std::string UserConfigHome() {
  return EnvOr("XDG_CONFIG_HOME", Home() + "/.config");
}

std::string ProgramConfigFolder() {
  return UserConfigHome() + "/tollvane";
}

bool MakeNativeFolders(const std::string& folder) {
  for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
    const std::string part = folder.substr(0, slash);
    if (!part.empty() && ::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    if (slash == std::string::npos) break;
  }
  struct stat st;
  return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool EnsureDriveRoot(const std::string& systemPath) {
  if (!HasDriveLetter(systemPath)) return true;
  return MakeNativeFolders(
      DriveRoot(static_cast<char>(std::toupper(static_cast<unsigned char>(systemPath[0])))));
}

std::string NativePath(const std::string& systemPath) {
  if (const size_t folder = ProgramFolderPrefix(systemPath))
    return g_programFolder.native + WithSlashes(systemPath.substr(folder));
  std::string path = WithSlashes(systemPath);
  if (HasDriveLetter(path)) {
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(path[0])));
    std::string rest = path.substr(2);
    std::string root = DriveRoot(letter);
    if (rest.empty()) return root;
    if (rest.front() != '/' && root != "/") root += '/';
    if (rest.front() == '/' && root == "/") rest.erase(0, 1);
    return root + rest;
  }
  return path;
}

std::string SystemText(const std::string& native) {
  return Convert(native, "GB18030", "UTF-8", [](const char* src, size_t, std::string& out) {
    AppendEscape(out, static_cast<unsigned char>(*src));
    return size_t{1};
  });
}

// A byte that is neither GB18030 nor an escape (a damaged plan text) is copied as it is.
std::string Utf8FromSystem(const std::string& text) {
  return Convert(text, "UTF-8", "GB18030", [](const char* src, size_t left, std::string& out) {
    const int byte = EscapedByte(src, left);
    out.push_back(byte >= 0 ? static_cast<char>(byte) : *src);
    return byte >= 0 ? size_t{kEscapeLength} : size_t{1};
  });
}

}  // namespace tvplat
