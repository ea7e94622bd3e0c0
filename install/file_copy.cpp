#include "install/file_copy.h"

#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine/setup_codes.h"
#include "engine/setup_state.h"
#include "install/copy_decision.h"
#include "install/install_host.h"
#include "install/install_log.h"
#include "package/entry_name.h"
#include "package/extract_ahead.h"
#include "package/package_extract.h"
#include "package/package_layout.h"
#include "package/package_reader.h"
#include "system/ascii_case.h"
#include "system/file_held.h"
#include "system/format_text.h"
#include "system/text_buffer.h"

static_assert((COPY_PROGRESS_UNIT & (COPY_PROGRESS_UNIT - 1)) == 0, "the rounding masks with the unit");

// The folder path of the last successful CreateFolderPath; a run of files in
// one sub-folder then checks that folder once.
static char lastCreatedFolder[TEXT_SIZE];

static int ControlNumber(const char* name) {
  return ParseUnsigned(PackageGetValue(PackageFindEntry(setup.controlGroup, name), nullptr));
}

// Answers the smallest group from first to last that has entries, or -1 (a group -1 reads as none).
// Walking only the groups present keeps a wide ?CopyFirst..?CopyLast range from
// turning into billions of empty lookups.
static int FindGroupFrom(int first, int last) {
  int found = -1;
  int count = PackageCountGroup(-1);
  for (int i = 0; i < count; ++i) {
    const unsigned char* rec = PackageEntryRecord(i);
    int group = static_cast<int32_t>(ReadLe32(rec + EH_GROUP));
    if (group >= first && group <= last && (found == -1 || group < found)) found = group;
  }
  return found;
}

// The group after group in the walk up to last, or -1; the last group has none (nor room for one more).
static int NextGroupTo(int group, int last) { return group == last ? -1 : FindGroupFrom(group + 1, last); }

uint32_t RoundToCopyUnit(uint32_t size) { return (size + (COPY_PROGRESS_UNIT - 1)) & ~(COPY_PROGRESS_UNIT - 1); }

uint32_t RequiredDiskSpace() {
  int first = ControlNumber("?CopyFirst");
  int last = ControlNumber("?CopyLast");
  if (first == -1 || last == -1) return 0xFFFFFFFFu;
  uint32_t sum = 0;
  for (int g = FindGroupFrom(first, last); g != -1; g = NextGroupTo(g, last)) {
    int count = PackageCountGroup(g);
    for (int i = 0; i < count; ++i) {
      uint32_t size = 0;
      PackageGetEntryInfo(PackageNthInGroup(g, i), nullptr, &size, nullptr, nullptr);
      sum += RoundToCopyUnit(size);
    }
  }
  return sum;
}

void ResetLastCreatedFolder() { lastCreatedFolder[0] = '\0'; }

static int RefuseFolder() {
  lastCreatedFolder[0] = '\0';
  return 1;
}

static bool IsFolder(const char* path) {
  DWORD attributes = GetFileAttributesA(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

static bool Logs(uint32_t options) { return (options & OPT_NO_LOG) == 0; }

int CreateFolderPath(const char* path, uint32_t options) {
  // Refused before the remembered path is looked at: an empty path would match the empty memory.
  if (path == nullptr || !TextFits(TEXT_SIZE, path)) return RefuseFolder();
  if (path[0] == '\0' || path[1] != ':' || path[2] != '\\') return RefuseFolder();
  if (EqualsIgnoringCase(path, lastCreatedFolder)) return 0;
  TextCopy(lastCreatedFolder, path);
  bool created = false;
  size_t length = std::strlen(path);
  size_t last = 2;
  for (size_t p = 3; p <= length; ++p) {
    if (path[p] != '\\' && path[p] != '\0') continue;
    if (p <= last + 1) continue;  // an empty level: two backslashes in a row or a trailing one
    char prefix[TEXT_SIZE];
    std::memcpy(prefix, path, p);
    prefix[p] = '\0';
    created = !IsFolder(prefix);
    if (created) {
      // Fails as well when a file of that name is in the way.
      if (!CreateDirectoryA(prefix, nullptr)) return RefuseFolder();
      if (Logs(options)) InstallLogAdd("CD", prefix, "c", nullptr);
    }
    last = p;
  }
  if (!created && Logs(options)) InstallLogAdd("CD", path, "e", nullptr);
  return 0;
}

// Builds installDir + name in out; answers 1 when the name is unsafe or the path does not fit.
template <size_t N> static int JoinInstallPath(char (&out)[N], const char* folder, const char* name) {
  if (!IsInstallNameSafe(name)) return 1;
  if (TextCopy(out, folder != nullptr ? folder : setup.installDir) != 0) return 1;
  if (folder != nullptr) {
    AppendBackslash(out);
    if (out[0] == '\0' || out[std::strlen(out) - 1] != '\\') return 1;  // the backslash did not fit
  }
  return TextAppend(out, name);
}

int MakePackageFolder(int index) {
  const char* name = nullptr;
  if (PackageGetEntryInfo(index, &name, nullptr, nullptr, nullptr) != 0) return 1;
  char path[TEXT_SIZE];
  if (TextCopy(path, setup.installDir) != 0) return 1;
  AppendBackslash(path);
  if (!IsInstallNameSafe(name) || TextAppend(path, name) != 0) return 1;
  return CreateFolderPath(path, 0);
}

// A deflated entry larger than this is inflated piece by piece into the file
// it is written to, so that its size never has to fit in memory at once.
constexpr uint32_t COPY_WHOLE_LARGEST = EXTRACT_AHEAD_LARGEST;
constexpr uint32_t COPY_PIECE_SIZE = 1u << 20;

// The content of an entry: in place for stored entries, extracted for small
// deflated ones, or to inflate while it is written (streamed, the entry's index).
struct EntryContent {
  const void* data;
  void* owned;  // to free with PackageFreeData, or null
  int streamed;  // -1 unless inflated while written
};

static bool GetEntryContent(int index, int method, uint32_t size, EntryContent* content) {
  content->owned = nullptr;
  content->streamed = -1;
  if (method == METHOD_STORED) {
    uint32_t stored = 0;
    content->data = PackageGetValue(index, &stored);
    // Writing size bytes from the package must stay inside the entry.
    return content->data != nullptr && stored == size;
  }
  content->owned = ExtractAheadTake(index);
  if (content->owned == nullptr && size > COPY_WHOLE_LARGEST) {
    content->data = nullptr;
    content->streamed = index;
    return true;
  }
  if (content->owned == nullptr) content->owned = PackageExtract(index, nullptr, 0, nullptr);
  content->data = content->owned;
  return content->data != nullptr;
}

static void StampFileTime(HANDLE file, FILETIME time) {
  if (time.dwLowDateTime != 0 || time.dwHighDateTime != 0) SetFileTime(file, &time, &time, &time);
}

// Where the copy phase stands while it runs, so that a file written in pieces moves the bar and
// can be stopped part-way: a file of a gigabyte takes seconds to write.
struct CopyPhase {
  uint32_t done;   // progress of the files before this one
  uint32_t total;
};
static CopyPhase* copyPhase = nullptr;

static int WritePiece(const void* piece, uint32_t length, void* file) {
  DWORD written = 0;
  return WriteFile(static_cast<HANDLE>(file), piece, length, &written, nullptr) && written == length;
}

static int WriteStreamedPiece(const void* piece, uint32_t length, void* file) {
  if (!WritePiece(piece, length, file)) return 0;
  if (copyPhase == nullptr) return 1;
  copyPhase->done += length;
  GetInstallHost().moveProgress(INSTALL_PHASE_COPY, copyPhase->done, copyPhase->total);
  // A confirmed abort stops the file here; the partial file is removed as after any failed write.
  return setup.abortRequested ? 0 : 1;
}

// A streamed entry that is damaged, or ends short or runs long, fails here after part of it was written.
static bool WriteContent(HANDLE file, const EntryContent& content, uint32_t size) {
  if (content.streamed == -1) return WritePiece(content.data, size, file) != 0;
  void* room = std::malloc(COPY_PIECE_SIZE);
  bool ok = room != nullptr && PackageExtractPieces(content.streamed, room, COPY_PIECE_SIZE, WriteStreamedPiece, file);
  std::free(room);
  return ok;
}

// Writes the whole content into file, just made at path, and closes it. Answers 0; on failure
// removes the partly written file and answers 1.
static int FinishNewFile(HANDLE file, const char* path, const EntryContent& content, uint32_t size, FILETIME time) {
  bool ok = WriteContent(file, content, size);
  if (ok) StampFileTime(file, time);
  // A full disk may only show when the last blocks are flushed at close.
  ok = CloseHandle(file) && ok;
  if (!ok) DeleteFileA(path);
  return ok ? 0 : 1;
}

// Writes the whole content to path, which is absent or a temporary file of ours.
// Answers 0; on failure removes the partly written file and answers 1.
static int WriteWholeFile(const char* path, const EntryContent& content, uint32_t size, FILETIME time) {
  HANDLE file = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 1;
  return FinishNewFile(file, path, content, size, time);
}

// Moves the finished temporary file over target. MoveFileExA is missing on the
// Windows 95 family, where the old file is deleted first.
static int ReplaceWithFile(const char* temp, const char* target) {
  if (MoveFileExA(temp, target, MOVEFILE_REPLACE_EXISTING)) return 0;
  if (GetLastError() != ERROR_CALL_NOT_IMPLEMENTED) return 1;
  return DeleteFileA(target) && MoveFileA(temp, target) ? 0 : 1;
}

// Leaves the new content beside a file that is held open and has Windows move it
// over the file at the next restart. The temporary file is logged as made, so
// that an uninstallation before the restart removes it too.
static int ScheduleReplacement(const char* temp, const char* target, uint32_t options) {
  if (!MoveFileExA(temp, target, MOVEFILE_DELAY_UNTIL_REBOOT | MOVEFILE_REPLACE_EXISTING)) return 1;
  if (Logs(options)) InstallLogAdd("WF", temp, "c", nullptr);
  setup.restartNeeded = 1;
  return 0;
}

// Replaces the file on disk without losing it when the new content cannot be
// written: the content goes to a temporary file in the same folder first.
static int ReplaceExistingFile(const char* target, const EntryContent& content, uint32_t size, FILETIME time,
                               uint32_t options) {
  char folder[TEXT_SIZE];
  TextCopy(folder, target);
  char* slash = std::strrchr(folder, '\\');
  if (slash == nullptr) return 1;
  slash[slash == folder + 2 ? 1 : 0] = '\0';  // keep the backslash of a drive root
  char temp[MAX_PATH];
  if (GetTempFileNameA(folder, "ryn", 0, temp) == 0) return 1;
  if (WriteWholeFile(temp, content, size, time) != 0) return 1;
  DWORD attributes = GetFileAttributesA(target);
  // A read-only, hidden or system file can only be replaced with normal attributes.
  SetFileAttributesA(target, FILE_ATTRIBUTE_NORMAL);
  if (ReplaceWithFile(temp, target) != 0) {
    if (IsFileHeldError(GetLastError()) && ScheduleReplacement(temp, target, options) == 0) return 0;
    if (attributes != INVALID_FILE_ATTRIBUTES) SetFileAttributesA(target, attributes);
    DeleteFileA(temp);
    return 1;
  }
  // Name tunnelling may hand the replaced file's creation time to the new one.
  HANDLE file = CreateFileA(target, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    StampFileTime(file, time);
    CloseHandle(file);
  }
  return 0;
}

// Reads the time and size of the file at target; answers 0 when it cannot be opened for reading.
static int ReadDiskFacts(const char* target, FILETIME* time, uint32_t* size) {
  HANDLE file = CreateFileA(target, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  GetFileTime(file, nullptr, nullptr, time);
  *size = GetFileSize(file, nullptr);
  CloseHandle(file);
  return 1;
}

// Records the file just written over what the disk held (disk, diskTime); answers its size.
static int NoteWrittenFile(const char* target, int disk, FILETIME entryTime, FILETIME diskTime, uint32_t size,
                           uint32_t options) {
  // A record that cannot be added is only missing: what is on disk stays right.
  if (Logs(options)) InstallLogAdd("WF", target, CopyWriteStatus(disk, entryTime, diskTime), nullptr);
  return static_cast<int>(size);
}

static int CopyEntryContent(HWND owner, const char* target, const EntryContent& content, uint32_t size,
                            FILETIME entryTime, uint32_t options) {
  // Most files are new: making the file only where nothing is answers that with the one system
  // call that makes it. Whatever is there instead (a file, a folder) is looked at below.
  HANDLE made = CreateFileA(target, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW, 0, nullptr);
  if (made != INVALID_HANDLE_VALUE) {
    if (FinishNewFile(made, target, content, size, entryTime) != 0) return -1;
    return NoteWrittenFile(target, DISK_NOTHING, entryTime, FILETIME{}, size, options);
  }
  DWORD attributes = GetFileAttributesA(target);
  int disk = attributes == INVALID_FILE_ATTRIBUTES           ? DISK_NOTHING
             : (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? DISK_FOLDER
                                                             : DISK_FILE;
  FILETIME diskTime = {};
  uint32_t diskSize = 0;
  // A file that is not there needs no open to learn so (one system call per new file),
  // and one kept unconditionally none to be kept.
  if (disk == DISK_FILE && (options & OPT_KEEP_EXISTING) == 0 && !ReadDiskFacts(target, &diskTime, &diskSize))
    disk = DISK_UNREADABLE;
  int action = DecideFileCopy(disk, entryTime, diskTime, options);
  if (action == COPY_ASK)
    action = GetInstallHost().askReplaceNewerFile(owner, target, diskTime, diskSize, entryTime, size) ? COPY_WRITE
                                                                                                       : COPY_KEEP_NEWER;
  if (action == COPY_REFUSE) return -1;
  if (action == COPY_KEEP_EXISTING || action == COPY_KEEP_NEWER) {
    if (Logs(options)) InstallLogAdd(action == COPY_KEEP_EXISTING ? "FEF" : "FNF", target, nullptr, nullptr);
    return 0;
  }
  int failed = disk != DISK_NOTHING ? ReplaceExistingFile(target, content, size, entryTime, options)
                                    : WriteWholeFile(target, content, size, entryTime);
  if (failed) return -1;
  return NoteWrittenFile(target, disk, entryTime, diskTime, size, options);
}

int CopyPackageFile(HWND owner, int index, const char* folder, uint32_t options) {
  const char* name = nullptr;
  uint32_t size = 0;
  int method = 0;
  FILETIME entryTime = {};
  if (PackageGetEntryInfo(index, &name, &size, &method, &entryTime) != 0) return -1;
  char target[TEXT_SIZE];
  if (JoinInstallPath(target, folder, name) != 0) return -1;
  EntryContent content;
  if (!GetEntryContent(index, method, size, &content)) {
    PackageFreeData(content.owned);
    return -1;
  }
  int result = -1;
  char* slash = std::strrchr(target + 1, '\\');
  int folderFailed = 0;
  if (slash != nullptr) {
    // The folder of a file right below a drive is the drive root, backslash included.
    char* cut = slash == target + 2 ? slash + 1 : slash;
    char kept = *cut;
    *cut = '\0';
    folderFailed = CreateFolderPath(target, options);
    *cut = kept;
  }
  if (!folderFailed) result = CopyEntryContent(owner, target, content, size, entryTime, options);
  PackageFreeData(content.owned);
  return result;
}

// Answers the entries the copy of the file groups first..last takes, in its order (every
// entry of each group but its ?Mode), in a new array to free; null when it cannot be made.
static int* ListCopyOrder(int first, int last, int* count) {
  auto* order = static_cast<int*>(std::malloc(sizeof(int) * size_t(PackageCountGroup(-1) + 1)));
  if (order == nullptr) return nullptr;
  *count = 0;
  for (int group = FindGroupFrom(first, last); group != -1; group = NextGroupTo(group, last)) {
    const int modeEntry = PackageFindEntry(group, "?Mode");
    for (int i = 0, n = PackageCountGroup(group); i < n; ++i) {
      const int entry = PackageNthInGroup(group, i);
      if (entry != modeEntry) order[(*count)++] = entry;
    }
  }
  return order;
}

static int CopyFileGroups(int first, int last, uint32_t total) {
  uint32_t progress = 0;
  CopyPhase phase{0, total};
  for (int group = FindGroupFrom(first, last); group != -1; group = NextGroupTo(group, last)) {
    int modeEntry = PackageFindEntry(group, "?Mode");
    const char* mode = PackageGetValue(modeEntry, nullptr);
    uint32_t options = CopyModeOptions(mode);
    int count = PackageCountGroup(group);
    for (int i = 0; i < count; ++i) {
      int entry = PackageNthInGroup(group, i);
      if (entry == modeEntry) continue;
      phase.done = progress;
      copyPhase = &phase;
      int written = CopyPackageFile(setup.hPageDlg, entry, nullptr, options);
      copyPhase = nullptr;
      if (written == -1) return setup.abortRequested ? SR_CANCEL : SR_ERROR;
      progress += RoundToCopyUnit(static_cast<uint32_t>(written));
      GetInstallHost().moveProgress(INSTALL_PHASE_COPY, progress, total);
      if (setup.abortRequested) return SR_CANCEL;
    }
  }
  return SR_DONE;
}

int CopyPackageFiles() {
  int first = ControlNumber("?CopyFirst");
  int last = ControlNumber("?CopyLast");
  int folderGroup = ControlNumber("?MakeFolders");
  if (first == -1 || last == -1) return SR_ERROR;
  uint32_t total = RequiredDiskSpace();
  char dir[TEXT_SIZE];
  TextCopy(dir, setup.installDir);
  StripTrailingBackslash(dir);
  if (CreateFolderPath(dir, 0) != 0) return SR_ERROR;
  if (folderGroup != -1) {
    int count = PackageCountGroup(folderGroup);
    for (int i = 0; i < count; ++i)
      if (MakePackageFolder(PackageNthInGroup(folderGroup, i)) != 0) return SR_ERROR;
  }
  if (setup.abortRequested) return SR_CANCEL;
  // The order the files are copied in, for the helpers that inflate ahead; without it this thread inflates alone.
  int count = 0;
  int* order = ListCopyOrder(first, last, &count);
  if (order != nullptr) ExtractAheadStart(order, count);
  const int result = CopyFileGroups(first, last, total);
  ExtractAheadStop();
  std::free(order);
  return result;
}
