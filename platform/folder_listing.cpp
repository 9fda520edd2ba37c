#include "platform/folder_listing.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "platform/native_path.h"

namespace tvplat {
namespace {

// Name order as a file manager shows it: ASCII letters without regard to case, then bytes.
bool NameBefore(const std::string& a, const std::string& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const int x = std::tolower(static_cast<unsigned char>(a[i]));
    const int y = std::tolower(static_cast<unsigned char>(b[i]));
    if (x != y) return x < y;
  }
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

}  // namespace

// Hidden files (a leading dot) are left out: a stick that went through a Mac carries a "._x.mp3"
// beside every "x.mp3", which is no sound at all. So is a name holding '\': in a system path
// it separates folders, so folder + "\" + name would open another file.
std::vector<std::string> ListFolderFileNames(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  std::filesystem::directory_iterator it(NativePath(folder), ec);
  for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    std::error_code typeError;
    if (!it->is_regular_file(typeError)) continue;
    std::string name = it->path().filename().string();
    if (name.empty() || name[0] == '.' || name.find('\\') != std::string::npos) continue;
    names.push_back(std::move(name));
  }
  if (ec) return {};
  std::sort(names.begin(), names.end(), NameBefore);
  for (std::string& name : names) name = SystemText(name);
  return names;
}

}  // namespace tvplat
