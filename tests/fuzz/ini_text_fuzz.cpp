// Settings files as a user or another program may have left them, read and written.
//
// Input: the file's bytes, a section and a key as sections, then the value to write (the
// rest).
//
// Beyond not crashing: a read gives at most kIniValueMax bytes; only a write of texts that a
// line may not hold is refused, and it leaves the file byte for byte as it was; after a write
// that succeeds the key reads back as the value was written, and every other name that the
// file seems to hold reads as before.
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/ini_file.h"
#include "text_file_support.h"

namespace tvdb::fuzz {

void FuzzOne(FuzzInput& in) {
  const std::string content = AsText(in.Section());
  const std::string section = AsText(in.Section());
  const std::string key = AsText(in.Section());
  const std::string value = AsText(in.Rest());
  const std::string native = Roots().Folder() + "/daling.ini";
  const std::string file = tvplat::SystemText(native);
  fixture::WriteBytes(native, Bytes(content.begin(), content.end()));

  const auto names = NamesToProbe(content, section, key);
  std::vector<std::string> before;
  for (const auto& [s, k] : names) {
    before.push_back(tvplat::ReadIniText(file, s, k));
    FUZZ_CHECK(before.back().size() <= tvplat::kIniValueMax, "a read of %zu bytes",
               before.back().size());
  }

  if (!tvplat::WriteIniText(file, section, key, value)) {
    FUZZ_CHECK(!(PlainText(section) && !key.empty() && PlainText(key) && PlainText(value)),
               "a write of plain texts refused");
    FUZZ_CHECK(tvplat::ReadFileBytes(file) == content, "a refused write changed the file");
    return;
  }
  const std::string back = tvplat::ReadIniText(file, section, key);
  FUZZ_CHECK(back == value.substr(0, back.size()) && back.size() <= tvplat::kIniValueMax &&
                 (back.size() == value.size() || value.size() > tvplat::kIniValueMax),
             "wrote %zu bytes, read back %zu", value.size(), back.size());
  for (size_t i = 0; i < names.size(); ++i) {
    const auto& [s, k] = names[i];
    if (MaybeSameName(s, section) && MaybeSameName(k, key)) continue;
    FUZZ_CHECK(tvplat::ReadIniText(file, s, k) == before[i], "the write changed [%s] %s", s.c_str(),
               k.c_str());
  }
}

}  // namespace tvdb::fuzz
