#include "install/copy_decision.h"

#include "system/option_word.h"

static uint64_t FileTimeValue(FILETIME t) { return uint64_t(t.dwHighDateTime) << 32 | t.dwLowDateTime; }

int CompareFileTimes(FILETIME a, FILETIME b) {
  uint64_t va = FileTimeValue(a), vb = FileTimeValue(b);
  if (va >= vb) return va - vb >= FILE_TIME_TOLERANCE ? 1 : 0;
  return vb - va >= FILE_TIME_TOLERANCE ? -1 : 0;
}

uint32_t CopyModeOptions(const char* mode) {
  if (mode == nullptr) return 0;
  return mode[0] == 'e' ? OPT_KEEP_EXISTING : mode[0] == 'f' ? OPT_REPLACE_NEWER : 0;
}

int DecideFileCopy(int disk, FILETIME entryTime, FILETIME diskTime, uint32_t options) {
  if (disk == DISK_FOLDER) return COPY_REFUSE;
  if (disk == DISK_NOTHING) return COPY_WRITE;
  // A file kept unconditionally stays even when it cannot be read.
  if (options & OPT_KEEP_EXISTING) return COPY_KEEP_EXISTING;
  if (disk == DISK_UNREADABLE) return COPY_WRITE;
  if (CompareFileTimes(entryTime, diskTime) != -1 || (options & OPT_REPLACE_NEWER)) return COPY_WRITE;
  return (options & OPT_KEEP_NEWER) ? COPY_KEEP_NEWER : COPY_ASK;
}

const char* CopyWriteStatus(int disk, FILETIME entryTime, FILETIME diskTime) {
  if (disk != DISK_FILE) return "c";
  const int cmp = CompareFileTimes(entryTime, diskTime);
  return cmp == 1 ? "u" : cmp == 0 ? "r" : "o";
}
