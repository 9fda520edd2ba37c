// GBK-safe path and name operations: a backslash, slash or dot is found only where it
// really stands, never as the second byte of a double-byte character.
#pragma once

#include <string>

namespace tvdb {

int FindByteInText(const std::string& text, char c);
int FindLastByteInText(const std::string& text, char c);
// The index of the last folder separator ('\' or '/'), or -1.
int FindLastSeparator(const std::string& text);

void AddDefaultExtension(std::string& path, const std::string& ext);
void ReplaceExtension(std::string& path, const std::string& ext);
void StripFolder(std::string& path);
void StripExtension(std::string& path);

bool IsFullWidthDigit(unsigned char lead, unsigned char trail);
bool IsFullWidthLetter(unsigned char lead, unsigned char trail);
// 0 an accepted single-byte character, 1 an accepted double-byte one, -1 refused.
int NameCharClass(const std::string& text, size_t position);
bool IsValidName(const std::string& name);

}  // namespace tvdb
