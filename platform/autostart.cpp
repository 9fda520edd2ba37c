#include "platform/autostart.h"

#include <unistd.h>

#include "platform/files.h"
#include "platform/native_path.h"

namespace tvplat {
namespace {

std::string AutostartFolder() {
  return UserConfigHome() + "/autostart";
}

// A name becomes a file name of the folder, never a path elsewhere.
bool UsableName(const std::string& utf8) {
  return !utf8.empty() && utf8 != "." && utf8 != ".." && utf8.find('/') == std::string::npos;
}

// The desktop entry format's escapes for a string value.
std::string EntryString(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '\\')
      out += "\\\\";
    else if (c == '\n')
      out += "\\n";
    else if (c == '\t')
      out += "\\t";
    else if (c == '\r')
      out += "\\r";
    else
      out += c;
  }
  return out;
}

}  // namespace

std::string AutoRunEntryPath(const std::string& name) {
  return AutostartFolder() + "/" + Utf8FromSystem(name) + ".desktop";
}

std::string DesktopExecValue(const std::string& nativeProgram) {
  // Inside double quotes '"', '`', '$' and '\' take a backslash; '%' stands doubled. The
  // string escapes of the format then apply to the whole value.
  std::string quoted = "\"";
  for (char c : nativeProgram) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    if (c == '%') quoted += '%';
    quoted += c;
  }
  quoted += '"';
  return EntryString(quoted);
}

bool SetAutoRun(const std::string& name, const std::string& path, int) {
  const std::string utf8Name = Utf8FromSystem(name);
  const std::string program = NativePath(path);
  if (!UsableName(utf8Name) || program.empty() ||
      program.find_first_of("\r\n") != std::string::npos || !MakeNativeFolders(AutostartFolder()))
    return false;
  const std::string entry = "[Desktop Entry]\nType=Application\nName=" + EntryString(utf8Name) +
                            "\nExec=" + DesktopExecValue(program) +
                            "\nX-GNOME-Autostart-enabled=true\n";
  return ReplaceFileContent(AutoRunEntryPath(name), entry);
}

bool CancelAutoRun(const std::string& name) {
  if (!UsableName(Utf8FromSystem(name))) return false;
  return ::unlink(AutoRunEntryPath(name).c_str()) == 0;
}

}  // namespace tvplat
