/*
 * Finds separators and dots in GBK paths, edits the folder and extension parts in place, and
 * checks names character by character. The searches share one forward walk that steps over
 * double-byte characters whole, so an index they return is always that of a single-byte character.
 * The path edits cut or append at those indexes. Name checking runs its own loop, in which the
 * class of each character sets the step to the next.
 */
#include "dbengine/names.h"

#include "platform/gbk_scan.h"

namespace tvdb {
namespace {

// Walks the text under the GBK rule up to its NUL, calling hit(index) for each single-byte
// character that matches; a lead byte without its second byte ends the walk.
template <typename Match, typename Hit>
void Scan(const std::string& text, Match match, Hit hit) {
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    const unsigned char b = static_cast<unsigned char>(text[i]);
    if (b == 0) return;
    if (tvplat::IsGbkLeadByte(b)) {
      if (tvplat::GbkCharLength(text.data(), n, i) != 2) return;
      // The second byte can have the value of a backslash (0x5C), so both bytes are skipped before
      // match sees either.
      i += 2;
      continue;
    }
    if (match(static_cast<char>(b))) {
      if (!hit(static_cast<int>(i))) return;
    }
    ++i;
  }
}

bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}

// The last dot, when it lies after the last folder separator.
int ExtensionDot(const std::string& path) {
  // Without a separator b is -1, so a dot at index 0 still counts. In "a.b\c" the dot at 1 lies
  // before the separator at 3, and the result is -1.
  const int b = FindLastSeparator(path);
  const int d = FindLastByteInText(path, '.');
  return d != -1 && d > b ? d : -1;
}

}  // namespace

int FindByteInText(const std::string& text, char c) {
  int found = -1;
  Scan(
      text, [c](char x) { return x == c; },
      [&](int i) {
        found = i;
        return false;
      });
  return found;
}

int FindLastByteInText(const std::string& text, char c) {
  int found = -1;
  // A GBK text cannot be searched from its end, since a byte alone does not tell whether it is a
  // second byte. The walk therefore goes forward and each hit replaces the one before.
  Scan(
      text, [c](char x) { return x == c; },
      [&](int i) {
        found = i;
        return true;
      });
  return found;
}

int FindLastSeparator(const std::string& text) {
  int found = -1;
  Scan(text, IsSeparator, [&](int i) {
    found = i;
    return true;
  });
  return found;
}

void AddDefaultExtension(std::string& path, const std::string& ext) {
  if (path.empty()) return;
  const int d = ExtensionDot(path);
  if (d != -1) {
    // A path ending in its dot gets only the extension: "data." with "db" becomes "data.db", while
    // "data.x" stays as it is.
    if (static_cast<size_t>(d) + 1 == path.size()) path += ext;
    return;
  }
  path += '.';
  path += ext;
}

void ReplaceExtension(std::string& path, const std::string& ext) {
  const int d = ExtensionDot(path);
  if (d != -1) path.resize(static_cast<size_t>(d));
  path += '.';
  path += ext;
}

void StripFolder(std::string& path) {
  const int b = FindLastSeparator(path);
  // The separator goes too, so a path that ends in one becomes empty.
  if (b != -1) path.erase(0, static_cast<size_t>(b) + 1);
}

void StripExtension(std::string& path) {
  const int d = ExtensionDot(path);
  if (d != -1) path.resize(static_cast<size_t>(d));
}

bool IsFullWidthDigit(unsigned char lead, unsigned char trail) {
  const unsigned code = lead * 256u + trail;
  return code >= 0xA3B0 && code <= 0xA3B9;
}

bool IsFullWidthLetter(unsigned char lead, unsigned char trail) {
  const unsigned code = lead * 256u + trail;
  return (code >= 0xA3C1 && code <= 0xA3DA) || (code >= 0xA3E1 && code <= 0xA3FA);
}

// A lead byte at the very end of the text (no second byte) is refused.
int NameCharClass(const std::string& text, size_t position) {
  if (position >= text.size()) return -1;
  const unsigned char l = static_cast<unsigned char>(text[position]);
  if (tvplat::IsGbkLeadByte(l)) {
    if (tvplat::GbkCharLength(text.data(), text.size(), position) != 2) return -1;
    const unsigned char t = static_cast<unsigned char>(text[position + 1]);
    // Lead bytes that no branch names, such as 0xA1 or 0xA6, leave this false and are refused.
    bool ok = false;
    if (l >= 0x81 && l <= 0xA0)
      ok = true;
    else if (l >= 0xAA)
      ok = true;
    else if (l == 0xA3)
      ok = IsFullWidthDigit(l, t) || IsFullWidthLetter(l, t) || t == 0xDF;
    else if (l == 0xA4)
      ok = t >= 0xA1 && t <= 0xF3;
    else if (l == 0xA5)
      ok = t >= 0xA1 && t <= 0xF6;
    else if (l == 0xA9)
      ok = t == 0x60;
    return ok ? 1 : -1;
  }
  const bool ok =
      (l >= 'A' && l <= 'Z') || (l >= 'a' && l <= 'z') || (l >= '0' && l <= '9') || l == '_';
  return ok ? 0 : -1;
}

bool IsValidName(const std::string& name) {
  if (name.empty() || name[0] == 0) return false;
  const unsigned char first = static_cast<unsigned char>(name[0]);
  if ((first >= '0' && first <= '9') || first == '.') return false;
  // A full-width digit may not come first either, though it is accepted later in the name.
  if (name.size() >= 2 && IsFullWidthDigit(first, static_cast<unsigned char>(name[1])))
    return false;
  size_t i = 0;
  while (i < name.size() && name[i] != 0) {
    const int cls = NameCharClass(name, i);
    if (cls < 0) return false;
    // Class 1 has been checked to have its second byte, so a step of 2 cannot pass the end.
    i += cls == 1 ? 2 : 1;
  }
  return true;
}

}  // namespace tvdb
