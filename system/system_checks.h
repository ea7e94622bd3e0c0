#pragma once
// What the running computer offers: its Windows version, administrator rights
// and free disk space, and the warnings shown when one of them does not suffice.
#include <cstdint>

#include "engine/platform_types.h"
#include "engine/setup_state.h"

constexpr uint64_t FREE_SPACE_UNKNOWN = ~uint64_t(0);  // a failed free-space query

// Answers the running Windows' version code and stores its displayed major, minor and build through the non-null outs.
uint32_t DetectWindowsVersion(uint32_t* majorOut, uint32_t* minorOut, uint32_t* buildOut);
// Answers 1 when HKLM\Software opens for all access, which is what counts as administrator rights.
int IsAdministrator();
// Writes the drive root of path into out: \\server\share\ for UNC names, else the first three characters.
void GetDriveRoot(const char* path, char (&out)[TEXT_SIZE]);
// Decides once whether free space is asked with GetDiskFreeSpaceExA (useDiskFreeSpaceEx, diskFreeSpaceExProc).
void DetectDiskFreeSpaceEx();
// Answers 1 when GetDiskFreeSpaceExA stays in use after its trial call had the result ok and the error code error.
int KeepDiskFreeSpaceEx(BOOL ok, DWORD error);
// Answers the bytes free to the caller on the drive of root, FREE_SPACE_UNKNOWN on failure.
uint64_t GetFreeDiskSpace(const char* root);
// Answers 1 when the free count, read as signed, is at least required (a failed query never is).
int IsFreeSpaceEnough(uint64_t freeBytes, uint32_t required);

// Write the warning texts into out, cut to fit.
void FormatIncompatibleOsMessage(char (&out)[LONG_TEXT_SIZE]);
void FormatAdminRequiredMessage(char (&out)[LONG_TEXT_SIZE]);
void FormatDiskSpaceMessage(char (&out)[LONG_TEXT_SIZE]);
// Show the warnings in a modal box over owner with the setup's caption.
void ShowIncompatibleOsMessage(HWND owner);
void ShowAdminRequiredMessage(HWND owner);
void ShowDiskSpaceMessage(HWND owner);
