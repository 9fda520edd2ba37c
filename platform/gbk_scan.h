// The GBK scanning rule of every text operation, in the engine and in the platform alike.
#pragma once

#include <cstddef>

namespace tvplat {

// A byte of 0x80 or above starts a double-byte character.
constexpr bool IsGbkLeadByte(unsigned char b) {
  return b >= 0x80;
}

// Bytes of the character at text[i] (i < size) in the engine's names and keys, as their file
// format reads them: a lead byte takes the next byte with it, whatever it is; the text's end
// or its terminating NUL is never a second byte.
constexpr int GbkCharLength(const char* text, size_t size, size_t i) {
  return IsGbkLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < size && text[i + 1] != '\0'
             ? 2
             : 1;
}

// Whether lead and trail form one double-byte character as GB18030 reads them, and so as every
// conversion to a native name does: a lead of 0x81 to 0xFE, a trail of 0x40 to 0x7E or 0x80 to
// 0xFE.
constexpr bool IsGbkPair(unsigned char lead, unsigned char trail) {
  return lead >= 0x81 && lead <= 0xFE && trail >= 0x40 && trail <= 0xFE && trail != 0x7F;
}

// Bytes of the character at text[i] (i < size) in the runtime's text operations: 2 for a pair,
// else 1. A byte that only looks like a lead stands alone, so a '/' or '\' after it is found
// where the native name has it ("\xA1/" is two characters), while the '\' of "\x95\x5C" stays
// inside its character.
constexpr int TextCharLength(const char* text, size_t size, size_t i) {
  return i + 1 < size && IsGbkPair(static_cast<unsigned char>(text[i]),
                                   static_cast<unsigned char>(text[i + 1]))
             ? 2
             : 1;
}

}  // namespace tvplat
