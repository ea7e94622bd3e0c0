#include "system/system_checks.h"

#include <windows.h>

#include <cstring>

#include "system/text_buffer.h"
#include "system/windows_version.h"

constexpr char INCOMPATIBLE_OS_TEXT[] =
    "Unfortunately this version of %s is not compatible with the version of Windows you are running. "
    "You will not be able to install the program. Please check our website at %s for information "
    "regarding possible other versions.";
constexpr char ADMIN_REQUIRED_TEXT[] =
    "The setup program for %s requires that you are logged on as Administrator or part of the "
    "Administrator group. Please exit the program, log off, then log on again with an adequate "
    "priviledge level.\n\nIf you are not responsible for this machine then please contact your "
    "system administrator instead.";
constexpr char DISK_SPACE_TEXT[] =
    "You do not have sufficient disk space on drive %s to install %s. You will need to free up some "
    "space before you will be able to perform this installation.";

static_assert(sizeof(OSVERSIONINFOA) == 148, "the version record of every Windows from 95 on");

uint32_t DetectWindowsVersion(uint32_t* majorOut, uint32_t* minorOut, uint32_t* buildOut) {
  OSVERSIONINFOA info;
  std::memset(&info, 0, sizeof info);
  info.dwOSVersionInfoSize = sizeof info;
  // A failed call leaves the platform 0, which classifies as OS_UNKNOWN.
  GetVersionExA(&info);
  return ClassifyWindowsVersion(info.dwPlatformId, info.dwMajorVersion, info.dwMinorVersion, info.dwBuildNumber,
                                majorOut, minorOut, buildOut);
}

int IsAdministrator() {
  HKEY key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software", 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return 0;
  RegCloseKey(key);
  return 1;
}

void GetDriveRoot(const char* path, char (&out)[TEXT_SIZE]) {
  TextCopy(out, path);
  if (out[0] == '\\' && out[1] == '\\') {
    int backslashes = 0;
    for (size_t i = 2; out[i] != '\0'; ++i) {
      if (out[i] == '\\' && ++backslashes == 2) {
        out[i + 1] = '\0';
        return;
      }
    }
    return;
  }
  // A path shorter than three characters is its own root.
  if (std::strlen(out) > 3) out[3] = '\0';
}

int KeepDiskFreeSpaceEx(BOOL ok, DWORD error) { return ok || error != ERROR_CALL_NOT_IMPLEMENTED; }

void DetectDiskFreeSpaceEx() {
  char windowsDir[TEXT_SIZE] = "";
  GetWindowsDirectoryA(windowsDir, sizeof windowsDir);
  setup.useDiskFreeSpaceEx = 0;
  setup.diskFreeSpaceExProc = nullptr;
  HMODULE kernel = LoadLibraryA("kernel32.dll");
  if (kernel == nullptr) return;
  setup.diskFreeSpaceExProc = reinterpret_cast<DiskFreeSpaceExProc>(
      reinterpret_cast<void*>(GetProcAddress(kernel, "GetDiskFreeSpaceExA")));
  // The process links to kernel32 itself, so the address outlives this reference.
  FreeLibrary(kernel);
  if (setup.diskFreeSpaceExProc == nullptr) return;
  ULARGE_INTEGER freeToCaller, total, totalFree;
  BOOL ok = setup.diskFreeSpaceExProc(windowsDir, &freeToCaller, &total, &totalFree);
  setup.useDiskFreeSpaceEx = KeepDiskFreeSpaceEx(ok, ok ? ERROR_SUCCESS : GetLastError());
}

uint64_t GetFreeDiskSpace(const char* root) {
  if (setup.useDiskFreeSpaceEx && setup.diskFreeSpaceExProc != nullptr) {
    ULARGE_INTEGER freeToCaller, total, totalFree;
    if (!setup.diskFreeSpaceExProc(root, &freeToCaller, &total, &totalFree)) return FREE_SPACE_UNKNOWN;
    return freeToCaller.QuadPart;
  }
  DWORD sectorsPerCluster, bytesPerSector, freeClusters, totalClusters;
  if (!GetDiskFreeSpaceA(root, &sectorsPerCluster, &bytesPerSector, &freeClusters, &totalClusters))
    return FREE_SPACE_UNKNOWN;
  return uint64_t(freeClusters) * sectorsPerCluster * bytesPerSector;
}

int IsFreeSpaceEnough(uint64_t freeBytes, uint32_t required) {
  return static_cast<int64_t>(freeBytes) >= static_cast<int64_t>(required);
}

void FormatIncompatibleOsMessage(char (&out)[LONG_TEXT_SIZE]) {
  TextFormat(out, INCOMPATIBLE_OS_TEXT, setup.productName, setup.webSite);
}

void FormatAdminRequiredMessage(char (&out)[LONG_TEXT_SIZE]) {
  TextFormat(out, ADMIN_REQUIRED_TEXT, setup.productName);
}

void FormatDiskSpaceMessage(char (&out)[LONG_TEXT_SIZE]) {
  TextFormat(out, DISK_SPACE_TEXT, setup.diskRoot, setup.productName);
}

static void ShowWarning(HWND owner, const char* text) { MessageBoxA(owner, text, setup.caption, MB_ICONWARNING); }

void ShowIncompatibleOsMessage(HWND owner) {
  char text[LONG_TEXT_SIZE];
  FormatIncompatibleOsMessage(text);
  ShowWarning(owner, text);
}

void ShowAdminRequiredMessage(HWND owner) {
  char text[LONG_TEXT_SIZE];
  FormatAdminRequiredMessage(text);
  ShowWarning(owner, text);
}

void ShowDiskSpaceMessage(HWND owner) {
  char text[LONG_TEXT_SIZE];
  FormatDiskSpaceMessage(text);
  ShowWarning(owner, text);
}
