// The GBK scanning rule of every text operation, in the engine and in the platform alike.
#pragma once

#include <cstddef>

namespace tvplat {

// A byte of 0x80 or above starts a double-byte character.
constexpr bool IsGbkLeadByte(unsigned char b) {
  return b >= 0x80;
}

// Bytes of the character at text[i] (i < size): a lead byte takes the next byte with it; the
// text's end or its terminating NUL is never a second byte.
constexpr int GbkCharLength(const char* text, size_t size, size_t i) {
  return IsGbkLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < size && text[i + 1] != '\0'
             ? 2
             : 1;
}

}  // namespace tvplat
