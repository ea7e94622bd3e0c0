#include "install/install_log.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "install/log_scrambler.h"
#include "system/text_buffer.h"

#ifdef _WIN32
#include <windows.h>
#endif

InstallLog installLog;

int InstallLogInit(int capacity) {
  InstallLog& log = installLog;
  if (capacity < 1) return 1;
  log.text = static_cast<char*>(std::malloc(static_cast<size_t>(capacity)));
  if (log.text == nullptr) return 1;
  log.text[0] = '\0';
  log.capacity = capacity;
  log.length = 0;
  return 0;
}

void InstallLogFree() {
  std::free(installLog.text);
  installLog = InstallLog{};
}

static int GrowLog(InstallLog& log) {
  if (log.capacity > INSTALL_LOG_MAX_CAPACITY / 2) return 1;
  int capacity = log.capacity * 2;
  auto* block = static_cast<char*>(std::malloc(static_cast<size_t>(capacity)));
  if (block == nullptr) return 1;
  std::memcpy(block, log.text, static_cast<size_t>(log.capacity));
  std::free(log.text);
  log.text = block;
  log.capacity = capacity;
  return 0;
}

int InstallLogAppend(const char* text) {
  InstallLog& log = installLog;
  if (log.text == nullptr || text == nullptr) return 1;
  size_t n = std::strlen(text);
  if (n >= static_cast<size_t>(INSTALL_LOG_MAX_CAPACITY)) return 1;
  while (static_cast<size_t>(log.length) + n >= static_cast<size_t>(log.capacity))
    if (GrowLog(log) != 0) return 1;
  std::memcpy(log.text + log.length, text, n + 1);
  log.length += static_cast<int>(n);
  return 0;
}

static int AppendField(const char* lead, const char* field) {
  if (InstallLogAppend(lead) != 0 || InstallLogAppend(field) != 0) return 1;
  return InstallLogAppend("\"");
}

int InstallLogAdd(const char* name, const char* value, const char* third, const char* fourth) {
  InstallLog& log = installLog;
  if (name == nullptr || value == nullptr || log.text == nullptr) return 1;
  int start = log.length;
  int failed = InstallLogAppend(name) || AppendField("=\"", value) || (third && AppendField(",\"", third)) ||
               (fourth && AppendField(",\"", fourth)) || InstallLogAppend("\r\n");
  if (failed) {
    // Drop the part already appended, so the log never holds a broken line.
    log.length = start;
    log.text[start] = '\0';
    return 1;
  }
  return 0;
}

int InstallLogWrite(const char* path) {
  InstallLog& log = installLog;
  if (log.text == nullptr || path == nullptr) return 1;
  ScrambleLogText(reinterpret_cast<unsigned char*>(log.text), static_cast<size_t>(log.length));
#ifdef _WIN32
  SetFileAttributesA(path, FILE_ATTRIBUTE_NORMAL);  // an earlier read-only log is replaced
#endif
  FILE* file = std::fopen(path, "wb");
  if (file == nullptr) return 1;
  size_t written = std::fwrite(log.text, 1, static_cast<size_t>(log.length), file);
  // A failed close can lose buffered bytes: it counts as a failed write.
  int closed = std::fclose(file);
  return (written == static_cast<size_t>(log.length) && closed == 0) ? 0 : 1;
}

int FormatInstallLogPath(char* out, const char* installDir, const char* mainExeName) {
  char path[TEXT_SIZE] = "";
  if (TextCopy(path, installDir) != 0 || TextAppend(path, mainExeName) != 0) {
    out[0] = '\0';
    return 1;
  }
  // The last "." from the end down to the second character; one inside the
  // folder part, or none, leaves the name whole and ".ryi" is appended.
  char* dot = std::strrchr(path + 1, '.');
  char* slash = std::strrchr(path, '\\');
  if (dot != nullptr && (slash == nullptr || dot > slash)) *dot = '\0';
  if (TextAppend(path, ".ryi") != 0) {
    out[0] = '\0';
    return 1;
  }
  TextCopyN(out, TEXT_SIZE, path);
  return 0;
}
