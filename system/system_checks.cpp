#include "system/system_checks.h"

#include <windows.h>

#include <cstring>

#include "system/text_buffer.h"
#include "system/windows_version.h"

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

int IsRunningOnWow64() {
  // IsWow64Process came with XP SP2; a Windows without it has no 64-bit edition.
  using IsWow64ProcessProc = BOOL(WINAPI*)(HANDLE, PBOOL);
  auto isWow64Process = reinterpret_cast<IsWow64ProcessProc>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "IsWow64Process")));
  BOOL wow64 = FALSE;
  if (isWow64Process == nullptr || !isWow64Process(GetCurrentProcess(), &wow64)) return 0;
  return wow64 ? 1 : 0;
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

DiskFreeSpaceQuery diskFreeSpaceQuery;

int KeepDiskFreeSpaceEx(BOOL ok, DWORD error) { return ok || error != ERROR_CALL_NOT_IMPLEMENTED; }

void DetectDiskFreeSpaceEx() {
  char windowsDir[TEXT_SIZE] = "";
  GetWindowsDirectoryA(windowsDir, sizeof windowsDir);
  diskFreeSpaceQuery.useDiskFreeSpaceEx = 0;
  diskFreeSpaceQuery.diskFreeSpaceExProc = nullptr;
  HMODULE kernel = LoadLibraryA("kernel32.dll");
  if (kernel == nullptr) return;
  diskFreeSpaceQuery.diskFreeSpaceExProc = reinterpret_cast<DiskFreeSpaceExProc>(
      reinterpret_cast<void*>(GetProcAddress(kernel, "GetDiskFreeSpaceExA")));
  // The process links to kernel32 itself, so the address outlives this reference.
  FreeLibrary(kernel);
  if (diskFreeSpaceQuery.diskFreeSpaceExProc == nullptr) return;
  ULARGE_INTEGER freeToCaller, total, totalFree;
  BOOL ok = diskFreeSpaceQuery.diskFreeSpaceExProc(windowsDir, &freeToCaller, &total, &totalFree);
  diskFreeSpaceQuery.useDiskFreeSpaceEx = KeepDiskFreeSpaceEx(ok, ok ? ERROR_SUCCESS : GetLastError());
}

uint64_t GetFreeDiskSpace(const char* root) {
  if (diskFreeSpaceQuery.useDiskFreeSpaceEx && diskFreeSpaceQuery.diskFreeSpaceExProc != nullptr) {
    ULARGE_INTEGER freeToCaller, total, totalFree;
    if (!diskFreeSpaceQuery.diskFreeSpaceExProc(root, &freeToCaller, &total, &totalFree)) return FREE_SPACE_UNKNOWN;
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
