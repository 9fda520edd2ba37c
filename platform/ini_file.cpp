#include "platform/ini_file.h"

#include <unistd.h>

#include <vector>

#include "platform/files.h"
#include "platform/native_path.h"
#include "platform/text.h"

namespace tvplat {
namespace {

// One line of the file: its text without the line end, and where it lies.
struct Line {
  size_t start = 0;    // first byte of the line
  size_t textEnd = 0;  // end of its text (before CR LF or LF)
  size_t end = 0;      // after its line end
};

std::vector<Line> SplitLines(const std::string& content) {
  std::vector<Line> lines;
  size_t pos = 0;
  while (pos < content.size()) {
    Line l;
    l.start = pos;
    size_t lf = content.find('\n', pos);
    l.end = lf == std::string::npos ? content.size() : lf + 1;
    l.textEnd = lf == std::string::npos ? content.size() : lf;
    if (l.textEnd > l.start && content[l.textEnd - 1] == '\r') --l.textEnd;
    lines.push_back(l);
    pos = l.end;
  }
  return lines;
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

std::string TrimBlanks(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && IsBlank(s[a])) ++a;
  while (b > a && IsBlank(s[b - 1])) --b;
  return s.substr(a, b - a);
}

char FoldAscii(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Equal but for the case of ASCII letters; the bytes of a double-byte character compare as
// they are.
bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size();) {
    const int n = CharLengthAt(a, i);
    if (n == 1) {
      if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
    } else if (a.compare(i, n, b, i, n) != 0) {
      return false;
    }
    i += n;
  }
  return true;
}

// The section a line opens ("[name]", blanks around the name ignored), or false.
bool SectionOf(const std::string& text, std::string* name) {
  std::string t = TrimBlanks(text);
  if (t.size() < 2 || t.front() != '[') return false;
  size_t close = t.find(']');
  if (close == std::string::npos) return false;
  *name = TrimBlanks(t.substr(1, close - 1));
  return true;
}

// A key line splits at its first '='.
bool KeyOf(const std::string& text, std::string* key, size_t* equals) {
  size_t eq = text.find('=');
  if (eq == std::string::npos) return false;
  *key = TrimBlanks(text.substr(0, eq));
  *equals = eq;
  return true;
}

// Where a key stands in the file, or where its section does.
struct Found {
  int sectionLine = -1;    // the line that opens the section
  int lastEntryLine = -1;  // the section's last non-blank line (the section line itself)
  int keyLine = -1;
  size_t equals = 0;  // offset of '=' in the key line's text
};

Found Find(const std::string& content, const std::vector<Line>& lines, const std::string& section,
           const std::string& key) {
  Found f;
  bool inside = false;
  for (int i = 0; i < static_cast<int>(lines.size()); ++i) {
    const std::string text = content.substr(lines[i].start, lines[i].textEnd - lines[i].start);
    std::string name;
    if (SectionOf(text, &name)) {
      if (inside) break;  // the first section of that name is the one
      inside = SameName(name, section);
      if (inside) f.sectionLine = f.lastEntryLine = i;
      continue;
    }
    if (!inside) continue;
    if (!TrimBlanks(text).empty()) f.lastEntryLine = i;
    std::string k;
    size_t eq;
    if (KeyOf(text, &k, &eq) && SameName(k, key)) {
      f.keyLine = i;
      f.equals = eq;
      break;
    }
  }
  return f;
}

// A stored value: blanks around it dropped, then one pair of enclosing double quotes.
std::string StoredValue(const std::string& raw) {
  std::string v = TrimBlanks(raw);
  if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
  return v;
}

// The text that reads back as value.
std::string ValueText(const std::string& value) {
  bool quote =
      !value.empty() && (IsBlank(value.front()) || IsBlank(value.back()) ||
                         (value.size() >= 2 && value.front() == '"' && value.back() == '"'));
  return quote ? "\"" + value + "\"" : value;
}

std::string CutToValueMax(const std::string& v) {
  if (v.size() <= kIniValueMax) return v;
  size_t cut = 0;
  while (cut < v.size()) {
    size_t next = cut + static_cast<size_t>(CharLengthAt(v, cut));
    if (next > kIniValueMax) break;
    cut = next;
  }
  return v.substr(0, cut);
}

// What ends the file's last line before more is added: nothing when it ends with LF, LF
// after a CR already there (which a read drops, so that the line's text stays), else CR LF.
std::string LineEndAfterLast(const std::string& content) {
  if (content.empty() || content.back() == '\n') return "";
  return content.back() == '\r' ? "\n" : "\r\n";
}

bool HoldsLineEnd(const std::string& s) {
  return s.find_first_of("\r\n") != std::string::npos;
}

}  // namespace

std::string ReadIniText(const std::string& file, const std::string& section,
                        const std::string& key) {
  if (file.empty()) return {};
  const std::string content = ReadFileBytes(file);
  const std::vector<Line> lines = SplitLines(content);
  Found f = Find(content, lines, section, key);
  if (f.keyLine < 0) return {};
  const Line& l = lines[f.keyLine];
  const size_t valueStart = l.start + f.equals + 1;
  return CutToValueMax(StoredValue(content.substr(valueStart, l.textEnd - valueStart)));
}

bool WriteIniText(const std::string& file, const std::string& section, const std::string& key,
                  const std::string& value) {
  if (file.empty() || HoldsLineEnd(section) || HoldsLineEnd(key) || HoldsLineEnd(value) ||
      section.find(']') != std::string::npos || key.find('=') != std::string::npos ||
      TrimBlanks(key).empty() || TrimBlanks(key) != key || TrimBlanks(section) != section)
    return false;
  if (!EnsureDriveRoot(file)) return false;
  const std::string native = NativePath(file);
  std::string content = ReadFileBytes(file);
  if (content.empty() && FileExists(file) && ::access(native.c_str(), R_OK) != 0) return false;
  const std::vector<Line> lines = SplitLines(content);
  const Found f = Find(content, lines, section, key);
  const std::string entry = key + "=" + ValueText(value);
  // A key line that reads as a section would lose the value and take the keys after it along.
  const std::string line =
      f.keyLine >= 0 ? content.substr(lines[f.keyLine].start, f.equals + 1) + ValueText(value)
                     : entry;
  std::string asSection;
  if (SectionOf(line, &asSection)) return false;
  if (f.keyLine >= 0) {
    const Line& l = lines[f.keyLine];
    const size_t valueStart = l.start + f.equals + 1;
    content.replace(valueStart, l.textEnd - valueStart, ValueText(value));
  } else if (f.sectionLine >= 0) {
    const Line& after = lines[f.lastEntryLine];
    if (after.end == content.size() && content.back() != '\n') {  // the last line, unended
      content.insert(after.end, LineEndAfterLast(content) + entry);
    } else {
      content.insert(after.end, entry + "\r\n");
    }
  } else {
    content += LineEndAfterLast(content) + "[" + section + "]\r\n" + entry + "\r\n";
  }
  return ReplaceFileContent(native, content);
}

}  // namespace tvplat
