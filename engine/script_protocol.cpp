#include "engine/script_protocol.h"

#include <windows.h>
#include <shlobj.h>

#include <cstring>

#include "engine/setup_state.h"
#include "system/ascii_case.h"
#include "system/format_text.h"
#include "system/special_folders.h"
#include "system/system_checks.h"
#include "system/text_buffer.h"

// errorText points here, so that a script may pass a buffer that dies before
// the worker shows the message. Only the worker's thread writes and reads it
// while an installation runs.
static char errorTextCopy[LONG_TEXT_SIZE];

// Appends text to a folder path and ends it with a backslash; when the field is
// full the last character gives way to the backslash, so a cut path still
// names a folder.
template <size_t N> static void AppendFolder(char (&path)[N], const char* text) {
  TextAppend(path, text);
  AppendBackslash(path);
  const size_t length = strlen(path);
  if (length > 0 && path[length - 1] != '\\') path[length - 1] = '\\';
}

void SetPackageResourceId(int id) { setup.packageResourceId = id; }

int SetProductName(const char* text) {
  if (text == nullptr) return 1;
  TextCopy(setup.productName, text);
  TextCopy(setup.caption, setup.engineName);
  TextAppend(setup.caption, " - ");
  TextAppend(setup.caption, text);
  return 0;
}

int SetVersionText(const char* text) {
  if (text == nullptr) return 1;
  TextCopy(setup.versionText, text);
  return 0;
}

int SetCompanyName(const char* text) {
  if (text == nullptr) return 1;
  TextCopy(setup.companyName, text);
  return 0;
}

int SetWebSite(const char* text) {
  if (text == nullptr) return 1;
  TextCopy(setup.webSite, text);
  return 0;
}

int SetMainExeName(const char* text) {
  if (text == nullptr) return 1;
  TextCopy(setup.mainExeName, text);
  return 0;
}

// On 64-bit Windows this 32-bit program writes to the 32-bit registry view
// (WOW64 puts HKLM\Software below Wow6432Node), so its files belong in the
// 32-bit Program Files folder, "Program Files (x86)", next to those keys, as
// every 32-bit program's do. A default location in the Windows drive's Program
// Files moves there; the log then names the real folder for the uninstaller.
// A folder that is already there, such as an earlier installation made by a
// setup that did not move it, keeps the product in its place: an upgrade
// leaves no second copy behind.
static constexpr char PROGRAM_FILES[] = ":\\Program Files";

static void MoveToWow64ProgramFiles(const char* text) {
  constexpr size_t length = sizeof PROGRAM_FILES - 1;
  if (!StartsWithIgnoringCase(text, PROGRAM_FILES, length)) return;
  if ((text[length] != '\0' && text[length] != '\\') || !IsRunningOnWow64()) return;
  const DWORD attributes = GetFileAttributesA(setup.installDir);
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return;
  char moved[TEXT_SIZE];
  GetSpecialFolderPath(CSIDL_PROGRAM_FILESX86, moved);
  if (moved[0] == '\0') return;
  AppendFolder(moved, text + length);
  TextCopy(setup.installDir, moved);
}

int SetDefaultLocation(const char* text) {
  if (text == nullptr) return 1;
  setup.installDir[0] = '\0';
  if (text[0] == ':') {
    GetWindowsDirectoryA(setup.installDir, sizeof setup.installDir);
    // Only the drive letter stays; the text brings the colon.
    setup.installDir[1] = '\0';
  }
  AppendFolder(setup.installDir, text);
  MoveToWow64ProgramFiles(text);
  return 0;
}

int SetDefaultGroup(const char* text) {
  if (text == nullptr) return 1;
  TextCopy(setup.startMenuGroup, setup.programsDir);
  AppendFolder(setup.startMenuGroup, text);
  return 0;
}

int SetControlGroup(int group) {
  setup.controlGroup = group;
  return 0;
}

int SetOsRequirements(uint32_t supportedMask, uint32_t excludedMask) {
  setup.supportedOsMask = supportedMask;
  setup.excludedOsMask = excludedMask;
  return 0;
}

int SetAdminCheckFlags(uint32_t flags) {
  setup.adminCheckFlags = flags;
  return 0;
}

void RequestLaunch(const char* file, const char* params) {
  if (file == nullptr) {
    TextCopy(setup.launchFile, setup.installDir);
    TextAppend(setup.launchFile, setup.mainExeName);
  } else {
    TextCopy(setup.launchFile, file);
  }
  TextCopy(setup.launchParams, params);
  setup.launchOnExit = 1;
}

void RequestRestart() { setup.restartOnExit = 1; }

void SetErrorText(const char* text) {
  if (text == nullptr) {
    setup.errorText = nullptr;
    return;
  }
  if (text != errorTextCopy) TextCopy(errorTextCopy, text);
  setup.errorText = errorTextCopy;
}

void SetRestartNeeded(int needed) { setup.restartNeeded = needed ? 1 : 0; }
