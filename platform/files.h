// Whole-file access and the program's location. Paths are system texts (GBK, Windows forms
// understood); they become native paths here.
#pragma once

#include <string>

namespace tvplat {

// The whole file; a missing, empty or unreadable file gives no bytes.
std::string ReadFileBytes(const std::string& path);
// Creates or truncates and writes in one piece under an exclusive lock; false on any failure.
bool WriteFileBytes(const std::string& path, const std::string& bytes);
bool FileExists(const std::string& path);
bool RemoveFile(const std::string& path);

// The program folder without a trailing separator; also the process's current folder.
std::string GetRunDirectory();
// The program file's name without its folder.
std::string GetExeFileName();

// Set by the backend at RuntimeStart (native UTF-8 forms).
void SetProgramLocation(const std::string& nativeFolder, const std::string& nativeExeName);

}  // namespace tvplat
