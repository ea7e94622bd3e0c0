#include "install/log_reader.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "install/log_scrambler.h"

namespace {

// Cuts one quoted field starting at *at (which must be a double quote) and
// moves *at behind its closing quote; answers the field, or null.
char* CutQuotedField(char** at, char* end) {
  char* p = *at;
  if (p >= end || *p != '"') return nullptr;
  char* field = ++p;
  while (p < end && *p != '"') ++p;
  if (p >= end || size_t(p - field) > LOG_MAX_FIELD) return nullptr;
  *p = '\0';
  *at = p + 1;
  return field;
}

// Cuts the line [line, end) into record; answers 0, or 1 when it is no record.
int CutRecord(char* line, char* end, LogRecord* record) {
  char* p = line;
  while (p < end && *p != '=' && *p != '"' && *p != ',') ++p;
  if (p == line || p >= end || *p != '=' || size_t(p - line) > LOG_MAX_FIELD) return 1;
  *p++ = '\0';
  record->name = line;
  record->value = CutQuotedField(&p, end);
  if (record->value == nullptr) return 1;
  const char* extra[2] = {nullptr, nullptr};
  int extras = 0;
  while (p < end) {
    if (extras == 2 || *p != ',') return 1;
    ++p;
    extra[extras] = CutQuotedField(&p, end);
    if (extra[extras++] == nullptr) return 1;
  }
  // A single extra field is a third field: the installer writes no record with a fourth alone.
  record->third = extra[0];
  record->fourth = extra[1];
  return 0;
}

int TextEquals(const char* a, const char* b) { return a != nullptr && b != nullptr && std::strcmp(a, b) == 0; }

int HeadingIsValid(const UninstallLog* log) {
  if (log->count < LOG_HEADING_RECORDS) return 0;
  const LogRecord* r = log->records;
  if (!TextEquals(r[0].name, "RynSetupInstallLog") || !TextEquals(r[0].value, "1") || !TextEquals(r[0].third, "0") ||
      r[0].fourth != nullptr)
    return 0;
  static const char* const kNames[] = {"Name", "Version", "Datestamp"};
  for (int i = 1; i < LOG_HEADING_RECORDS; ++i)
    if (!TextEquals(r[i].name, kNames[i - 1]) || r[i].third != nullptr) return 0;
  // Without a product name nothing can be told about the registry entries.
  return r[1].value[0] != '\0';
}

// Splits the text at CR LF into records; answers a LOG_READ_ code.
int ParseRecords(UninstallLog* log, size_t length) {
  char* text = log->text;
  int lines = 0;
  for (size_t i = 0; i + 1 < length; ++i)
    if (text[i] == '\r' && text[i + 1] == '\n') ++lines;
  log->records = static_cast<LogRecord*>(std::calloc(size_t(lines) + 1, sizeof(LogRecord)));
  if (log->records == nullptr) return LOG_READ_NO_MEMORY;
  char* line = text;
  char* end = text + length;
  int damaged = 0;
  while (line < end) {
    char* stop = line;
    while (stop + 1 < end && !(stop[0] == '\r' && stop[1] == '\n')) ++stop;
    if (stop + 1 >= end) {  // the last line lacks its CR LF
      damaged = 1;
      break;
    }
    *stop = '\0';
    for (char* c = line; c < stop; ++c)
      if (*c == '\n' || *c == '\r' || *c == '\0') damaged = 1;  // a NUL would cut a field short unseen
    if (damaged || CutRecord(line, stop, &log->records[log->count]) != 0) {
      damaged = 1;
      break;
    }
    ++log->count;
    line = stop + 2;
  }
  // The heading decides first: a file that is no log at all is refused as such.
  if (!HeadingIsValid(log)) return LOG_READ_BAD_HEADING;
  if (damaged) return LOG_READ_DAMAGED;
  log->productName = log->records[1].value;
  log->versionText = log->records[2].value;
  return LOG_READ_OK;
}

// Parses a copy of the data, unscrambled first when it comes from a file.
int ReadCopy(UninstallLog* log, const void* data, size_t length, bool scrambled) {
  *log = UninstallLog{};
  if (length > LOG_MAX_FILE_SIZE) return LOG_READ_NO_MEMORY;
  log->text = static_cast<char*>(std::malloc(length + 1));
  if (log->text == nullptr) return LOG_READ_NO_MEMORY;
  if (length != 0) std::memcpy(log->text, data, length);
  log->text[length] = '\0';
  if (scrambled) UnscrambleLogText(reinterpret_cast<unsigned char*>(log->text), length);
  int result = ParseRecords(log, length);
  if (result != LOG_READ_OK) LogFree(log);
  return result;
}

}  // namespace

int LogReadMemory(UninstallLog* log, const unsigned char* data, size_t length) {
  return ReadCopy(log, data, length, true);
}

int LogReadText(UninstallLog* log, const char* text, size_t length) { return ReadCopy(log, text, length, false); }

int LogLoadFile(const char* path, unsigned char** data, size_t* length) {
  *data = nullptr;
  *length = 0;
  FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return LOG_READ_MISSING;
  int result = LOG_READ_MISSING;
  long size = -1;
  if (std::fseek(file, 0, SEEK_END) == 0) size = std::ftell(file);
  if (size >= 0 && std::fseek(file, 0, SEEK_SET) == 0) {
    if (size_t(size) > LOG_MAX_FILE_SIZE) {
      result = LOG_READ_NO_MEMORY;
    } else {
      auto* bytes = static_cast<unsigned char*>(std::malloc(size_t(size) + 1));
      if (bytes == nullptr) {
        result = LOG_READ_NO_MEMORY;
      } else if (std::fread(bytes, 1, size_t(size), file) == size_t(size)) {
        *data = bytes;
        *length = size_t(size);
        result = LOG_READ_OK;
      } else {
        std::free(bytes);
      }
    }
  }
  std::fclose(file);
  return result;
}

int LogReadFile(UninstallLog* log, const char* path) {
  *log = UninstallLog{};
  unsigned char* data = nullptr;
  size_t length = 0;
  int result = LogLoadFile(path, &data, &length);
  if (result == LOG_READ_OK) result = LogReadMemory(log, data, length);
  std::free(data);
  return result;
}

void LogFree(UninstallLog* log) {
  std::free(log->records);
  std::free(log->text);
  *log = UninstallLog{};
}
