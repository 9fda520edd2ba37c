#include "platform/value_store.h"

#include "platform/ini_file.h"
#include "platform/native_path.h"
#include "platform/text.h"

namespace tvplat {
namespace {

// Ints are stored as "dword:" and their decimal text, so that another kind of value (one an
// operator wrote by hand) reads as none.
const std::string kIntPrefix = "dword:";

std::string SectionOf(int root) {
  return "root-" + std::to_string(root);
}

}  // namespace

std::string ValueStorePath() {
  return ProgramConfigFolder() + "/values.ini";
}

int ReadRegistryInt(int root, const std::string& name) {
  const std::string text = ReadIniText(SystemText(ValueStorePath()), SectionOf(root), name);
  if (text.compare(0, kIntPrefix.size(), kIntPrefix) != 0) return 0;
  const std::string digits = text.substr(kIntPrefix.size());
  if (digits.empty() || ToText(ToInteger(digits)) != digits) return 0;
  return ToInteger(digits);
}

bool WriteRegistryValue(int root, const std::string& name, int value) {
  if (!MakeNativeFolders(ProgramConfigFolder())) return false;
  return WriteIniText(SystemText(ValueStorePath()), SectionOf(root), name,
                      kIntPrefix + ToText(value));
}

}  // namespace tvplat
