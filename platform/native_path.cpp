#include "platform/native_path.h"

namespace tvplat {

std::string NativePath(const std::string& systemPath) { return systemPath; }
std::string SystemText(const std::string& native) { return native; }
std::string Utf8FromSystem(const std::string& text) { return text; }
std::string SystemFromUtf8(const std::string& utf8) { return utf8; }

}  // namespace tvplat
