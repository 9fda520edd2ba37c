/*
 * Parses, searches, splits and trims GBK byte strings, keeping no state between calls. Finding and
 * splitting share one forward scan that steps by whole characters, and trimming finds the end of
 * the text with the same step. The scan is right only from a character boundary, so it starts at 0
 * or just past the previous delimiter. Number parsing instead steps by the one or two bytes of
 * each digit.
 */
#include "platform/text.h"

#include <climits>
#include <cstdint>

#include "platform/gbk_scan.h"

namespace tvplat {
namespace {

// Used for number parsing only: a tab is skipped there, but TrimSpaces keeps it.
bool IsBlank(unsigned char c) {
  return c == ' ' || c == '\t';
}

// The GBK full-width blank "　".
bool IsWideBlankAt(const std::string& s, size_t i) {
  return i + 1 < s.size() && static_cast<unsigned char>(s[i]) == 0xA1 &&
         static_cast<unsigned char>(s[i + 1]) == 0xA1;
}

// Decimal digit at i: 1 byte ASCII or 2 bytes full-width (A3 B0 .. A3 B9); its value or -1.
int DigitAt(const std::string& s, size_t i, int* len) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  if (c >= '0' && c <= '9') {
    *len = 1;
    return c - '0';
  }
  if (c == 0xA3 && i + 1 < s.size()) {
    unsigned char d = static_cast<unsigned char>(s[i + 1]);
    if (d >= 0xB0 && d <= 0xB9) {
      *len = 2;
      return d - 0xB0;
    }
  }
  return -1;
}

// 0-based byte offset of part in text at or after from, on character boundaries, or npos.
size_t FindFrom(const std::string& text, const std::string& part, size_t from) {
  if (part.empty()) return std::string::npos;
  // With the bytes B0 5C, a search for "\" (5C) steps over both and finds nothing.
  for (size_t i = from; i < text.size(); i += CharLengthAt(text, i)) {
    if (text.compare(i, part.size(), part) == 0) return i;
  }
  return std::string::npos;
}

}  // namespace

int CharLengthAt(const std::string& text, size_t i) {
  return TextCharLength(text.data(), text.size(), i);
}

int ToInteger(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && IsBlank(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  int64_t value = 0;
  int len = 0;
  for (int d; i < text.size() && (d = DigitAt(text, i, &len)) >= 0; i += len) {
    // Further digits are consumed but no longer added once value passes 2147483648, so it stays
    // far inside int64_t. That bound is INT_MAX + 1 so that "-2147483648" still parses exactly.
    if (value <= static_cast<int64_t>(INT_MAX) + 1) value = value * 10 + d;
  }
  if (negative) value = -value;
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

std::string ToText(int value) {
  return std::to_string(value);
}

std::string ToText(const std::vector<unsigned char>& bytes) {
  std::string out;
  for (unsigned char b : bytes) {
    if (b == 0) break;
    out.push_back(static_cast<char>(b));
  }
  return out;
}

std::vector<unsigned char> ToBytes(const std::string& text) {
  return std::vector<unsigned char>(text.begin(), text.end());
}

int FindText(const std::string& text, const std::string& part) {
  size_t at = FindFrom(text, part, 0);
  return at == std::string::npos ? -1 : static_cast<int>(at) + 1;
}

std::vector<std::string> SplitText(const std::string& text, const std::string& delimiter) {
  std::vector<std::string> parts;
  if (text.empty()) return parts;
  if (delimiter.empty()) {
    parts.push_back(text);
    return parts;
  }
  size_t start = 0;
  // "a,,b," gives "a", "" and "b": after the last comma start equals the size, which ends the
  // loop.
  while (start < text.size()) {
    size_t at = FindFrom(text, delimiter, start);
    if (at == std::string::npos) {
      parts.push_back(text.substr(start));
      break;
    }
    parts.push_back(text.substr(start, at - start));
    start = at + delimiter.size();
  }
  return parts;
}

int TextLength(const std::string& text) {
  return static_cast<int>(text.size());
}

std::string TrimSpaces(const std::string& text) {
  size_t begin = 0;
  while (begin < text.size()) {
    if (text[begin] == ' ') {
      ++begin;
    } else if (IsWideBlankAt(text, begin)) {
      begin += 2;
    } else {
      break;
    }
  }
  // Trailing blanks must start on character boundaries, so walk forward.
  size_t end = begin;  // end of the last character that is not a blank
  for (size_t i = begin; i < text.size();) {
    int len = CharLengthAt(text, i);
    // In B0 A1 A1 the last two bytes look like a wide blank, but the first A1 belongs to B0, so
    // all three stay.
    bool blank = text[i] == ' ' || (len == 2 && IsWideBlankAt(text, i));
    i += len;
    if (!blank) end = i;
  }
  return text.substr(begin, end - begin);
}

std::string RightText(const std::string& text, int count) {
  // Must precede the cast below, which would turn a negative count into a huge size and return the
  // whole text.
  if (count <= 0) return {};
  if (static_cast<size_t>(count) >= text.size()) return text;
  return text.substr(text.size() - count);
}

}  // namespace tvplat
