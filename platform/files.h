// Whole-file access and the program's location. Paths are system texts (GBK, Windows forms
// understood); they become native paths here.
#pragma once

#include <functional>
#include <string>

namespace tvplat {

// The whole file; a missing, empty or unreadable file gives no bytes.
std::string ReadFileBytes(const std::string& path);
// Creates or truncates and writes in one piece. The file is opened for exclusive access the
// way the database engine opens its files, so it fails, touching nothing, while an engine (of
// this or another process) holds the file open. False on any failure.
bool WriteFileBytes(const std::string& path, const std::string& bytes);
bool FileExists(const std::string& path);
bool RemoveFile(const std::string& path);

// The program folder without a trailing separator; also the process's current folder.
std::string GetRunDirectory();
// The program file's name without its folder.
std::string GetExeFileName();

// Gives the native file new content by writing a file beside it and renaming that over it, so
// that the old content stays whole until the new one is complete. A symbolic link is followed;
// an existing file keeps its mode, a new one gets 0600. False when nothing was replaced.
bool ReplaceFileContent(const std::string& nativePath, const std::string& bytes);
// Tests only: runs with the native path of the complete new file just before the rename.
void SetBeforeReplaceHook(std::function<void(const std::string& newFile)> hook);

// Set by the backend at RuntimeStart (native UTF-8 forms).
void SetProgramLocation(const std::string& nativeFolder, const std::string& nativeExeName);

}  // namespace tvplat
