#pragma once
// Reading an install log (".ryi") back into its records, for the uninstaller and
// for an installation over an earlier one. Free of Win32, so the parser is tested
// and fuzzed on plain memory.
#include <cstddef>

// A log larger than this is not one the installer wrote.
constexpr size_t LOG_MAX_FILE_SIZE = size_t(1) << 24;
// Every field the installer writes fits a 256-byte text.
constexpr size_t LOG_MAX_FIELD = 255;
// The four heading records that begin every log.
constexpr int LOG_HEADING_RECORDS = 4;

// Results of reading a log.
constexpr int LOG_READ_OK = 0;
constexpr int LOG_READ_MISSING = 1;      // the file cannot be opened or read
constexpr int LOG_READ_BAD_HEADING = 2;  // not the installer's heading
constexpr int LOG_READ_DAMAGED = 3;      // a line that is no record
constexpr int LOG_READ_NO_MEMORY = 4;    // too large, or out of memory

// One line name="value"[,"third"][,"fourth"]; absent fields are null.
struct LogRecord {
  const char* name;
  const char* value;
  const char* third;
  const char* fourth;
};

// The unscrambled text, cut in place into records that point into it.
struct UninstallLog {
  char* text;
  LogRecord* records;
  int count;
  const char* productName;  // the Name record's value
  const char* versionText;  // the Version record's value
};

// Unscrambles a copy of length bytes of a log file and parses it; answers a LOG_READ_ code.
// On anything but LOG_READ_OK the log is left empty.
int LogReadMemory(UninstallLog* log, const unsigned char* data, size_t length);
// Parses a copy of length bytes of plain (unscrambled) log text; answers a LOG_READ_ code.
int LogReadText(UninstallLog* log, const char* text, size_t length);
// Reads the whole log file at path into a new block (freed with free); answers LOG_READ_OK,
// LOG_READ_MISSING or LOG_READ_NO_MEMORY.
int LogLoadFile(const char* path, unsigned char** data, size_t* length);
// Reads and parses the log file at path; answers a LOG_READ_ code.
int LogReadFile(UninstallLog* log, const char* path);
// Frees what a read allocated; the log is empty again.
void LogFree(UninstallLog* log);
