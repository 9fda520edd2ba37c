// The per-user value store as a user or another program may have left its file.
//
// Input: the file's bytes as a section, a root, a name as a section, the int to store.
//
// Beyond not crashing: a store under a plain name succeeds, and one refused leaves the file
// byte for byte as it was; after a store that succeeds the name reads the value, and every
// other name that the file seems to hold under that root reads as before.
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/value_store.h"
#include "text_file_support.h"

namespace tvdb::fuzz {

void FuzzOne(FuzzInput& in) {
  const std::string content = AsText(in.Section());
  const int root = in.U8() % 6;
  const std::string name = AsText(in.Section());
  const int value = static_cast<int>(in.U32());
  Roots();  // the store's folder lies below the roots
  const std::string native = tvplat::ValueStorePath();
  tvplat::MakeNativeFolders(tvplat::ProgramConfigFolder());
  fixture::WriteBytes(native, Bytes(content.begin(), content.end()));

  const std::string sectionName = "root-" + std::to_string(root);
  std::vector<std::string> others;
  for (const auto& [s, k] : NamesToProbe(content, sectionName, name))
    if (s == sectionName && !MaybeSameName(k, name)) others.push_back(k);
  std::vector<int> before;
  for (const std::string& k : others) before.push_back(tvplat::ReadRegistryInt(root, k));
  tvplat::ReadRegistryInt(root, name);

  if (!tvplat::WriteRegistryValue(root, name, value)) {
    FUZZ_CHECK(name.empty() || !PlainText(name), "a store under a plain name refused");
    FUZZ_CHECK(tvplat::ReadFileBytes(tvplat::SystemText(native)) == content,
               "a refused write changed the file");
    return;
  }
  FUZZ_CHECK(tvplat::ReadRegistryInt(root, name) == value, "stored %d, read %d", value,
             tvplat::ReadRegistryInt(root, name));
  for (size_t i = 0; i < others.size(); ++i)
    FUZZ_CHECK(tvplat::ReadRegistryInt(root, others[i]) == before[i], "the write changed %s",
               others[i].c_str());
}

}  // namespace tvdb::fuzz
