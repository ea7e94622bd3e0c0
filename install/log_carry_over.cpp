#include "install/log_carry_over.h"

#include <cstdlib>
#include <cstring>

#include "engine/setup_state.h"
#include "install/install_log.h"
#include "install/log_reader.h"
#include "system/ascii_case.h"

// The earliest record of a path is the one that knows whether the thing was there
// before the first installation ("CD" with "c" or "e"), and its place in the log
// keeps the undo order: a folder the first version made is removed after the files
// any later version put in it. So where both logs name a thing, the earlier record
// stays and the new one is dropped.

// What a record names, so that a folder, a file, a key, a key's default value and
// a named value at the same path stay apart; 0 for records that name nothing.
static char RecordSubject(const char* name) {
  static const struct {
    const char* name;
    char subject;
  } kinds[] = {{"CD", 'D'}, {"WF", 'F'}, {"FEF", 'F'}, {"FNF", 'F'}, {"WL", 'F'}, {"CK", 'K'},
               {"WU", 'U'}, {"FEU", 'U'}, {"WV", 'V'}, {"FEV", 'V'}};
  for (const auto& kind : kinds)
    if (std::strcmp(name, kind.name) == 0) return kind.subject;
  return 0;
}

static bool NamesSameThing(const LogRecord& a, const LogRecord& b) {
  char subject = RecordSubject(a.name);
  return subject != 0 && subject == RecordSubject(b.name) && EqualsIgnoringCase(a.value, b.value);
}

static bool IsNamedBy(const UninstallLog& log, const LogRecord& record) {
  for (int i = LOG_HEADING_RECORDS; i < log.count; ++i)
    if (NamesSameThing(log.records[i], record)) return true;
  return false;
}

static int AddRecord(const LogRecord& r) { return InstallLogAdd(r.name, r.value, r.third, r.fourth); }

static int AddMergedRecords(const UninstallLog& earlier, const UninstallLog& fresh) {
  int failed = 0;
  for (int i = 0; i < LOG_HEADING_RECORDS; ++i) failed |= AddRecord(fresh.records[i]);
  for (int i = LOG_HEADING_RECORDS; i < earlier.count; ++i) failed |= AddRecord(earlier.records[i]);
  for (int i = LOG_HEADING_RECORDS; i < fresh.count; ++i)
    if (!IsNamedBy(earlier, fresh.records[i])) failed |= AddRecord(fresh.records[i]);
  return failed;
}

int InstallLogCarryOver(const char* path) {
  UninstallLog earlier;
  // A log that cannot be read (none, damaged, not a log) has nothing to give.
  if (LogReadFile(&earlier, path) != LOG_READ_OK) return 0;
  if (std::strcmp(earlier.productName, setup.productName) != 0) {
    LogFree(&earlier);
    return 0;
  }
  const InstallLog written = installLog;
  UninstallLog fresh;
  int failed = LogReadText(&fresh, written.text, static_cast<size_t>(written.length)) != LOG_READ_OK;
  if (!failed) failed = InstallLogInit(written.capacity);
  if (!failed) {
    failed = AddMergedRecords(earlier, fresh);
    if (failed) InstallLogFree();
  }
  if (failed)
    installLog = written;
  else
    std::free(written.text);
  LogFree(&fresh);
  LogFree(&earlier);
  return failed;
}
