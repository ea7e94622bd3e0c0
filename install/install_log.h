#pragma once
// The install log: records of every change, written scrambled as the ".ryi" file.
#include <cstddef>

// The growing block of install-log records.
struct InstallLog {
  char* text;    // null while the log is absent
  int capacity;  // bytes in the block
  int length;    // bytes of text, without the NUL
};
// The log of the running installation; absent before InstallLogInit and after InstallLogFree.
extern InstallLog installLog;

constexpr int INSTALL_LOG_START_CAPACITY = 1024;
// No installation comes near this; the limit keeps the doubling within an int.
constexpr int INSTALL_LOG_MAX_CAPACITY = 1 << 24;

// Creates the empty log with capacity bytes; answers 0, or 1 when it cannot be allocated.
int InstallLogInit(int capacity);
// Frees the log; it is absent again.
void InstallLogFree();
// Appends text, growing the block by doubling; answers 0, or 1 when absent or out of memory.
int InstallLogAppend(const char* text);
// Adds one record name="value"[,"third"][,"fourth"] CR LF; answers 0, or 1 when nothing was added.
int InstallLogAdd(const char* name, const char* value, const char* third, const char* fourth);
// Scrambles the log and writes it to path; answers 0 when the whole file was written.
int InstallLogWrite(const char* path);
// Writes the log file name for the folder (ending in a backslash) and main program into out (256 bytes).
// Answers 0, or 1 when the name does not fit (out is then empty).
int FormatInstallLogPath(char* out, const char* installDir, const char* mainExeName);
