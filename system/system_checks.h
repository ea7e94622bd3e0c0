#pragma once
// What the running computer offers: its Windows version, administrator rights
// and free disk space.
#include <cstdint>

#include "system/platform_types.h"
#include "system/text_buffer.h"

constexpr uint64_t FREE_SPACE_UNKNOWN = ~uint64_t(0);  // a failed free-space query

// GetDiskFreeSpaceExA, loaded at run time where the system has it.
#ifdef _WIN32
typedef BOOL(WINAPI* DiskFreeSpaceExProc)(LPCSTR, PULARGE_INTEGER, PULARGE_INTEGER, PULARGE_INTEGER);
#else
typedef void* DiskFreeSpaceExProc;
#endif

// How free space is asked, decided once by DetectDiskFreeSpaceEx.
struct DiskFreeSpaceQuery {
  DiskFreeSpaceExProc diskFreeSpaceExProc;  // null where the system lacks it
  int useDiskFreeSpaceEx;                   // 1 when its trial call showed it works
};
extern DiskFreeSpaceQuery diskFreeSpaceQuery;

// Answers the running Windows' version code and stores its displayed major, minor and build through the non-null outs.
uint32_t DetectWindowsVersion(uint32_t* majorOut, uint32_t* minorOut, uint32_t* buildOut);
// Answers 1 when this 32-bit program runs on 64-bit Windows (WOW64), 0 on 32-bit Windows.
int IsRunningOnWow64();
// Answers 1 when HKLM\Software opens for all access, which is what counts as administrator rights.
int IsAdministrator();
// Writes the drive root of path into out: \\server\share\ for UNC names, else the first three characters.
void GetDriveRoot(const char* path, char (&out)[TEXT_SIZE]);
// Decides once whether free space is asked with GetDiskFreeSpaceExA (diskFreeSpaceQuery).
void DetectDiskFreeSpaceEx();
// Answers 1 when GetDiskFreeSpaceExA stays in use after its trial call had the result ok and the error code error.
int KeepDiskFreeSpaceEx(BOOL ok, DWORD error);
// Answers the bytes free to the caller on the drive of root, FREE_SPACE_UNKNOWN on failure.
uint64_t GetFreeDiskSpace(const char* root);
// Answers 1 when the free count, read as signed, is at least required (a failed query never is).
int IsFreeSpaceEnough(uint64_t freeBytes, uint32_t required);

