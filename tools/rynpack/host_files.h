#pragma once
// The few file-system operations the packer needs, on POSIX hosts and on
// Windows. Paths are UTF-8 strings on both (Windows gets them as UTF-16);
// "/" separates folders on both.
#include <cstdint>
#include <string>
#include <vector>

constexpr uint64_t FILETIME_UNIX_EPOCH = 116444736000000000ull;  // 1970-01-01 in 100 ns units since 1601
constexpr uint64_t FILETIME_TICKS_PER_SECOND = 10000000ull;

struct FileFacts {
  bool isFolder = false;
  bool isRegular = false;  // a plain file (after following a symbolic link)
  uint64_t size = 0;
  uint64_t fileTime = 0;  // last write, as a Win32 FILETIME
};

// Answers 0 after filling facts for an existing path, 1 when it cannot be examined.
int ReadFileFacts(const std::string& path, FileFacts& facts);
// Answers 0 with the whole content of a file, 1 with a reason in error.
int ReadWholeFile(const std::string& path, std::vector<unsigned char>& bytes, std::string& error);
// Answers 0 with the relative paths ("/" between folders) of every file below
// folder, in no particular order; 1 with a reason. Links to folders are refused,
// since following them could loop or leave the folder.
int ListFilesBelow(const std::string& folder, std::vector<std::string>& relativePaths, std::string& error);
// Writes bytes to a temporary file next to path, then renames it over path, so
// that path is either the old file or the complete new one. Answers 0, or 1
// with a reason, and then nothing new is left behind.
int WriteFileReplacing(const std::string& path, const unsigned char* data, size_t size, std::string& error);
// A piece of a file to write.
struct FilePart {
  const unsigned char* data;
  size_t size;
};
// WriteFileReplacing for a file written from several pieces, one after the other.
int WritePartsReplacing(const std::string& path, const std::vector<FilePart>& parts, std::string& error);
// Writes a file in place; answers 0, or 1 with a reason.
int WriteWholeFile(const std::string& path, const unsigned char* data, size_t size, std::string& error);
// Creates folder and its missing parents; answers 0, or 1 with a reason.
int MakeFolders(const std::string& folder, std::string& error);
// Sets the last-write time of a file from a FILETIME; answers 0, or 1.
int SetFileWriteTime(const std::string& path, uint64_t fileTime);
// Answers true when both paths name one existing file.
bool IsSameFile(const std::string& a, const std::string& b);
// Answers true when path is absolute (or, on Windows, has a drive letter).
bool IsAbsolutePath(const std::string& path);
// Answers the folder part of path ("." when it has none).
std::string FolderOfPath(const std::string& path);
// Answers folder and relative joined by one "/" (relative alone when it is absolute).
std::string JoinPath(const std::string& folder, const std::string& relative);
// Answers the program's arguments as UTF-8 (on Windows read again as UTF-16,
// since main's are in the ANSI code page).
std::vector<std::string> ReadCommandLine(int argc, char** argv);
// Answers the folder that holds the running program, or "" when it cannot be told.
std::string ProgramFolder();
// Answers true when the standard error stream is a terminal.
bool IsErrorStreamTerminal();
