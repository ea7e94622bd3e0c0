#include "uninstaller/removal_actions.h"

#include <windows.h>
#include <objbase.h>
#include <shlobj.h>

#include <cstdlib>
#include <cstring>

#include "install/log_scrambler.h"
#include "system/file_held.h"
#include "system/registry_path.h"
#include "system/text_buffer.h"

namespace {

int IsMissing(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

// The shell and virus scanners open a new file for a moment (to draw its icon, to scan it);
// a deletion refused then is tried again a few times before it waits for the restart.
constexpr int BUSY_TRIES = 5;
constexpr DWORD BUSY_PAUSE_MS = 100;

// Deletes path, trying again while something holds it briefly; answers a DeleteFileA result
// with its last error kept.
BOOL DeleteFileWhenFree(const char* path) {
  for (int attempt = 1;; ++attempt) {
    if (DeleteFileA(path)) return TRUE;
    const DWORD error = GetLastError();
    if (!IsFileHeldError(error) || attempt == BUSY_TRIES) {
      SetLastError(error);
      return FALSE;
    }
    Sleep(BUSY_PAUSE_MS);
  }
}

// Answers 1 when a level of path below its trusted folder, or path itself, is a junction
// or symbolic link: removing through one could reach anywhere.
int CrossesReparsePoint(const char* path, size_t rootLength) {
  char prefix[PLAN_TEXT_SIZE];
  if (TextCopy(prefix, path) != 0) return 1;
  size_t n = std::strlen(prefix);
  for (size_t i = rootLength; i <= n; ++i) {
    if (prefix[i] != '\\' && prefix[i] != '\0') continue;
    if (i == rootLength && i != n) continue;  // the trusted folder itself
    char saved = prefix[i];
    prefix[i] = '\0';
    DWORD attributes = GetFileAttributesA(prefix);
    prefix[i] = saved;
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return 1;
  }
  return 0;
}

// Answers 1 when something scheduled for the restart lies inside folder.
int HoldsScheduled(const RemovalReport* report, const char* folder) {
  for (int i = 0; i < report->scheduledCount; ++i)
    if (PathLiesInside(report->scheduled[i], folder, 0)) return 1;
  return 0;
}

int ScheduleForRestart(const char* path) {
  return MoveFileExA(path, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT) ? REMOVE_SCHEDULED : REMOVE_KEPT;
}

int RemoveFileItem(const PlanItem* item) {
  DWORD attributes = GetFileAttributesA(item->path);
  if (attributes == INVALID_FILE_ATTRIBUTES) return IsMissing(GetLastError()) ? REMOVE_DONE : REMOVE_KEPT;
  if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) return REMOVE_KEPT;
  if (CrossesReparsePoint(item->path, item->rootLength)) return REMOVE_KEPT;
  // A read-only file refuses deletion; the installation wrote it, so it goes all the same.
  if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) SetFileAttributesA(item->path, FILE_ATTRIBUTE_NORMAL);
  if (DeleteFileWhenFree(item->path)) return REMOVE_DONE;
  if (IsMissing(GetLastError())) return REMOVE_DONE;
  return ScheduleForRestart(item->path);
}

// Answers 1 when the shortcut's target lies in the installation folder: a shortcut the
// user or another product put under the same name points elsewhere and stays.
int LinkPointsInside(const char* link, const char* installDir) {
  IShellLinkA* shellLink = nullptr;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                              reinterpret_cast<void**>(&shellLink))))
    return 0;
  IPersistFile* file = nullptr;
  WCHAR wide[MAX_PATH];
  char target[MAX_PATH] = "";
  int inside = 0;
  if (MultiByteToWideChar(CP_ACP, 0, link, -1, wide, MAX_PATH) != 0 &&
      SUCCEEDED(shellLink->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
    // A link the shell is reading at this moment cannot be loaded; it is tried again as a deletion is.
    HRESULT loaded = file->Load(wide, STGM_READ);
    for (int attempt = 1; FAILED(loaded) && attempt < BUSY_TRIES; ++attempt) {
      Sleep(BUSY_PAUSE_MS);
      loaded = file->Load(wide, STGM_READ);
    }
    if (SUCCEEDED(loaded) && shellLink->GetPath(target, MAX_PATH, nullptr, SLGP_RAWPATH) == S_OK)
      inside = PathIsPlain(target) && PathLiesInside(target, installDir, 0);
    file->Release();
  }
  shellLink->Release();
  return inside;
}

int RemoveLinkItem(const RemovalPlan* plan, const PlanItem* item) {
  DWORD attributes = GetFileAttributesA(item->path);
  if (attributes == INVALID_FILE_ATTRIBUTES) return IsMissing(GetLastError()) ? REMOVE_DONE : REMOVE_KEPT;
  if (!LinkPointsInside(item->path, plan->installDir)) return REMOVE_KEPT;
  return RemoveFileItem(item);
}

int RemoveFolderItem(const PlanItem* item, const RemovalReport* report) {
  DWORD attributes = GetFileAttributesA(item->path);
  if (attributes == INVALID_FILE_ATTRIBUTES) return IsMissing(GetLastError()) ? REMOVE_DONE : REMOVE_KEPT;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return REMOVE_KEPT;
  if (CrossesReparsePoint(item->path, item->rootLength)) return REMOVE_KEPT;
  // RemoveDirectoryA removes only an empty folder: whatever a user put there keeps it.
  if (RemoveDirectoryA(item->path)) return REMOVE_DONE;
  if (IsMissing(GetLastError())) return REMOVE_DONE;
  // Emptied by the restart's deletions, it can go right after them.
  return HoldsScheduled(report, item->path) ? ScheduleForRestart(item->path) : REMOVE_KEPT;
}

// Only the two roots an installation writes to.
HKEY RegistryRoot(const char* path) {
  switch (FindRegistryRoot(path)) {
    case REGISTRY_HKLM: return HKEY_LOCAL_MACHINE;
    case REGISTRY_HKCU: return HKEY_CURRENT_USER;
    default: return nullptr;
  }
}

// Deletes the value name (empty: the default value) of the key; answers a REMOVE_ code.
int DeleteRegistryValue(const char* keyPath, const char* name) {
  HKEY root = RegistryRoot(keyPath);
  HKEY key = nullptr;
  if (root == nullptr) return REMOVE_KEPT;
  LONG opened = RegOpenKeyExA(root, keyPath + REGISTRY_PREFIX_LENGTH, 0, KEY_SET_VALUE, &key);
  if (opened == ERROR_FILE_NOT_FOUND) return REMOVE_DONE;
  if (opened != ERROR_SUCCESS) return REMOVE_KEPT;
  LONG deleted = RegDeleteValueA(key, name);
  RegCloseKey(key);
  return (deleted == ERROR_SUCCESS || deleted == ERROR_FILE_NOT_FOUND) ? REMOVE_DONE : REMOVE_KEPT;
}

int RemoveValueItem(const PlanItem* item) {
  char key[PLAN_TEXT_SIZE];
  if (TextCopy(key, item->path) != 0) return REMOVE_KEPT;
  char* slash = std::strrchr(key, '\\');
  if (slash == nullptr) return REMOVE_KEPT;
  *slash = '\0';
  return DeleteRegistryValue(key, slash + 1);
}

int RemoveKeyItem(const char* path) {
  HKEY root = RegistryRoot(path);
  HKEY key = nullptr;
  if (root == nullptr) return REMOVE_KEPT;
  LONG opened = RegOpenKeyExA(root, path + REGISTRY_PREFIX_LENGTH, 0, KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS, &key);
  if (opened == ERROR_FILE_NOT_FOUND) return REMOVE_DONE;
  if (opened != ERROR_SUCCESS) return REMOVE_KEPT;
  DWORD subkeys = 1, values = 1;
  LONG queried = RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr,
                                  nullptr, nullptr, nullptr);
  RegCloseKey(key);
  // A key that holds anything holds something the installation did not make.
  if (queried != ERROR_SUCCESS || subkeys != 0 || values != 0) return REMOVE_KEPT;
  LONG deleted = RegDeleteKeyA(root, path + REGISTRY_PREFIX_LENGTH);
  return (deleted == ERROR_SUCCESS || deleted == ERROR_FILE_NOT_FOUND) ? REMOVE_DONE : REMOVE_KEPT;
}

// The Add/Remove Programs entry that still names this log leads nowhere once the log is
// gone, even when an earlier installation had written it: its two values and the key go.
int RemoveUninstallEntry(const RemovalPlan* plan, const RemovalReport* report) {
  for (int i = 0; i < report->keptCount; ++i)
    if (report->kept[i] == plan->logPath) return REMOVE_DONE;  // the log stayed: so does its entry
  for (int i = 0; i < report->scheduledCount; ++i)
    if (report->scheduled[i] == plan->logPath) return REMOVE_DONE;
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, plan->uninstallKey + REGISTRY_PREFIX_LENGTH, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
    return REMOVE_DONE;
  char command[1024] = "";
  DWORD type = 0, size = sizeof command - 1;
  LONG read = RegQueryValueExA(key, "UninstallString", nullptr, &type, reinterpret_cast<BYTE*>(command), &size);
  RegCloseKey(key);
  if (read != ERROR_SUCCESS || type != REG_SZ) return REMOVE_DONE;
  command[size < sizeof command ? size : sizeof command - 1] = '\0';
  if (!CommandNamesLog(command, plan->logPath)) return REMOVE_DONE;
  int result = REMOVE_DONE;
  static const char* const kEntryValues[] = {UNINSTALL_LOG_DIGEST_VALUE, UNINSTALL_LOCATION_VALUE, "UninstallString",
                                             "DisplayName"};
  for (const char* name : kEntryValues)
    if (DeleteRegistryValue(plan->uninstallKey, name) != REMOVE_DONE) result = REMOVE_KEPT;
  if (RemoveKeyItem(plan->uninstallKey) != REMOVE_DONE) result = REMOVE_KEPT;
  return result;
}

}  // namespace

int RemovalReportInit(RemovalReport* report, const RemovalPlan* plan) {
  *report = RemovalReport{};
  size_t slots = size_t(plan->count) + 1;
  report->kept = static_cast<const char**>(std::calloc(slots, sizeof(const char*)));
  report->scheduled = static_cast<const char**>(std::calloc(slots, sizeof(const char*)));
  if (report->kept != nullptr && report->scheduled != nullptr) return 0;
  RemovalReportFree(report);
  return 1;
}

void RemovalReportFree(RemovalReport* report) {
  std::free(report->kept);
  std::free(report->scheduled);
  *report = RemovalReport{};
}

int RemovePlanItem(const RemovalPlan* plan, const PlanItem* item, RemovalReport* report) {
  int result = REMOVE_KEPT;
  switch (item->kind) {
    case PLAN_FILE: result = RemoveFileItem(item); break;
    case PLAN_LINK: result = RemoveLinkItem(plan, item); break;
    case PLAN_FOLDER: result = RemoveFolderItem(item, report); break;
    case PLAN_KEY: result = RemoveKeyItem(item->path); break;
    case PLAN_VALUE: result = RemoveValueItem(item); break;
    case PLAN_DEFAULT_VALUE: result = DeleteRegistryValue(item->path, ""); break;
    case PLAN_UNINSTALL_ENTRY: result = RemoveUninstallEntry(plan, report); break;
  }
  if (result == REMOVE_KEPT) report->kept[report->keptCount++] = item->path;
  if (result == REMOVE_SCHEDULED) report->scheduled[report->scheduledCount++] = item->path;
  return result;
}
