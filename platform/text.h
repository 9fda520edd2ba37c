// The runtime's text and number operations. Texts are GBK bytes; lengths and positions count
// bytes, positions from 1. Every scan takes a GBK lead byte together with the trail byte after
// it, so a searched text or delimiter never matches inside a double-byte character; a lead
// byte before any other byte stands alone.
#pragma once

#include <string>
#include <vector>

namespace tvplat {

// Leading blanks, a sign, then the leading decimal digits (full-width digits count); 0 without
// digits. Values beyond the int range saturate.
int ToInteger(const std::string& text);
std::string ToText(int value);
// A byte set as text: its bytes up to the first zero byte.
std::string ToText(const std::vector<unsigned char>& bytes);
std::vector<unsigned char> ToBytes(const std::string& text);
// 1-based byte position of the first occurrence of part, or -1. An empty part is not found.
int FindText(const std::string& text, const std::string& part);
// The parts between delimiters, empty ones included, but none after a last delimiter.
std::vector<std::string> SplitText(const std::string& text, const std::string& delimiter);
int TextLength(const std::string& text);
// Removes leading and trailing ASCII blanks and GBK full-width blanks only.
std::string TrimSpaces(const std::string& text);
// The last count bytes; nothing for count <= 0.
std::string RightText(const std::string& text, int count);

// The byte length of the character starting at text[i] under the GBK scanning rule
// (TextCharLength).
int CharLengthAt(const std::string& text, size_t i);

}  // namespace tvplat
